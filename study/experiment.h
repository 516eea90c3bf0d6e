#pragma once
// An experiment: settings whose values are lists, seeds and a number of
// generations, written as a settings file is. Every combination of the
// listed values, for every seed, is one job of the sweep.

#include "base/result.h"
#include "tank/settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace neurotank {

struct experiment {
    struct setting {
        std::string name;
        std::vector<std::string> values;   // as the tank reads them, written shortest, in the file's order
        std::vector<std::string> written;  // the same as the file writes them (the names of older sweeps)
    };
    std::vector<setting> settings;     // in the file's order
    std::vector<std::uint32_t> seeds;  // in the file's order
    std::int32_t generations = 0;
    std::string every = "60";  // seconds between a job's checkpoints, as --every takes them
};

// One job: its folder's name ("pellets-60_mutation-50_seed-3"), the name of
// its combination (the same without the seed), and the runner's options
// that make it, without its files.
struct sweepjob {
    std::string name, combination;
    std::uint32_t seed = 0;
    std::vector<std::string> settings;  // "name=value", as --set takes them
    std::vector<std::string> arguments() const;
};

// A sweep's size is bounded before a folder is made for each job.
inline constexpr std::size_t mostjobs = 100000;

// The experiment, or the line that is wrong and why ("seeds: '3-1' is not
// ..." on line 4): every combination is checked as the runner would.
result<experiment, lineerror> readexperiment(std::string_view text);

// The jobs, combination by combination (the first setting's values
// changing slowest), each combination's seeds together. `aswritten`: named
// by the values as the file writes them, as sweeps before 1.2 named them.
std::vector<sweepjob> experimentjobs(const experiment& e, bool aswritten = false);
// The combinations, in the same order: each one's name and its values of
// the experiment's settings.
struct combination {
    std::string name;
    std::vector<std::string> values;
};
std::vector<combination> experimentcombinations(const experiment& e);

}  // namespace neurotank
