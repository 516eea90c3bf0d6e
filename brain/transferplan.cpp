// The plan's energies kept aside: read out for a save, and written back
// into the storage before the plan is given up.

#include "brain/transferplan.h"

#include "brain/brainpool.h"

#include <vector>

namespace neurotank {

// Starts from copies of the storage and lays the energies kept aside over them. Held-back islands
// catch up on copies of their state, sums and samples, so the plan still owes those steps
// afterwards.
void transferplan::currentenergies(const brainpool& pool, std::vector<float>& energy, std::vector<float>& cenergy) const
{
    energy = pool.neurons.energy;
    cenergy = pool.connections.energy;
    if (!anyaside || !valid) return;
    std::vector<island> states(islands);
    // `fired` has a spare place per island because `heldsource` uses the island's group count as
    // the index of a source that no connection reaches: 3 groups need 4 places.
    std::vector<float> sums(held), samples(sample), fired(dest.size() + islands.size());
    std::vector<heldrun> runs;
    for (std::size_t k = 1; k < islands.size(); ++k) {
        if (islands[k].inhistory) writehistory(k, energy.data(), cenergy.data());
        if (islands[k].now == phase::heldback)
            runs.push_back(startheld(k, states[k], sums.data(), samples.data(), fired.data()));
    }
    runheld(runs);
    for (const heldrun& r : runs)
        if (r.fired != nullptr) writeheld(r, energy.data(), cenergy.data());
}

// Works on the islands themselves, unlike currentenergies: a held-back one becomes active, while a
// repeating one keeps its phase and only has its energies moved into the storage.
void transferplan::settle(brainpool& pool)
{
    if (!anyaside || !valid) return;
    std::vector<float> fired(dest.size() + islands.size());
    std::vector<heldrun> runs;
    for (std::size_t k = 1; k < islands.size(); ++k) {
        if (islands[k].inhistory) settleisland(pool, k);
        if (islands[k].now == phase::heldback) {
            runs.push_back(startheld(k, islands[k], held.data(), sample.data(), fired.data()));
            islands[k].now = phase::active;
        }
    }
    runheld(runs);
    for (const heldrun& r : runs)
        if (r.fired != nullptr) writeheld(r, pool.neurons.energy.data(), pool.connections.energy.data());
    anyaside = false;
}

void transferplan::settleisland(brainpool& pool, std::size_t k)
{
    writehistory(k, pool.neurons.energy.data(), pool.connections.energy.data());
    islands[k].inhistory = false;
}

void transferplan::writehistory(std::size_t k, float* energy, float* cenergy) const
{
    const island& i = islands[k];
    // A history slot is a row with one value per group: with 10 groups, slot 3 starts at 30, and
    // group 4 of the plan is at 34.
    const float* sums = history.data() + i.replay * dest.size();
    for (std::uint32_t g = groupsbegin(k); g < i.groupend; ++g) energy[dest[g]] = sums[g];
    const float* cenergies = chistory.data() + i.replay * connection.size();
    for (std::uint32_t c = entriesbegin(groupsbegin(k)); c < entriesbegin(i.groupend); ++c)
        cenergy[connection[c]] = cenergies[c];
}

}  // namespace neurotank
