#pragma once
// The one shape of every brain: ten named neurons, twenty-three connections.

#include "brain/brainpool.h"

#include "brain/neuralnet.h"

#include <array>
#include <cmath>
#include <string>
#include <cstdint>
#include <string_view>

namespace neurotank {

// The template's names, numbered as the world interns them (first of all
// names), so that fish and diagram look them up without hashing text.
namespace brainnames {
enum : std::uint32_t { heart, hunger, n1, n2, n3, c1, left, right, foodlft, foodrgt, count };
inline constexpr std::array<std::string_view, count> text = {"heart", "hunger", "n1",    "n2",      "n3",
                                                             "c1",    "left",   "right", "foodlft", "foodrgt"};
}  // namespace brainnames

// The wiring, in creation order: source and destination of each of the 23
// connections. Not mirror-symmetric: n1 serves both sides, n2 only the
// left, n3 only the right.
inline constexpr std::array<std::array<std::uint32_t, 2>, 23> templatewiring = {{
    {brainnames::heart, brainnames::n1},   {brainnames::heart, brainnames::n2},   {brainnames::heart, brainnames::n3},
    {brainnames::hunger, brainnames::n1},  {brainnames::hunger, brainnames::n2},  {brainnames::hunger, brainnames::n3},
    {brainnames::n1, brainnames::n2},      {brainnames::n2, brainnames::n1},      {brainnames::n2, brainnames::n3},
    {brainnames::n3, brainnames::n2},      {brainnames::n1, brainnames::n3},      {brainnames::n3, brainnames::n1},
    {brainnames::foodlft, brainnames::n1}, {brainnames::foodlft, brainnames::n2}, {brainnames::foodrgt, brainnames::n3},
    {brainnames::foodrgt, brainnames::n1}, {brainnames::n1, brainnames::left},    {brainnames::n2, brainnames::left},
    {brainnames::n3, brainnames::right},   {brainnames::n1, brainnames::right},   {brainnames::n1, brainnames::c1},
    {brainnames::n2, brainnames::c1},      {brainnames::n3, brainnames::c1},
}};

// The network's list order: "c1" is made sixth but joins last.
inline constexpr std::array<std::uint32_t, brainnames::count> templatelistorder = {
    brainnames::heart, brainnames::hunger, brainnames::n1,      brainnames::n2,      brainnames::n3,
    brainnames::left,  brainnames::right,  brainnames::foodlft, brainnames::foodrgt, brainnames::c1};

// A brain's parameters as CSV columns: the ten thresholds by name
// ("threshold_heart", in the names' order), then the 23 weights in the
// wiring's order ("weight_heart_n1"); and one brain's values, each float in
// its shortest exact decimal ("nan" for a NaN).
std::string brainparameternames();
std::string brainparameters(const neuralnet& brain);

// A brain's parameters as values: the ten thresholds by name number, the
// 23 weights in the wiring's order. What a brain is, apart from its
// energies, and so what a copy into another tank needs.
struct brainvalues {
    std::array<float, brainnames::count> thresholds{};
    std::array<float, templatewiring.size()> weights{};
};
brainvalues valuesof(const neuralnet& brain);
struct world;
// A brain of the template with these parameters, made in `w`'s pool as
// start-up makes one, every energy 0.
neuralnet brainof(world& w, const brainvalues& v);
// The draws start-up makes for a fresh brain (Fish::MakeBrain's), taken
// from `w`'s random source and thrown away: a tank filled with other
// brains then places its fish where start-up would have.
void skipbrain(world& w);

// Interns the template's names so that their numbers are those above. Must
// come before any other name enters the pool.
void internbrainnames(brainpool& pool);

}  // namespace neurotank
