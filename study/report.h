#pragma once
// A sweep's report: from each job's data file, for each combination and
// generation, the median and quartiles over the seeds of the generation's
// length and of the pellets eaten; a table of the last tenth; and the
// gnuplot script of the picture.

#include "study/experiment.h"
#include "base/result.h"
#include "tank/frame.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

namespace neurotank {

// What the report takes from one row of a data file.
// The data file's columns, by their place in `datacolumns`.
inline constexpr std::size_t datacolumncount =
    static_cast<std::size_t>(std::count(datacolumns.begin(), datacolumns.end(), ',')) + 1;
std::string_view datacolumnname(std::size_t i);
constexpr std::array<double, datacolumncount> nocolumns()
{
    std::array<double, datacolumncount> none{};
    for (double& v : none) v = std::numeric_limits<double>::quiet_NaN();
    return none;
}

struct generationrow {
    std::int64_t generation = 0;
    double length = 0, eaten = 0;
    // The lineage's columns, where the file has them (runs before them did
    // not); mrca_generation is empty while the fish have no common ancestor.
    std::optional<double> founders, mrca;
    // Every column by its place in `datacolumns`: NaN where the file has no
    // such column (an older run's) or the row leaves it empty.
    std::array<double, datacolumncount> values = nocolumns();
};

// The rows of a data file, found by the header's column names; or the
// line that is not one, and why.
result<std::vector<generationrow>, lineerror> readgenerationrows(std::string_view text);

struct quartiles {
    double lower = 0, median = 0, upper = 0;
};
quartiles quartilesof(std::vector<double> values);

struct summaryrow {
    std::size_t combination = 0;  // its place in experimentcombinations
    std::int64_t generation = 0;
    std::size_t seeds = 0;
    quartiles length, eaten;
    // Over the seeds whose rows have them: founders, and mrca_generation
    // over those whose fish have a common ancestor (`mrcaseeds` of them).
    std::optional<quartiles> founders, mrca;
    std::size_t mrcaseeds = 0;
    std::optional<quartiles> perfish;  // eaten_per_fish, where the files have it
};

// One combination's jobs, one list of rows for each seed that has any.
struct combinationdata {
    combination what;
    std::vector<std::vector<generationrow>> seeds;
    std::vector<std::uint32_t> seedids;  // each list's seed (none given: 0, 1, 2, ...)
};

// The summary's rows, combination by combination, generation by
// generation; a generation counts the seeds that finished it.
std::vector<summaryrow> summarize(const std::vector<combinationdata>& data);

// summary.csv: combination, each setting the experiment names, generation,
// seeds, then the length's and the pellets' median, lower and upper quartile.
std::string summarycsv(const experiment& e, const std::vector<combinationdata>& data,
                       const std::vector<summaryrow>& rows);

// For each combination, the median length over the last tenth of the
// experiment's generations (all seeds' rows of those generations).
std::string lasttenthtable(const experiment& e, const std::vector<combinationdata>& data);

// The picture's data for gnuplot: a block for each combination (its index
// in the script), a line for each generation: generation, then the lower
// quartile, median and upper quartile of the length and of the pellets.
std::string gnuplotdata(const std::vector<summaryrow>& rows, std::size_t combinations);
// The names of the combinations, a word each, for the picture's legend
// (study/report.gp): "default" for the default settings.
std::string legendnames(const std::vector<combinationdata>& data);
// The picture's own settings for report.gp, as a gnuplot script: the
// combinations' labels, the panels a row, and the shared ranges of the
// small multiples; `outcomes` the values of the measure's panel.
std::string picturesettings(const experiment& e, const std::vector<combinationdata>& data,
                            const std::vector<summaryrow>& rows, const std::vector<double>& outcomes);
// The most seeds any combination has.
std::size_t mostseeds(const std::vector<combinationdata>& data);

}  // namespace neurotank
