#pragma once
// The one shape of every brain: ten named neurons, twenty-three connections.

#include "brain/brainpool.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace neurotank {

// The template's names, numbered as the world interns them (first of all
// names), so that fish and diagram look them up without hashing text.
namespace brainnames {
enum : std::uint32_t { heart, hunger, n1, n2, n3, c1, left, right, foodlft, foodrgt, count };
inline constexpr std::array<std::string_view, count> text = {"heart", "hunger",  "n1",  "n2",     "n3",
                                                             "c1",    "left",    "right", "foodlft", "foodrgt"};
}  // namespace brainnames

// Interns the template's names so that their numbers are those above. Must
// come before any other name enters the pool.
void internbrainnames(brainpool& pool);

}  // namespace neurotank
