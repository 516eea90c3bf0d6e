/*
 * Makes a seeded world, still without fish or pellets.
 */
#include "tank/world.h"

#include "tank/braintemplate.h"

namespace neurotank {

// `startseed` keeps the seed while `rng` advances.
world::world(std::uint32_t seed, const tanksettings& s) : rng(seed), settings(s), startseed(seed)
{
    internbrainnames(brains);
}

}  // namespace neurotank
