#pragma once
// What evolution found, asked of saved tanks: each analysis runs fresh
// tanks, one a seed, and turns their outcomes into tables. A fresh tank has
// its settings, pellets and places drawn from its seed as start-up draws
// them (the draws for brains made and thrown away), and its fish as at
// birth, each holding the brain it was given: so a tank saved at step 0 of
// seed s, assayed on seed s, lives again exactly generation 0 of that run.

#include "base/console.h"
#include "tank/braintemplate.h"
#include "tank/settings.h"
#include "tank/world.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace neurotank {

// Asked between frames (every 256 at most): false stops the run.
using goonfunction = std::function<bool()>;

// One fish of a fresh tank: the id it has in the tank it came from, its
// lifetime (the step it died at; the cap where it was still alive, then
// `censored`) and the pellets it ate.
struct assayfish {
    std::int64_t source = 0;
    std::int64_t life = 0;
    std::int64_t eaten = 0;
    bool censored = false;
};
struct assayrun {
    std::vector<assayfish> fish;
    bool stopped = false;  // asked to stop: nothing of it counts
};

// A fresh tank of these settings holding `brains` in order (`ids` their
// ids in the tank they came from), run on `seed` through one generation
// with no turnover: until every fish has died, or step `cap`.
assayrun assaytank(const tanksettings& s, std::span<const brainvalues> brains, std::span<const std::int64_t> ids,
                   std::uint32_t seed, std::int64_t cap, const goonfunction& goon);

// A competition's tank: `a` and `b` (as many each) in pairs, A's first
// (B's with `swap`); A's ids 1 to n, B's n + 1 to 2n; then `generations`
// generations of the usual evolution. Gives each generation's fish and how
// many of them descend from A, from generation 0 (before the first
// turnover) to `generations`. With `phylogeny`, every fish's phylogeny row
// (docs/phylogeny.md) with its side, A or B, goes there, as the runner
// writes them; none when stopped.
struct sharerow {
    std::int32_t generation = 0;
    std::int64_t fish = 0, froma = 0;
};
struct competition {
    std::vector<sharerow> shares;
    bool stopped = false;
};
competition competetanks(const tanksettings& s, std::span<const brainvalues> a, std::span<const brainvalues> b,
                         std::uint32_t seed, std::int64_t generations, bool swap, console* phylogeny,
                         const goonfunction& goon);
// The phylogeny's header with the side column.
std::string sidedphylogenyheader();

// The brain with one piece knocked out: `what` 0 to 22 sets that
// connection's weight to zero (a zero already there is left, to the bit);
// 23 to 32 silences neuron what - 23 (by name number): its threshold not a
// number, so it never fires and passes on nothing, its energy 0 after
// every step.
inline constexpr int knockoutcount = static_cast<int>(templatewiring.size() + brainnames::count);
brainvalues knockedout(const brainvalues& intact, int what);
// "heart->n1" or "silence n2".
std::string knockoutname(int what);

// The median of each seed's lifetimes: a seed's tank is one measurement,
// its fish living and dying together.
double medianlife(const assayrun& run);

}  // namespace neurotank
