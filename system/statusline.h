#pragma once
// How a long piece of work goes, in one line after the program's name: the
// runner's generations and the sweep's jobs. On a terminal the line is drawn
// again in place; elsewhere (a log, a pipe) each one is a line of its own,
// written only when something changed and at most once in a while, so that
// a log of a day's run stays readable.

#include <chrono>
#include <cstdio>
#include <string>

namespace neurotank {

class statusline {
public:
    // Shown on `to`; elsewhere than on a terminal at most once each `every`
    // (and at the end).
    statusline(std::string program, std::FILE* to, std::chrono::seconds every);

    // Whether a line shown now would be written: on a terminal a second
    // after the last (or the start), elsewhere `every` after it; always at
    // the end. The caller
    // composes the line only then.
    bool due(bool end) const;
    // Writes `line` if it is due and, elsewhere than on a terminal, says
    // something new (`fresh`); at the end a terminal's line is ended.
    void show(const std::string& line, bool end, bool fresh = true);
    // The time since the line was made.
    double seconds() const;

private:
    std::string program_;
    std::FILE* to_;
    bool terminal_;
    std::chrono::seconds every_;
    std::chrono::steady_clock::time_point began_, last_;
};

// "1 m 05 s" and the like: "42 s", "1 m 05 s", "2 h 03 m".
std::string durationtext(double seconds);

}  // namespace neurotank
