#include "brain/transferplan.h"

#include "brain/brainpool.h"
#include "platform/bits.h"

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
    plan.history.assign(plan.dest.size() * remembered, 0.0f);
    plan.chistory.assign(plan.connection.size() * remembered, 0.0f);

    // For islands held back: each source as an index into its island's sums.
    std::vector<std::uint32_t> groupof(slots, 0);  // its group + 1, or 0
    for (std::size_t g = 0; g < plan.dest.size(); ++g) groupof[plan.dest[g]] = static_cast<std::uint32_t>(g + 1);
    plan.heldsource.resize(plan.connection.size());
    for (std::size_t k = 1; k < plan.islands.size(); ++k) {
        const std::uint32_t begin = plan.groupsbegin(k), groups = plan.islands[k].groupsend - begin;
        for (std::uint32_t c = plan.entriesbegin(begin); c < plan.entriesbegin(plan.islands[k].groupsend); ++c) {
            const std::uint32_t g = groupof[plan.src[c]];
            plan.heldsource[c] = g == 0 ? groups : g - 1 - begin;
        }
    }
    plan.held.resize(plan.dest.size());
    plan.sample.resize(plan.dest.size());
    plan.heldthreshold.resize(plan.dest.size());
    plan.heldweight.resize(plan.connection.size());
    plan.anyaside = false;
    plan.valid = true;
}

namespace {

// Floats near zero are slow: a float product of two normal numbers whose
// result is subnormal (below 2^-126) takes the processor's slow path, many
// times the cost of an ordinary one, and brains whose energies die away
// pass through that range for many steps. Computed in double, the product
// of two floats is exact (24 + 24 bits of 53) and never subnormal, and
// rounding it to float is a single rounding of the exact product: the very
// bits of the float product, subnormal or not, infinite or NaN. The
// conversions cost more than the float product itself, so this wide way is
// taken only by islands that had energies close to zero in their last step.

// Keeps the compiler from turning a double computation on floats back into
// the float one, which it may do because the results are the same.
inline double opaque(double d)
{
#if defined(__x86_64__) || defined(__i386__)
    asm("" : "+x"(d));
#elif defined(__wasm__)
    asm("" : "+r"(d));
#endif
    return d;
}

// The two ways of a product; sums are float sums either way (a sum with
// subnormals costs no slow path).
struct narrow {
    static float mul(float w, float f) { return w * f; }
};
struct wide {
    static float mul(float w, float f)
    {
        return static_cast<float>(opaque(static_cast<double>(w) * static_cast<double>(f)));
    }
};

// Below 2^-100 (and not 0): a product with any weight of magnitude 2^-23 or
// more (every drawn weight but 0) may still be normal, but the next step
// had better be computed the wide way.
constexpr std::uint32_t tinyabove = 0x0D800000u;  // the bits of 2^-100

struct transfersums {
    std::uint32_t bits;  // any source fired, any sum left: not at rest
    bool tiny;           // a sum close to zero
};

// Passes 2, 3, 5 and 6 for groups [g, groupsend) of one island, whose
// connections begin at `c`. With `record`, the step's sums and connection
// energies are kept in the history's slot `slot` too.
template <class Ops, bool record>
transfersums transfer(brainpool& pool, std::uint32_t g, std::uint32_t groupsend, std::uint32_t c, unsigned slot)
{
    transferplan& plan = pool.plan;
    [[maybe_unused]] float* history = plan.history.data() + slot * plan.dest.size();
    [[maybe_unused]] float* chistory = plan.chistory.data() + slot * plan.connection.size();
    float* energy = pool.neurons.energy.data();
    const float* fired = pool.neurons.fired.data();
    const float* threshold = pool.neurons.threshold.data();
    float* cenergy = pool.connections.energy.data();
    const float* weight = pool.connections.weight.data();
    const std::uint32_t* order = plan.connection.data();
    const std::uint32_t* src = plan.src.data();
    const std::uint32_t* ends = plan.end.data();
    std::uint32_t bits = 0;
    std::uint32_t tiny = 0;
    for (; g < groupsend; ++g) {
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
        const std::uint32_t b = bitcast<std::uint32_t>(result);
        bits |= b;
        tiny |= static_cast<std::uint32_t>(((b & 0x7fffffffu) - 1u) < tinyabove - 1u);
    }
    return {bits, tiny != 0};
}

// One step of an island held back, by itself: `sums` are its groups' sums
// (advanced in place), `fired` gets their fired energies and, at index
// `groups`, the 0 of every source that no connection reaches. The same
// operations in the same order as the step's; returns whether a sum came
// close to zero.
template <class Ops>
bool heldstep(const float* weight, const float* threshold, const std::uint32_t* source, const std::uint32_t* ends,
              std::uint32_t c, std::uint32_t groups, float* sums, float* fired)
{
    for (std::uint32_t i = 0; i < groups; ++i) {
        const float e = sums[i];
        fired[i] = e >= threshold[i] ? e : 0.0f;
    }
    fired[groups] = 0.0f;
    std::uint32_t tiny = 0;
    for (std::uint32_t i = 0; i < groups; ++i) {
        float sum = 0.0f;
        for (const std::uint32_t end = ends[i]; c < end; ++c) sum = sum + Ops::mul(weight[c], fired[source[c]]);
        const float result = sum >= threshold[i] ? sum : 0.0f;
        sums[i] = result;
        const std::uint32_t b = bitcast<std::uint32_t>(result);
        tiny |= static_cast<std::uint32_t>(((b & 0x7fffffffu) - 1u) < tinyabove - 1u);
    }
    return tiny != 0;
}

bool samebits(const float* a, const float* b, std::uint32_t n)
{
    for (std::uint32_t i = 0; i < n; ++i)
        if (bitcast<std::uint32_t>(a[i]) != bitcast<std::uint32_t>(b[i])) return false;
    return true;
}

}  // namespace

void transferplan::energiesnow(const brainpool& pool, std::vector<float>& energy, std::vector<float>& cenergy) const
{
    energy = pool.neurons.energy;
    cenergy = pool.connections.energy;
    if (!anyaside || !valid) return;
    std::vector<float> sums, samples, fired;
    for (std::size_t k = 1; k < islands.size(); ++k) {
        if (islands[k].stale) writehistory(k, energy.data(), cenergy.data());
        if (!islands[k].held) continue;
        const std::uint32_t begin = groupsbegin(k);
        sums.assign(held.begin() + begin, held.begin() + islands[k].groupsend);
        samples.assign(sample.begin() + begin, sample.begin() + islands[k].groupsend);
        fired.resize(sums.size() + 1);
        island state = islands[k];
        if (advance(k, state, sums.data(), samples.data(), fired.data()))
            writeheld(k, sums.data(), fired.data(), energy.data(), cenergy.data());
    }
}

void transferplan::settle(brainpool& pool)
{
    if (!anyaside || !valid) return;
    for (std::size_t k = 1; k < islands.size(); ++k) {
        if (islands[k].stale) settleisland(pool, k);
        if (islands[k].held) catchup(pool, k);
        islands[k].held = false;
    }
    anyaside = false;
}

void transferplan::settleisland(brainpool& pool, std::size_t k)
{
    writehistory(k, pool.neurons.energy.data(), pool.connections.energy.data());
    islands[k].stale = false;
}

void transferplan::writehistory(std::size_t k, float* energy, float* cenergy) const
{
    const island& i = islands[k];
    const float* sums = history.data() + i.replay * dest.size();
    for (std::uint32_t g = groupsbegin(k); g < i.groupsend; ++g) energy[dest[g]] = sums[g];
    const float* cenergies = chistory.data() + i.replay * connection.size();
    for (std::uint32_t c = entriesbegin(groupsbegin(k)); c < entriesbegin(i.groupsend); ++c)
        cenergy[connection[c]] = cenergies[c];
}

// An island left alone for `remembered` steps that has not come to repeat
// (the brain of a fish long dead, whose energies circle for thousands of
// steps) is held back: the steps pass it by, and it owes them. Nothing but
// its own values decides its steps, and nothing can change those without
// touching it, so whenever its energies are asked for, it makes up the
// steps it owes, by itself: from its sums, with a copy of its weights and
// thresholds in the plan's order, without writing its connections'
// energies until the last. Meanwhile it looks for a cycle in its steps
// (Brent's way: each sum compared with one sample, taken anew after 1, 2,
// 4, ... steps); once it knows one, it skips whole cycles.
void transferplan::hold(const brainpool& pool, std::size_t k)
{
    island& i = islands[k];
    const std::uint32_t begin = groupsbegin(k);
    for (std::uint32_t g = begin; g < i.groupsend; ++g) {
        held[g] = sample[g] = pool.neurons.energy[dest[g]];
        heldthreshold[g] = pool.neurons.threshold[dest[g]];
    }
    for (std::uint32_t c = entriesbegin(begin); c < entriesbegin(i.groupsend); ++c)
        heldweight[c] = pool.connections.weight[connection[c]];
    i.held = true;
    i.since = tick;
    i.cycle = 0;
    i.steps = 0;
    i.wait = 1;
    anyaside = true;
}

void transferplan::catchup(brainpool& pool, std::size_t k)
{
    island& i = islands[k];
    const std::uint32_t begin = groupsbegin(k);
    std::vector<float> fired(i.groupsend - begin + 1);
    if (advance(k, i, held.data() + begin, sample.data() + begin, fired.data()))
        writeheld(k, held.data() + begin, fired.data(), pool.neurons.energy.data(), pool.connections.energy.data());
}

// Makes up the steps island k owes; false if it owes none (its storage is
// then up to date). `state` is the island's or a copy of it.
bool transferplan::advance(std::size_t k, island& state, float* sums, float* samples, float* fired) const
{
    std::uint32_t owed = tick - state.since;
    if (owed == 0) return false;
    state.since = tick;
    // In its cycle: the last step is needed for the connections' energies.
    if (state.cycle != 0) owed = (owed - 1) % state.cycle + 1;
    const std::uint32_t begin = groupsbegin(k), groups = state.groupsend - begin;
    const float* weight = heldweight.data();
    const float* threshold = heldthreshold.data() + begin;
    const std::uint32_t* source = heldsource.data();
    const std::uint32_t* ends = end.data() + begin;
    const std::uint32_t first = entriesbegin(begin);
    for (; owed > 0; --owed) {
        state.tiny = state.tiny ? heldstep<wide>(weight, threshold, source, ends, first, groups, sums, fired)
                                : heldstep<narrow>(weight, threshold, source, ends, first, groups, sums, fired);
        if (state.cycle != 0) continue;
        ++state.steps;
        if (samebits(sums, samples, groups)) {
            // The sums of `steps` steps back: from here on, each cycle of
            // that length repeats the last, so whole ones can be left out.
            state.cycle = state.steps;
            owed = (owed - 1) % state.cycle + 1;
        } else if (state.steps == state.wait) {
            for (std::uint32_t i = 0; i < groups; ++i) samples[i] = sums[i];
            if (state.wait < 0x80000000u) state.wait *= 2;
            state.steps = 0;
        }
    }
    return true;
}

// Writes a held-back island's energies: its sums, and its connections'
// energies from the fired energies of its last step.
void transferplan::writeheld(std::size_t k, const float* sums, const float* fired, float* energy, float* cenergy) const
{
    const std::uint32_t begin = groupsbegin(k);
    for (std::uint32_t g = begin; g < islands[k].groupsend; ++g) energy[dest[g]] = sums[g - begin];
    for (std::uint32_t c = entriesbegin(begin); c < entriesbegin(islands[k].groupsend); ++c)
        cenergy[connection[c]] = wide::mul(heldweight[c], fired[heldsource[c]]);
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
    //
    // An island that nothing has written into may repeat itself: after a
    // step its state is its sums (every other neuron is 0), so once a step's
    // sums equal those of p steps back, with nothing written in between,
    // every later step repeats the one p steps before it, connection
    // energies too. The brains of dead fish do this when their energies
    // circle at the bottom of the subnormals, where a product with a weight
    // rounds back to a number it had before (on seed 7, 12 of 22 brains, in
    // period 4; on seed 1234, 4 of them for thousands of steps, in period
    // 14). Such an island's energies, its neurons' and its
    // connections', stay in its history until something reads them
    // (bringup) or writes into it (touch, settle). One left alone longer
    // without repeating is held back (see hold).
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
    const std::uint32_t* ends = plan.end.data();
    constexpr unsigned kept = remembered;
    const std::uint32_t tick = ++plan.tick;
    const unsigned slot = tick % kept;
    std::uint32_t g = 0;
    for (std::size_t k = 1; k < plan.islands.size(); ++k) {
        island& island = plan.islands[k];
        if (island.held) {  // it owes the step (see hold)
            g = island.groupsend;
            continue;
        }
        if (island.touched) island.calm = 0, island.period = 0;
        if (island.resting && !island.touched) {
            island.calm = 0;
            g = island.groupsend;
            continue;
        }
        if (island.period != 0 && !island.touched) {
            // Its energies as in the step it repeats: they stay in the
            // history, the slots of its cycle in turn, until something asks
            // for them (bringup) or writes into the island (touch, settle).
            // Its storage holds zeros meanwhile.
            island.replay = island.replay == island.last ? island.first : (island.replay + 1) % kept;
            island.stale = true;
            plan.anyaside = true;
            g = island.groupsend;
            continue;
        }
        const std::uint32_t first = g == 0 ? 0 : ends[g - 1];
        const std::uint32_t begin = g;
        const bool record = !island.touched;
        transfersums sums{};
        if (island.tiny)
            sums = record ? transfer<wide, true>(pool, g, island.groupsend, first, slot)
                          : transfer<wide, false>(pool, g, island.groupsend, first, slot);
        else
            sums = record ? transfer<narrow, true>(pool, g, island.groupsend, first, slot)
                          : transfer<narrow, false>(pool, g, island.groupsend, first, slot);
        g = island.groupsend;
        island.resting = sums.bits == 0;
        island.tiny = sums.tiny;
        island.touched = false;
        island.stale = false;
        if (!record || island.resting || begin == g) continue;
        // Untouched and kept for `calm` steps: if this step's sums equal
        // those of p steps back, the island repeats with period p.
        if (island.calm < kept) ++island.calm;
        for (unsigned p = 1; p < island.calm && island.period == 0; ++p) {
            const float* now = plan.history.data() + slot * plan.dest.size();
            const float* then = plan.history.data() + (tick - p) % kept * plan.dest.size();
            bool same = true;
            for (std::uint32_t h = begin; h < g && same; ++h)
                same = bitcast<std::uint32_t>(now[h]) == bitcast<std::uint32_t>(then[h]);
            if (same) {
                island.period = static_cast<std::uint8_t>(p);
                island.first = static_cast<std::uint8_t>((tick - p + 1) % kept);
                island.last = island.replay = static_cast<std::uint8_t>(slot);
            }
        }
        if (island.period == 0 && island.calm == kept) plan.hold(pool, k);
    }
}

}  // namespace neurotank
