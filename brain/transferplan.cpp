#include "brain/transferplan.h"

#include "brain/brainpool.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace neurotank {

namespace {

std::uint32_t rootof(std::vector<std::uint32_t>& parent, std::uint32_t i)
{
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

}  // namespace

void transferplan::build(brainpool& pool)
{
    transferplan& plan = pool.plan;
    const std::size_t slots = pool.neurons.energy.size();
    const std::uint32_t* src = pool.connections.src.data();
    const std::uint32_t* dest = pool.connections.dest.data();

    // Islands: registered neurons joined by registered connections.
    std::vector<std::uint32_t> parent(slots);
    for (std::uint32_t i = 0; i < slots; ++i) parent[i] = i;
    for (std::uint32_t c : pool.allconnections) parent[rootof(parent, src[c])] = rootof(parent, dest[c]);
    std::vector<std::uint32_t> islandofroot(slots, 0);
    plan.islands.assign(1, {});
    plan.neuronisland.assign(slots, 0);
    std::vector<std::vector<std::uint32_t>> members(1);
    for (std::uint32_t i : pool.allneurons) {
        std::uint32_t& island = islandofroot[rootof(parent, i)];
        if (island == 0) {
            island = static_cast<std::uint32_t>(plan.islands.size());
            plan.islands.push_back({});
            members.emplace_back();
        }
        plan.neuronisland[i] = island;
        members[island].push_back(i);
    }
    plan.connectionisland.assign(pool.connections.energy.size(), 0);
    for (std::uint32_t c : pool.allconnections) plan.connectionisland[c] = plan.neuronisland[dest[c]];

    // Each destination's connections in registry order, then the groups
    // island by island.
    std::vector<std::vector<std::uint32_t>> incoming(slots);
    for (std::uint32_t c : pool.allconnections) incoming[dest[c]].push_back(c);
    plan.connection.clear();
    plan.src.clear();
    plan.dest.clear();
    plan.end.clear();
    for (std::size_t k = 1; k < plan.islands.size(); ++k) {
        for (std::uint32_t i : members[k]) {
            if (incoming[i].empty()) continue;
            for (std::uint32_t c : incoming[i]) {
                plan.connection.push_back(c);
                plan.src.push_back(src[c]);
            }
            plan.dest.push_back(i);
            plan.end.push_back(static_cast<std::uint32_t>(plan.connection.size()));
        }
        plan.islands[k].groupsend = static_cast<std::uint32_t>(plan.dest.size());
    }
    plan.valid = true;
}

void transferplan::step(brainpool& pool)
{
    // The same six passes, done the cheap way (every live neuron is
    // registered here, and the order of the neuron passes is free).
    //  1+4. After the first threshold pass every energy is 0 or has reached
    //       its threshold, so the clearing pass empties every neuron: keep
    //       the fired energies aside for the weighting and empty them now.
    //       Run over the storage itself, free slots too, harmlessly.
    //  2+3+5. Each connection's energy is its weight times its source's
    //       fired energy; each destination sums its connections, starting
    //       from the emptied 0, in registry order (the plan's order).
    //  6. A neuron that no connection reaches stays at 0 whatever its
    //       threshold, so only the sums need the last threshold test.
    // An island in which no source fired and every sum came to 0 is at
    // rest: the next step gives every value it already has (the first loop
    // leaves its zeros as they are), so its connections are passed by.
    if (!pool.plan.valid) build(pool);
    float* energy = pool.neurons.energy.data();
    float* fired = pool.neurons.fired.data();
    const float* threshold = pool.neurons.threshold.data();
    const std::size_t slots = pool.neurons.energy.size();
    for (std::size_t i = 0; i < slots; ++i) {
        const float e = energy[i];
        fired[i] = e >= threshold[i] ? e : 0.0f;
        energy[i] = 0.0f;
    }
    float* cenergy = pool.connections.energy.data();
    const float* weight = pool.connections.weight.data();
    auto& plan = pool.plan;
    const std::uint32_t* order = plan.connection.data();
    const std::uint32_t* src = plan.src.data();
    const std::uint32_t* ends = plan.end.data();
    std::uint32_t g = 0;
    for (std::size_t k = 1; k < plan.islands.size(); ++k) {
        transferplan::island& island = plan.islands[k];
        if (island.resting && !island.touched) {
            g = island.groupsend;
            continue;
        }
        std::uint32_t c = g == 0 ? 0 : ends[g - 1];
        std::uint32_t bits = 0;  // any source fired, any sum left: not at rest
        for (; g < island.groupsend; ++g) {
            float sum = 0.0f;
            for (const std::uint32_t end = ends[g]; c < end; ++c) {
                const float f = fired[src[c]];
                const float e = weight[order[c]] * f;
                cenergy[order[c]] = e;
                sum = sum + e;
                bits |= std::bit_cast<std::uint32_t>(f);
            }
            const std::uint32_t d = plan.dest[g];
            const float result = sum >= threshold[d] ? sum : 0.0f;
            energy[d] = result;
            bits |= std::bit_cast<std::uint32_t>(result);
        }
        island.resting = bits == 0;
        island.touched = false;
    }
}

}  // namespace neurotank
