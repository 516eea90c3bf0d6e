// The propagation step, the fast way (see docs/propagation.md for why it
// gives the very bits of the six passes).

#include "base/bits.h"
#include "brain/brainpool.h"
#include "brain/products.h"
#include "brain/transferplan.h"

#include <cstdint>

namespace neurotank {

namespace {

using products::istiny;
using products::narrow;
using products::wide;
using phase = transferplan::phase;

struct transfersums {
    std::uint32_t bits;  // any source fired, any sum left: not at rest
    bool tiny;           // a sum close to zero
};

// Passes 2, 3, 5 and 6 for groups [g, groupend) of one island, whose
// connections begin at `c`. With `record`, the step's sums and connection
// energies are kept in the history's slot `slot` too.
// The pool's storage that the step works on.
struct storage {
    float* energy;
    const float* fired;
    const float* threshold;
    float* cenergy;
    const float* weight;
};

template <class Ops, bool record>
transfersums transfer(transferplan& plan, const storage& at, std::uint32_t g, std::uint32_t groupend, std::uint32_t c,
                      unsigned slot)
{
    [[maybe_unused]] float* history = plan.history.data() + slot * plan.dest.size();
    [[maybe_unused]] float* chistory = plan.chistory.data() + slot * plan.connection.size();
    float* energy = at.energy;
    const float* fired = at.fired;
    const float* threshold = at.threshold;
    float* cenergy = at.cenergy;
    const float* weight = at.weight;
    const std::uint32_t* order = plan.connection.data();
    const std::uint32_t* src = plan.src.data();
    const std::uint32_t* ends = plan.end.data();
    std::uint32_t bits = 0;
    std::uint32_t tiny = 0;
    for (; g < groupend; ++g) {
        float sum = 0.0f;
        for (const std::uint32_t end = ends[g]; c < end; ++c) {
            const float f = fired[src[c]];
            const float e = Ops::mul(weight[order[c]], f);
            cenergy[order[c]] = e;
            if constexpr (record) chistory[c] = e;
            sum = sum + e;
            bits |= bitcast<std::uint32_t>(f);
        }
        const std::uint32_t d = plan.dest[g];
        const float result = sum >= threshold[d] ? sum : 0.0f;
        energy[d] = result;
        if constexpr (record) history[g] = result;
        bits |= bitcast<std::uint32_t>(result);
        tiny |= static_cast<std::uint32_t>(istiny(result));
    }
    return {bits, tiny != 0};
}

}  // namespace

void transferplan::step(brainpool& pool)
{
    // The six passes, the cheap way: fired energies kept aside and the
    // neurons emptied (1 + 4), each group's weighted sum in registry order
    // (2 + 3 + 5), the last threshold on the sums only (6); islands at rest
    // passed by, repeating ones replayed, held-back ones left owing
    // (docs/propagation.md).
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
    auto& plan = pool.plan;
    const storage at{energy, fired, threshold, pool.connections.energy.data(), pool.connections.weight.data()};
    const std::uint32_t* ends = plan.end.data();
    constexpr unsigned kept = remembered;
    const std::uint64_t tick = ++plan.tick;
    const unsigned slot = tick % kept;
    std::uint32_t g = 0;
    for (std::size_t k = 1; k < plan.islands.size(); ++k) {
        island& island = plan.islands[k];
        if (island.now == phase::heldback) {  // it owes the step (see hold)
            g = island.groupend;
            continue;
        }
        if (island.touched) island.calm = 0, island.period = 0;
        if (island.now == phase::resting && !island.touched) {
            island.calm = 0;
            g = island.groupend;
            continue;
        }
        if (island.now == phase::repeating && !island.touched) {
            // Its energies as in the step it repeats: they stay in the
            // history, the slots of its cycle in turn, until something asks
            // for them (bringup) or writes into the island (touch, settle).
            // Its storage holds zeros meanwhile.
            island.replay = island.replay == island.last ? island.first : (island.replay + 1) % kept;
            island.inhistory = true;
            plan.anyaside = true;
            g = island.groupend;
            continue;
        }
        const std::uint32_t first = g == 0 ? 0 : ends[g - 1];
        const std::uint32_t begin = g;
        const bool record = !island.touched;
        transfersums sums{};
        if (island.tiny)
            sums = record ? transfer<wide, true>(plan, at, g, island.groupend, first, slot)
                          : transfer<wide, false>(plan, at, g, island.groupend, first, slot);
        else
            sums = record ? transfer<narrow, true>(plan, at, g, island.groupend, first, slot)
                          : transfer<narrow, false>(plan, at, g, island.groupend, first, slot);
        g = island.groupend;
        island.now = sums.bits == 0 ? phase::resting : phase::active;
        island.tiny = sums.tiny;
        island.touched = false;
        island.inhistory = false;
        if (!record || island.now == phase::resting || begin == g) continue;
        // Untouched and kept for `calm` steps: if this step's sums equal
        // those of p steps back, the island repeats with period p.
        if (island.calm < kept) ++island.calm;
        for (unsigned p = 1; p < island.calm && island.now != phase::repeating; ++p) {
            const float* now = plan.history.data() + slot * plan.dest.size();
            const float* then = plan.history.data() + (tick - p) % kept * plan.dest.size();
            bool same = true;
            for (std::uint32_t h = begin; h < g && same; ++h)
                same = bitcast<std::uint32_t>(now[h]) == bitcast<std::uint32_t>(then[h]);
            if (same) {
                island.now = phase::repeating;
                island.period = static_cast<std::uint8_t>(p);
                island.first = static_cast<std::uint8_t>((tick - p + 1) % kept);
                island.last = island.replay = static_cast<std::uint8_t>(slot);
            }
        }
        if (island.now != phase::repeating && island.calm == kept) plan.hold(pool, k);
    }
}

}  // namespace neurotank
