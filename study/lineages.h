#pragma once
// A run's phylogeny file read back: how the founders' lines replaced one
// another (a Muller plot) and the line of descent of one fish.

#include "base/result.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neurotank {

// One row of a phylogeny file (docs/phylogeny.md): the columns the lines
// need.
struct phylogenyfish {
    std::int64_t id = 0, parent = 0, founder = 0;
    std::int32_t origin = 0;
    std::optional<std::int32_t> destruction;  // none: in the tank at the end
};
// Every row of a phylogeny file's text, checked: its header, each row's
// columns, ids given once. Errors name the line.
result<std::vector<phylogenyfish>> readphylogeny(std::string_view text);

// The founders' shares over the generations: at generation g the fish in
// the tank while it ran (born at g or before, removed at its end or
// later), counted by founder, up to generation `upto` at most. At most
// `most` generations, evenly apart and the last always among them.
struct founderstep {
    std::int32_t generation = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;  // founder, fish; by founder
    std::int64_t fish = 0;
};
std::vector<founderstep> foundershares(const std::vector<phylogenyfish>& rows, std::size_t most = 1000,
                                       std::int32_t upto = INT32_MAX);

// The Muller plot of those shares as an SVG document: each founder's line a
// band in its colour (as key l draws its fish), stacked in founder order.
std::string mullersvg(const std::vector<founderstep>& steps, const std::string& title);

// The line of descent of fish `id`, from its founder down to it, as CSV:
// "id,origin_time" (the generation each was born in); or why not (no such
// fish, a parent missing from the file).
result<std::string> descentcsv(const std::vector<phylogenyfish>& rows, std::int64_t id);

}  // namespace neurotank
