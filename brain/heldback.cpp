// Islands held back: passed by at every step, and worked out, by
// themselves, when something asks for their energies (docs/propagation.md
// says why the bits are the step's).

#include "base/bits.h"
#include "base/lanes.h"
#include "brain/brainpool.h"
#include "brain/products.h"
#include "brain/transferplan.h"

#include <array>
#include <cstdint>
#include <vector>

namespace neurotank {

namespace {

using products::istiny;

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
        tiny |= static_cast<std::uint32_t>(istiny(result));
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

#if NEUROTANK_LANES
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

// One step of all four lanes; returns which lanes had a sum close to zero.
template <bool widen>
int lanestep(fourlanes& l)
{
    using namespace lanes;
    float* sums = l.sums.data();
    float* fired = l.fired.data();
    const float* threshold = l.threshold.data();
    const float* weight = l.weight.data();
    for (std::uint32_t i = 0; i < l.groups; ++i)
        store(fired + 4 * i, atleast(load(sums + 4 * i), load(threshold + 4 * i)));
    store(fired + 4 * l.groups, zero());
    m4 tiny = noneset();
    std::uint32_t c = 0;
    for (std::uint32_t i = 0; i < l.groups; ++i) {
        f4 sum = zero();
        for (const std::uint32_t end = l.ends[i]; c < end; ++c) {
            const f4 w = load(weight + 4 * c), f = load(fired + 4 * l.source[c]);
            sum = sum + (widen ? widemul(w, f) : w * f);
        }
        const f4 result = atleast(sum, load(threshold + 4 * i));
        store(sums + 4 * i, result);
        tiny = tiny | nonzerobelow(result, products::tinybound);
    }
    return bits(tiny);
}

// Which lanes' sums equal their samples, bit for bit.
int lanessame(const fourlanes& l)
{
    lanes::m4 same = lanes::allset();
    for (std::uint32_t i = 0; i < l.groups; ++i)
        same = same & lanes::samebits(lanes::load(l.sums.data() + 4 * i), lanes::load(l.samples.data() + 4 * i));
    return lanes::bits(same);
}
#endif

}  // namespace

// An island left alone for `remembered` steps without repeating is held
// back: the steps pass it by, and it makes up what it owes, by itself, when
// asked, skipping whole cycles once its search finds one
// (docs/propagation.md).
void transferplan::hold(const brainpool& pool, std::size_t k)
{
    island& i = islands[k];
    const std::uint32_t begin = groupsbegin(k);
    for (std::uint32_t g = begin; g < i.groupend; ++g) {
        held[g] = sample[g] = pool.neurons.energy[dest[g]];
        heldthreshold[g] = pool.neurons.threshold[dest[g]];
    }
    for (std::uint32_t c = entriesbegin(begin); c < entriesbegin(i.groupend); ++c)
        heldweight[c] = pool.connections.weight[connection[c]];
    i.now = phase::heldback;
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
#if NEUROTANK_LANES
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
    const std::uint32_t groups = islands[a].groupend - begina;
    if (islands[b].groupend - beginb != groups) return false;
    const std::uint32_t firsta = entriesbegin(begina), firstb = entriesbegin(beginb);
    for (std::uint32_t i = 0; i < groups; ++i)
        if (end[begina + i] - firsta != end[beginb + i] - firstb) return false;
    const std::uint32_t entries = entriesbegin(islands[a].groupend) - firsta;
    for (std::uint32_t c = 0; c < entries; ++c)
        if (heldsource[firsta + c] != heldsource[firstb + c]) return false;
    return true;
}

#if NEUROTANK_LANES
void transferplan::runlanes(const std::vector<heldrun*>& kin) const
{
    const std::uint32_t begin0 = groupsbegin(kin[0]->k), first0 = entriesbegin(begin0);
    const std::uint32_t groups = islands[kin[0]->k].groupend - begin0;
    const std::uint32_t entries = entriesbegin(islands[kin[0]->k].groupend) - first0;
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
    const std::uint32_t begin = groupsbegin(r.k), groups = state.groupend - begin;
    const float* threshold = heldthreshold.data() + begin;
    const std::uint32_t* ends = end.data() + begin;
    const std::uint32_t first = entriesbegin(begin);
    state.tiny = state.tiny ? heldstep<products::wide>(heldweight.data(), threshold, heldsource.data(), ends, first,
                                                       groups, r.sums, r.fired)
                            : heldstep<products::narrow>(heldweight.data(), threshold, heldsource.data(), ends, first,
                                                         groups, r.sums, r.fired);
    if (counted(state, r.owed, state.cycle == 0 && samebits(r.sums, r.samples, groups)))
        for (std::uint32_t i = 0; i < groups; ++i) r.samples[i] = r.sums[i];
}

// Writes a held-back island's energies: its sums, and its connections'
// energies from the fired energies of its last step.
void transferplan::writeheld(const heldrun& r, float* energy, float* cenergy) const
{
    const std::uint32_t begin = groupsbegin(r.k), groupend = islands[r.k].groupend;
    for (std::uint32_t g = begin; g < groupend; ++g) energy[dest[g]] = r.sums[g - begin];
    for (std::uint32_t c = entriesbegin(begin); c < entriesbegin(groupend); ++c)
        cenergy[connection[c]] = products::wide::mul(heldweight[c], r.fired[heldsource[c]]);
}

}  // namespace neurotank
