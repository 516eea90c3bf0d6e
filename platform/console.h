#pragma once
// Where the simulation's lines go: standard output for the programs, a list
// for the tests. All that the brains need of the platform (the printout).

#include <string_view>

namespace neurotank {

// One whole line per call, flushed at once.
class console {
public:
    virtual ~console() = default;
    virtual void writeline(std::string_view line) = 0;
    // Whether a line could not be written (the reader gone, the disk full).
    virtual bool failed() const { return false; }
};

}  // namespace neurotank
