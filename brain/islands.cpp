// The plan's islands: registered neurons joined by registered connections
// (in the tank, one brain each), and each destination's connections
// grouped in registry order, island by island.

#include "brain/brainpool.h"
#include "brain/transferplan.h"

#include <cstdint>
#include <vector>

namespace neurotank {

namespace {

// Walks up to the root, the entry that is its own parent, and points the entries it visits at
// their grandparents, so later walks are shorter. With parents 0 to 1 to 2 to 3, a walk from 0
// sets parent[0] to 2, moves to 2, sets parent[2] to 3 and ends at 3.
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
    // Hangs the source's root under the destination's, which merges their islands. If both already
    // share a root, it is written to itself and nothing changes.
    for (std::uint32_t c : pool.allconnections_) parent[rootof(parent, src[c])] = rootof(parent, dest[c]);
    std::vector<std::uint32_t> islandofroot(slots, 0);
    // Entry 0 stands for no island, so unregistered slots keep 0 in `neuronisland`. Real islands
    // count from 1, in the order their first neuron appears in the registry.
    plan.islands.assign(1, {});
    plan.neuronisland.assign(slots, 0);
    std::vector<std::vector<std::uint32_t>> members(1);
    for (std::uint32_t i : pool.allneurons_) {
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
    for (std::uint32_t c : pool.allconnections_) plan.connectionisland[c] = plan.neuronisland[dest[c]];

    // Each destination's connections in registry order, then the groups
    // island by island.
    std::vector<std::vector<std::uint32_t>> incoming(slots);
    // Keeping registry order here fixes the order in which a destination's products are summed;
    // float sums can round differently in another order.
    for (std::uint32_t c : pool.allconnections_) incoming[dest[c]].push_back(c);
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
        // An island without connections repeats the previous end, which gives it an empty range of
        // groups.
        plan.islands[k].groupend = static_cast<std::uint32_t>(plan.dest.size());
    }
    plan.history.assign(plan.dest.size() * remembered, 0.0f);
    plan.chistory.assign(plan.connection.size() * remembered, 0.0f);

    // For islands held back: each source as an index into its island's sums.
    std::vector<std::uint32_t> groupof(slots, 0);  // its group + 1, or 0
    for (std::size_t g = 0; g < plan.dest.size(); ++g) groupof[plan.dest[g]] = static_cast<std::uint32_t>(g + 1);
    plan.heldsource.resize(plan.connection.size());
    for (std::size_t k = 1; k < plan.islands.size(); ++k) {
        const std::uint32_t begin = plan.groupsbegin(k), groups = plan.islands[k].groupend - begin;
        for (std::uint32_t c = plan.entriesbegin(begin); c < plan.entriesbegin(plan.islands[k].groupend); ++c) {
            const std::uint32_t g = groupof[plan.src[c]];
            // With begin 4 and 3 groups, a source in group 5 has g = 6 and gets index 1. A source
            // without incoming connections gets 3, the extra place where heldstep puts a 0.
            plan.heldsource[c] = g == 0 ? groups : g - 1 - begin;
        }
    }
    // Only sized here: hold fills an island's part when it sets the island aside.
    plan.held.resize(plan.dest.size());
    plan.sample.resize(plan.dest.size());
    plan.heldthreshold.resize(plan.dest.size());
    plan.heldweight.resize(plan.connection.size());
    plan.anyaside = false;
    plan.valid = true;
}

}  // namespace neurotank
