#include "tank/world.h"

#include "tank/braintemplate.h"

namespace neurotank {

world::world(std::uint32_t seed) : rng(seed)
{
    internbrainnames(brains);
}

}  // namespace neurotank
