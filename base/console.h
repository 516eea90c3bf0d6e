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
    // A row of the data file, one per finished generation: kept where the
    // program keeps its data, or nowhere.
    virtual void writedata(std::string_view /*row*/) {}
    // The phylogeny's row of each fish that leaves the tank, where the
    // program keeps a phylogeny (asked first: the rows cost something).
    virtual bool wantsphylogeny() const { return false; }
    virtual void writephylogeny(std::string_view /*row*/) {}
};

}  // namespace neurotank
