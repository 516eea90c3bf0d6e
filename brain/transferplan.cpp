#include "brain/transferplan.h"

#include "brain/brainpool.h"
#include "base/bits.h"

#include <array>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The steps left of `owed` once whole cycles are left out; the last step is
// always worked out, for the connections' energies.
std::uint64_t leftover(std::uint64_t owed, std::uint32_t cycle)
{
    return owed == 0 ? 0 : (owed - 1) % cycle + 1;
}

// Counts a step made up by a held-back island, whose sums now equal its
// sample (`same`) or not, and looks for its cycle: once found, whole ones
// are left out of `owed`. True when the sample is to be taken anew from
// this step's sums (after 1, 2, 4, ... steps: Brent's way).
bool counted(transferplan::island& state, std::uint64_t& owed, bool same)
{
    --owed;
    if (state.cycle != 0) return false;
    ++state.steps;
    if (same) {
        // The sums of `steps` steps back: from here on, each cycle of that
        // length repeats the last.
        state.cycle = state.steps;
        owed = leftover(owed, state.cycle);
        return false;
    }
    if (state.steps != state.wait) return false;
    if (state.wait < 0x80000000u) state.wait *= 2;
    state.steps = 0;
    return true;
}

#if defined(__SSE2__)
// Four held-back islands wired alike (in the tank every brain is), one in
// each lane: every lane does the operations of heldstep, in its order, and
// the lane operations round as the single ones do. Values are kept four to
// an element: element i of lane j at [4 * i + j].
struct fourlanes {
    std::uint32_t groups = 0;
    const std::uint32_t* ends = nullptr;    // per group, from the first entry
    const std::uint32_t* source = nullptr;  // per entry, from the first entry
    std::vector<float> sums, fired, samples, threshold, weight;
};

inline __m128 widemul(__m128 w, __m128 f)
{
    const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(w), _mm_cvtps_pd(f)));
    const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(w, w)), _mm_cvtps_pd(_mm_movehl_ps(f, f))));
    return _mm_movelh_ps(low, high);
}

// One step of all four lanes; returns which lanes had a sum close to zero.
template <bool widen>
int lanestep(fourlanes& l)
{
    float* sums = l.sums.data();
    float* fired = l.fired.data();
    const float* threshold = l.threshold.data();
    const float* weight = l.weight.data();
    for (std::uint32_t i = 0; i < l.groups; ++i) {
        const __m128 e = _mm_loadu_ps(sums + 4 * i);
        _mm_storeu_ps(fired + 4 * i, _mm_and_ps(_mm_cmpge_ps(e, _mm_loadu_ps(threshold + 4 * i)), e));
    }
    _mm_storeu_ps(fired + 4 * l.groups, _mm_setzero_ps());
    // |bits| - 1 < tinyabove - 1, unsigned, as signed compares of values
    // shifted by 2^31.
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff), shift = _mm_set1_epi32(INT32_MIN);
    const __m128i below = _mm_set1_epi32(static_cast<std::int32_t>((tinyabove - 1u) ^ 0x80000000u));
    __m128i tiny = _mm_setzero_si128();
    std::uint32_t c = 0;
    for (std::uint32_t i = 0; i < l.groups; ++i) {
        __m128 sum = _mm_setzero_ps();
        for (const std::uint32_t end = l.ends[i]; c < end; ++c) {
            const __m128 w = _mm_loadu_ps(weight + 4 * c), f = _mm_loadu_ps(fired + 4 * l.source[c]);
            sum = _mm_add_ps(sum, widen ? widemul(w, f) : _mm_mul_ps(w, f));
        }
        const __m128 result = _mm_and_ps(_mm_cmpge_ps(sum, _mm_loadu_ps(threshold + 4 * i)), sum);
        _mm_storeu_ps(sums + 4 * i, result);
        const __m128i b = _mm_sub_epi32(_mm_and_si128(_mm_castps_si128(result), magnitude), _mm_set1_epi32(1));
        tiny = _mm_or_si128(tiny, _mm_cmplt_epi32(_mm_xor_si128(b, shift), below));
    }
    return _mm_movemask_ps(_mm_castsi128_ps(tiny));
}

// Which lanes' sums equal their samples, bit for bit.
int lanessame(const fourlanes& l)
{
    __m128i same = _mm_set1_epi32(-1);
    for (std::uint32_t i = 0; i < l.groups; ++i)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(l.sums.data() + 4 * i)),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.samples.data() + 4 * i))));
    return _mm_movemask_ps(_mm_castsi128_ps(same));
}
#endif

}  // namespace

// Island k's steps owed, to be made up one after the other, and where: its
// sums, its cycle search's sample, and the fired energies of its last step.
struct transferplan::heldrun {
    std::size_t k;
    island* state;  // the island's or a copy of it
    float* sums;
    float* samples;
    float* fired;
    std::uint64_t owed;
};

void transferplan::energiesnow(const brainpool& pool, std::vector<float>& energy, std::vector<float>& cenergy) const
{
    energy = pool.neurons.energy;
    cenergy = pool.connections.energy;
    if (!anyaside || !valid) return;
    std::vector<island> states(islands);
    std::vector<float> sums(held), samples(sample), fired(dest.size() + islands.size());
    std::vector<heldrun> runs;
    for (std::size_t k = 1; k < islands.size(); ++k) {
        if (islands[k].stale) writehistory(k, energy.data(), cenergy.data());
        if (islands[k].held) runs.push_back(startheld(k, states[k], sums.data(), samples.data(), fired.data()));
    }
    runheld(runs);
    for (const heldrun& r : runs)
        if (r.fired != nullptr) writeheld(r, energy.data(), cenergy.data());
}

void transferplan::settle(brainpool& pool)
{
    if (!anyaside || !valid) return;
    std::vector<float> fired(dest.size() + islands.size());
    std::vector<heldrun> runs;
    for (std::size_t k = 1; k < islands.size(); ++k) {
        if (islands[k].stale) settleisland(pool, k);
        if (islands[k].held) runs.push_back(startheld(k, islands[k], held.data(), sample.data(), fired.data()));
        islands[k].held = false;
    }
    runheld(runs);
    for (const heldrun& r : runs)
        if (r.fired != nullptr) writeheld(r, pool.neurons.energy.data(), pool.connections.energy.data());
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
    if (islands[k].since == tick) return;  // up to date: nothing owed
    std::vector<float> fired(dest.size() + islands.size());
    std::vector<heldrun> runs{startheld(k, islands[k], held.data(), sample.data(), fired.data())};
    runheld(runs);
    if (runs[0].fired != nullptr) writeheld(runs[0], pool.neurons.energy.data(), pool.connections.energy.data());
}

// The steps island k owes; `fired` is left null if it owes none (its
// storage is then up to date). The arrays are indexed as `held`; `fired`
// has room for one more per island.
transferplan::heldrun transferplan::startheld(std::size_t k, island& state, float* sums, float* samples,
                                              float* fired) const
{
    const std::uint32_t begin = groupsbegin(k);
    heldrun r{k, &state, sums + begin, samples + begin, fired + begin + k, tick - state.since};
    state.since = tick;
    if (state.cycle != 0) r.owed = leftover(r.owed, state.cycle);
    if (r.owed == 0) r.fired = nullptr;
    return r;
}

// Makes up the steps owed by several islands, a step of each in turn: each
// step waits for the one before it, and the processor works on the next
// island's meanwhile. Islands wired alike go four at a time, one to a lane.
void transferplan::runheld(std::vector<heldrun>& runs) const
{
    std::vector<heldrun*> alone;
#if defined(__SSE2__)
    std::vector<heldrun*> kin;
    std::vector<char> taken(runs.size(), 0);
    for (std::size_t a = 0; a < runs.size(); ++a) {
        if (taken[a] || runs[a].owed == 0) continue;
        kin.clear();
        for (std::size_t b = a; b < runs.size(); ++b)
            if (!taken[b] && runs[b].owed != 0 && alike(runs[a].k, runs[b].k)) kin.push_back(&runs[b]), taken[b] = 1;
        if (kin.size() > 1)
            runlanes(kin);
        else
            alone.push_back(kin[0]);
    }
#else
    for (heldrun& r : runs) alone.push_back(&r);
#endif
    for (bool more = true; more;) {
        more = false;
        for (heldrun* r : alone) {
            if (r->owed == 0) continue;
            stepheld(*r);
            more = more || r->owed != 0;
        }
    }
}

// Islands a and b have the same groups and sources, in the same order.
bool transferplan::alike(std::size_t a, std::size_t b) const
{
    const std::uint32_t begina = groupsbegin(a), beginb = groupsbegin(b);
    const std::uint32_t groups = islands[a].groupsend - begina;
    if (islands[b].groupsend - beginb != groups) return false;
    const std::uint32_t firsta = entriesbegin(begina), firstb = entriesbegin(beginb);
    for (std::uint32_t i = 0; i < groups; ++i)
        if (end[begina + i] - firsta != end[beginb + i] - firstb) return false;
    const std::uint32_t entries = entriesbegin(islands[a].groupsend) - firsta;
    for (std::uint32_t c = 0; c < entries; ++c)
        if (heldsource[firsta + c] != heldsource[firstb + c]) return false;
    return true;
}

#if defined(__SSE2__)
void transferplan::runlanes(const std::vector<heldrun*>& kin) const
{
    const std::uint32_t begin0 = groupsbegin(kin[0]->k), first0 = entriesbegin(begin0);
    const std::uint32_t groups = islands[kin[0]->k].groupsend - begin0;
    const std::uint32_t entries = entriesbegin(islands[kin[0]->k].groupsend) - first0;
    std::vector<std::uint32_t> ends(groups);
    for (std::uint32_t i = 0; i < groups; ++i) ends[i] = end[begin0 + i] - first0;
    fourlanes l;
    l.groups = groups;
    l.ends = ends.data();
    l.source = heldsource.data() + first0;
    l.sums.assign(4 * groups, 0.0f);
    l.fired.assign(4 * (groups + 1), 0.0f);
    l.samples.assign(4 * groups, 0.0f);
    l.threshold.assign(4 * groups, 0.0f);
    l.weight.assign(4 * entries, 0.0f);
    std::array<heldrun*, 4> lane{};
    std::size_t next = 0;
    // Puts the next island into lane j, or zeros, which cost nothing.
    const auto load = [&](int j) {
        heldrun* r = lane[j] = next < kin.size() ? kin[next++] : nullptr;
        const std::uint32_t begin = r ? groupsbegin(r->k) : 0, first = entriesbegin(begin);
        for (std::uint32_t i = 0; i < groups; ++i) {
            l.sums[4 * i + j] = r ? r->sums[i] : 0.0f;
            l.samples[4 * i + j] = r ? r->samples[i] : 0.0f;
            l.threshold[4 * i + j] = r ? heldthreshold[begin + i] : 0.0f;
        }
        for (std::uint32_t c = 0; c < entries; ++c) l.weight[4 * c + j] = r ? heldweight[first + c] : 0.0f;
    };
    for (int j = 0; j < 4; ++j) load(j);
    while (lane[0] || lane[1] || lane[2] || lane[3]) {
        bool widen = false;
        for (heldrun* r : lane) widen = widen || (r && r->state->tiny);
        const int tiny = widen ? lanestep<true>(l) : lanestep<false>(l);
        const int same = lanessame(l);
        for (int j = 0; j < 4; ++j) {
            heldrun* r = lane[j];
            if (!r) continue;
            r->state->tiny = (tiny >> j & 1) != 0;
            if (counted(*r->state, r->owed, (same >> j & 1) != 0))
                for (std::uint32_t i = 0; i < groups; ++i) l.samples[4 * i + j] = l.sums[4 * i + j];
            if (r->owed != 0) continue;
            for (std::uint32_t i = 0; i < groups; ++i) {
                r->sums[i] = l.sums[4 * i + j];
                r->samples[i] = l.samples[4 * i + j];
            }
            for (std::uint32_t i = 0; i <= groups; ++i) r->fired[i] = l.fired[4 * i + j];
            load(j);
        }
    }
}
#endif

void transferplan::stepheld(heldrun& r) const
{
    island& state = *r.state;
    const std::uint32_t begin = groupsbegin(r.k), groups = state.groupsend - begin;
    const float* threshold = heldthreshold.data() + begin;
    const std::uint32_t* ends = end.data() + begin;
    const std::uint32_t first = entriesbegin(begin);
    state.tiny = state.tiny ? heldstep<wide>(heldweight.data(), threshold, heldsource.data(), ends, first, groups, r.sums, r.fired)
                            : heldstep<narrow>(heldweight.data(), threshold, heldsource.data(), ends, first, groups, r.sums, r.fired);
    if (counted(state, r.owed, state.cycle == 0 && samebits(r.sums, r.samples, groups)))
        for (std::uint32_t i = 0; i < groups; ++i) r.samples[i] = r.sums[i];
}

// Writes a held-back island's energies: its sums, and its connections'
// energies from the fired energies of its last step.
void transferplan::writeheld(const heldrun& r, float* energy, float* cenergy) const
{
    const std::uint32_t begin = groupsbegin(r.k), groupsend = islands[r.k].groupsend;
    for (std::uint32_t g = begin; g < groupsend; ++g) energy[dest[g]] = r.sums[g - begin];
    for (std::uint32_t c = entriesbegin(begin); c < entriesbegin(groupsend); ++c)
        cenergy[connection[c]] = wide::mul(heldweight[c], r.fired[heldsource[c]]);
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
    const std::uint64_t tick = ++plan.tick;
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
