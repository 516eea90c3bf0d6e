// The propagation step, the fast way (see docs/propagation.md for why it
// gives the very bits of the six passes).

#include "base/bits.h"
#include "base/sharing.h"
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

using storage = transferplan::storage;

// Passes 2, 3, 5 and 6 for groups [g, groupend) of one island, whose
// connections begin at `c`. With `record`, the step's sums and connection
// energies are kept in the history's slot `slot` too.
template <class Ops, bool record>
[[gnu::always_inline]] inline transfersums transfer(transferplan& plan, const storage& at, std::uint32_t g,
                                                    std::uint32_t groupend, std::uint32_t c, unsigned slot)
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

void transferplan::step(brainpool& pool, int threads)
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
    auto& plan = pool.plan;
    const storage at{energy, fired, threshold, pool.connections.energy.data(), pool.connections.weight.data()};
    constexpr unsigned kept = remembered;
    const std::uint64_t tick = ++plan.tick;
    const unsigned slot = tick % kept;
    // The neurons emptied in even ranges of slots, a range a thread (one
    // range: the plain loop).
    const auto ranges = static_cast<std::int64_t>(std::max(threads, 1));
    const auto empty = [&](std::int64_t r) {
        const std::size_t from = slots * static_cast<std::size_t>(r) / static_cast<std::size_t>(ranges);
        const std::size_t to = slots * static_cast<std::size_t>(r + 1) / static_cast<std::size_t>(ranges);
        for (std::size_t i = from; i < to; ++i) {
            const float e = energy[i];
            fired[i] = e >= threshold[i] ? e : 0.0f;
            energy[i] = 0.0f;
        }
    };
    // Then each island is worked out on its own, whichever thread takes
    // it; the islands to hold back are held in their order afterwards, as
    // one thread would have held them.
    if (threads <= 1) {
        empty(0);
        for (std::size_t k = 1; k < plan.islands.size(); ++k) {
            const stepped outcome = plan.stepisland(at, k, tick, slot);
            if (outcome == stepped::aside) plan.anyaside = true;
            if (outcome == stepped::hold) plan.hold(pool, k);
        }
        return;
    }
    std::vector<stepped>& outcomes = plan.outcomes;
    outcomes.resize(plan.islands.size());
    sharedforthen(threads, ranges, empty, static_cast<std::int64_t>(plan.islands.size()) - 1, [&](std::int64_t i) {
        const auto k = static_cast<std::size_t>(i) + 1;
        outcomes[k] = plan.stepisland(at, k, tick, slot);
    });
    for (std::size_t k = 1; k < plan.islands.size(); ++k) {
        if (outcomes[k] == stepped::aside) plan.anyaside = true;
        if (outcomes[k] == stepped::hold) plan.hold(pool, k);
    }
}

[[gnu::always_inline]] inline transferplan::stepped transferplan::stepisland(const storage& at, std::size_t k,
                                                                             std::uint64_t stepnumber, unsigned slot)
{
    transferplan& plan = *this;
    constexpr unsigned kept = remembered;
    const std::uint32_t* ends = plan.end.data();
    std::uint32_t g = groupsbegin(k);
    transferplan::island& isle = plan.islands[k];
    if (isle.now == phase::heldback) return stepped::done;  // it owes the step (see hold)
    if (isle.touched) isle.calm = 0, isle.period = 0;
    if (isle.now == phase::resting && !isle.touched) {
        isle.calm = 0;
        return stepped::done;
    }
    if (isle.now == phase::repeating && !isle.touched) {
        // Its energies as in the step it repeats: they stay in the
        // history, the slots of its cycle in turn, until something asks
        // for them (bringup) or writes into the island (touch, settle).
        // Its storage holds zeros meanwhile.
        isle.replay = isle.replay == isle.last ? isle.first : (isle.replay + 1) % kept;
        isle.inhistory = true;
        return stepped::aside;
    }
    const std::uint32_t first = g == 0 ? 0 : ends[g - 1];
    const std::uint32_t begin = g;
    const bool record = !isle.touched;
    transfersums sums{};
    if (isle.tiny)
        sums = record ? transfer<wide, true>(plan, at, g, isle.groupend, first, slot)
                      : transfer<wide, false>(plan, at, g, isle.groupend, first, slot);
    else
        sums = record ? transfer<narrow, true>(plan, at, g, isle.groupend, first, slot)
                      : transfer<narrow, false>(plan, at, g, isle.groupend, first, slot);
    g = isle.groupend;
    isle.now = sums.bits == 0 ? phase::resting : phase::active;
    isle.tiny = sums.tiny;
    isle.touched = false;
    isle.inhistory = false;
    if (!record || isle.now == phase::resting || begin == g) return stepped::done;
    // Untouched and kept for `calm` steps: if this step's sums equal
    // those of p steps back, the island repeats with period p.
    if (isle.calm < kept) ++isle.calm;
    for (unsigned p = 1; p < isle.calm && isle.now != phase::repeating; ++p) {
        const float* now = plan.history.data() + slot * plan.dest.size();
        const float* then = plan.history.data() + (stepnumber - p) % kept * plan.dest.size();
        bool same = true;
        for (std::uint32_t h = begin; h < g && same; ++h)
            same = bitcast<std::uint32_t>(now[h]) == bitcast<std::uint32_t>(then[h]);
        if (same) {
            isle.now = phase::repeating;
            isle.period = static_cast<std::uint8_t>(p);
            isle.first = static_cast<std::uint8_t>((stepnumber - p + 1) % kept);
            isle.last = isle.replay = static_cast<std::uint8_t>(slot);
        }
    }
    return isle.now != phase::repeating && isle.calm == kept ? stepped::hold : stepped::done;
}

}  // namespace neurotank
