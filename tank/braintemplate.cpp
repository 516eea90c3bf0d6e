#include "tank/braintemplate.h"

#include "tank/world.h"
#include "tank/fish.h"

#include <cassert>

namespace neurotank {

void internbrainnames(brainpool& pool)
{
    for (std::uint32_t id = 0; id < brainnames::count; ++id) {
        [[maybe_unused]] const std::uint32_t got = pool.intern(brainnames::text[id]);
        assert(got == id && "the template's names must be the pool's first");
    }
}

namespace {

using namespace brainnames;

// The wiring, in creation order. Not mirror-symmetric: n1 serves both sides,
// n2 only the left, n3 only the right.
constexpr std::uint32_t wiring[][2] = {
    {heart, n1},   {heart, n2},   {heart, n3},   {hunger, n1},  {hunger, n2},  {hunger, n3},
    {n1, n2},      {n2, n1},      {n2, n3},      {n3, n2},      {n1, n3},      {n3, n1},
    {foodlft, n1}, {foodlft, n2}, {foodrgt, n3}, {foodrgt, n1}, {n1, left},    {n2, left},
    {n3, right},   {n1, right},   {n1, c1},      {n2, c1},      {n3, c1},
};

// The network's list order: "c1" is made sixth but joins last.
constexpr std::uint32_t listorder[] = {heart, hunger, n1, n2, n3, left, right, foodlft, foodrgt, c1};

}  // namespace

neuralnet Fish::MakeBrain(world& w)
{
    brainpool& pool = w.brains;
    const neuralnet net = neuralnet::Create(pool);
    // Made in name order (c1 sixth); the hidden thresholds are drawn as
    // their neurons are made.
    neuron made[count];
    for (std::uint32_t id = 0; id < count; ++id) {
        float threshold = -1.0f;
        if (id == heart) threshold = 0.0f;
        else if (id == n1 || id == n2 || id == n3 || id == c1) threshold = w.rng.between(-1, 1);
        made[id] = neuron::Create(pool, threshold, text[id]);
    }
    for (std::uint32_t id : listorder) net.addneuron(made[id]);

    connection links[std::size(wiring)];
    for (std::size_t k = 0; k < std::size(wiring); ++k) {
        const float weight = w.rng.between(-1, 1);
        links[k] = connection::Create(pool, made[wiring[k][0]], made[wiring[k][1]], weight);
    }
    for (const connection& c : links) net.addconnection(c);
    return net;
}

void Fish::makemistake(world& w)
{
    // One draw per element; a second only for the one in fifty that changes.
    const auto hit = [&w] { return static_cast<int>(w.rng.between(50, 0)) == 20; };
    const std::size_t neurons = brain.neuroncount();
    for (std::size_t i = 0; i < neurons; ++i)
        if (hit()) brain.neuronat(i).setthreshold(w.rng.between(-1, 1));
    const std::size_t connections = brain.connectioncount();
    for (std::size_t k = 0; k < connections; ++k)
        if (hit()) brain.connectionat(k).setweight(w.rng.between(-1, 1));
}

}  // namespace neurotank
