#pragma once
// What a sweep's report concludes: for each job (a combination and a seed)
// one outcome of a measure, the median of the measure over the last tenth
// of the generations; then every pair of combinations that differ in one
// setting compared over the seeds both finished (Mann-Whitney U, A12, a
// bootstrap interval of the difference of medians, Holm's adjustment over
// the pairs), and a Kruskal-Wallis test across each setting of three or
// more values, the others held.

#include "study/report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neurotank {

// The bootstrap's resamples and its random source's seed: a report gives
// the same numbers each time.
inline constexpr int resamples = 10000;
inline constexpr std::uint32_t bootstrapseed = 20261216;

// How the reports write numbers: in a CSV file, the shortest text that
// reads back to the same double; for people, at most 3 significant digits
// below 1,000 and whole numbers with thousands separators above ("-" for
// none); a p-value as "= 0.032" or "< 0.0001".
std::string exactnumber(double v);
std::string readable(double v);
std::string pvaluetext(double p);

// The measures a report can compare: every column of the data file but the
// generation, in its order, and eaten_per_1000 (pellets per 1,000 steps of
// a generation).
std::vector<std::string> measurenames();
bool knownmeasure(std::string_view name);

// A combination as the report names it: the settings that vary, "mutation
// 10 (1 value in 10), survivors 22", without those the experiment holds at one value (its
// jobs' folders keep their whole names); "(the default settings)" when
// none varies and none is given, else those given.
std::string combinationlabel(const experiment& e, const combination& c);
// "length, eaten, ... or eaten_per_1000".
std::string measurelist();

// A job's outcome: the median of the measure over its rows of generations
// `from` to `to` - 1 that have it; none if none does.
std::optional<double> jobvalue(const std::vector<generationrow>& rows, std::string_view measure, std::int64_t from,
                               std::int64_t to);

// Each combination's outcomes, seed by seed (the seeds that have one).
struct outcomes {
    std::vector<std::uint32_t> seeds;
    std::vector<double> values;
};
std::vector<outcomes> outcomesof(const experiment& e, const std::vector<combinationdata>& data,
                                 std::string_view measure);

struct paircomparison {
    std::size_t first, second;                    // combinations
    std::size_t setting;                          // the one they differ in
    std::vector<double> x, y;                     // outcomes of the seeds both finished
    std::size_t seedsfirst = 0, seedssecond = 0;  // the seeds each finished
    double medianx = 0, mediany = 0;
    // None with fewer than 3 seeds a side: it cannot tell.
    std::optional<double> u, p, a12, pholm;
    std::optional<double> low, high;  // 95 % interval of median(x) - median(y)
};
struct kruskalcomparison {
    std::size_t setting;
    std::vector<std::size_t> combinations;  // one per value of the setting, the others held
    std::optional<double> h, p;             // none with fewer than 2 seeds in a group, or all alike
    std::size_t seeds = 0;
};
struct comparisonset {
    std::string measure;
    std::vector<paircomparison> pairs;
    std::vector<kruskalcomparison> kruskals;
};
comparisonset compare(const experiment& e, const std::vector<combinationdata>& data, std::string_view measure);

// comparisons.csv (docs: README's "Reading the report").
std::string comparisonscsv(const experiment& e, const std::vector<combinationdata>& data, const comparisonset& c);
// The printed lines: one per comparison, in words.
std::string comparisonlines(const experiment& e, const std::vector<combinationdata>& data, const comparisonset& c);
// The picture's outcomes for gnuplot (study/report.gp): a block per
// combination, a line per seed: its place on the axis, the combination's
// number spread by up to a quarter, and its outcome; then a block of each
// combination's number and median.
std::string outcomedata(const experiment& e, const std::vector<combinationdata>& data, std::string_view measure);
// The printed table: per combination, its seeds and the median and quartiles
// over them of the length's and the pellets' outcomes (and the measure's,
// when it is another).
std::string outcometable(const experiment& e, const std::vector<combinationdata>& data, std::string_view measure);

}  // namespace neurotank
