// Neurons, connections, networks and the propagation step.

#include "brain/neuralnet.h"
#include "pool_access.h"
#include "recording_platform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace neurotank {
namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

TEST(Neuron, CreateGivesEnergyZeroAndTheLastRegistryEntry)
{
    brainpool pool;
    neuron::Create(pool, 0.1f, "a");
    const neuron n = neuron::Create(pool, 0.5f, "b");
    EXPECT_EQ(n.getthreshold(), 0.5f);
    EXPECT_EQ(n.getenergy(), 0.0f);
    EXPECT_EQ(n.getname(), "b");
    EXPECT_EQ(pool.allneurons().back(), n.slot());
    const connection c = connection::Create(pool, n, n, -0.25f);
    EXPECT_EQ(c.getenergy(), 0.0f);
    EXPECT_EQ(c.getweight(), -0.25f);
    EXPECT_EQ(c.getsource(), n);
    EXPECT_EQ(c.getdestination(), n);
    EXPECT_EQ(pool.allconnections().back(), c.slot());
}

TEST(Neuron, ThresholdAndDecayRules)
{
    struct row {
        float threshold, energy;
        float afterdothreshold, afterclearenergy;
    };
    const std::vector<row> rows = {
        {2.0f, 1.0f, 0.0f, 0.98f},     // below: dropped, or decayed
        {0.5f, 0.5f, 0.5f, 0.0f},      // equal counts as reached
        {0.5f, 0.75f, 0.75f, 0.0f},    // above
        {-1.0f, 0.0f, 0.0f, 0.0f},     // negative threshold reached by 0
        {-1.0f, -2.0f, 0.0f, -1.96f},  // and not by -2
        {0.0f, nan, 0.0f, nan},        // a NaN energy is below its threshold
        {nan, 1.0f, 0.0f, 0.98f},      // so is any energy against a NaN threshold
        {0.0f, inf, inf, 0.0f},
    };
    for (const row& r : rows) {
        brainpool pool;
        const neuron n = neuron::Create(pool, r.threshold, "n");
        n.setenergy(r.energy);
        neuron::dothreshold(pool);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(n.getenergy()), std::bit_cast<std::uint32_t>(r.afterdothreshold))
            << r.threshold << " " << r.energy;
        n.setenergy(r.energy);
        neuron::clearenergy(pool);
        const float got = n.getenergy();
        if (std::isnan(r.afterclearenergy))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(got, r.afterclearenergy) << r.threshold << " " << r.energy;
    }
}

TEST(Neuron, DecayIsAFloatProductEachTime)
{
    brainpool pool;
    const neuron n = neuron::Create(pool, 2.0f, "n");
    n.setenergy(1.0f);
    neuron::clearenergy(pool);
    EXPECT_EQ(floattext(n.getenergy()), "0.980000019");
    neuron::clearenergy(pool);
    EXPECT_EQ(floattext(n.getenergy()), "0.960400045");
}

TEST(Connection, WeightsAndTransfersInRegistryOrder)
{
    brainpool pool;
    const neuron a = neuron::Create(pool, 0.0f, "a");
    const neuron b = neuron::Create(pool, 0.0f, "b");
    const connection c = connection::Create(pool, a, b, -0.5f);
    a.setenergy(2.0f);
    connection::doweight(pool);
    EXPECT_EQ(c.getenergy(), -1.0f);
    EXPECT_EQ(a.getenergy(), 2.0f);
    a.setenergy(0.0f);
    connection::doweight(pool);
    EXPECT_EQ(c.getenergy(), 0.0f);

    brainpool two;
    const neuron d = neuron::Create(two, 0.0f, "d");
    const connection c1 = connection::Create(two, d, d, 1.0f);
    const connection c2 = connection::Create(two, d, d, 1.0f);
    d.setenergy(0.25f);
    c1.setenergy(0.5f);
    c2.setenergy(0.25f);
    connection::dotransfer(two);
    EXPECT_EQ(d.getenergy(), 1.0f);
    EXPECT_EQ(c1.getenergy(), 0.5f);
    EXPECT_EQ(c2.getenergy(), 0.25f);
    connection::clearenergy(two);
    EXPECT_EQ(c1.getenergy(), 0.0f);
}

// The worked example, pass by pass: A (threshold 0.5) -> B (0.25), weight 0.75.
TEST(Propagation, WorkedExamplePassByPass)
{
    brainpool pool;
    const neuron a = neuron::Create(pool, 0.5f, "A");
    const neuron b = neuron::Create(pool, 0.25f, "B");
    const connection c = connection::Create(pool, a, b, 0.75f);
    a.setenergy(1.0f);
    struct after {
        void (*pass)(brainpool&);
        float a, c, b;
    };
    const after passes[] = {
        {neuron::dothreshold, 1.0f, 0.0f, 0.0f},      {connection::clearenergy, 1.0f, 0.0f, 0.0f},
        {connection::doweight, 1.0f, 0.75f, 0.0f},    {neuron::clearenergy, 0.0f, 0.75f, 0.0f},
        {connection::dotransfer, 0.0f, 0.75f, 0.75f}, {neuron::dothreshold, 0.0f, 0.75f, 0.75f},
    };
    int k = 1;
    for (const after& p : passes) {
        p.pass(pool);
        EXPECT_EQ(a.getenergy(), p.a) << "pass " << k;
        EXPECT_EQ(c.getenergy(), p.c) << "pass " << k;
        EXPECT_EQ(b.getenergy(), p.b) << "pass " << k;
        ++k;
    }
    neuralnet::update(pool);  // nothing written: everything empties
    EXPECT_EQ(a.getenergy(), 0.0f);
    EXPECT_EQ(c.getenergy(), 0.0f);
    EXPECT_EQ(b.getenergy(), 0.0f);
}

TEST(Propagation, WorkedExampleVariants)
{
    struct row {
        float written, weight, b;
    };
    for (const row& r : {row{1.0f, 0.75f, 0.75f}, row{0.4f, 0.75f, 0.0f}, row{1.0f, 0.125f, 0.0f}}) {
        brainpool pool;
        const neuron a = neuron::Create(pool, 0.5f, "A");
        const neuron b = neuron::Create(pool, 0.25f, "B");
        connection::Create(pool, a, b, r.weight);
        a.setenergy(r.written);
        neuralnet::update(pool);
        EXPECT_EQ(b.getenergy(), r.b) << r.written << " " << r.weight;
    }
}

TEST(Propagation, EnergyMovesOneConnectionPerStep)
{
    brainpool pool;
    const neuron a = neuron::Create(pool, 0.0f, "A");
    const neuron b = neuron::Create(pool, 0.0f, "B");
    const neuron c = neuron::Create(pool, 0.0f, "C");
    connection::Create(pool, a, b, 1.0f);
    connection::Create(pool, b, c, 1.0f);
    a.setenergy(1.0f);
    neuralnet::update(pool);
    EXPECT_EQ(a.getenergy(), 0.0f);
    EXPECT_EQ(b.getenergy(), 1.0f);
    EXPECT_EQ(c.getenergy(), 0.0f);
    neuralnet::update(pool);
    EXPECT_EQ(a.getenergy(), 0.0f);
    EXPECT_EQ(b.getenergy(), 0.0f);
    EXPECT_EQ(c.getenergy(), 1.0f);
}

TEST(Propagation, TwoInputsSumToReachAThresholdThatOneDoesNot)
{
    for (int inputs : {1, 2}) {
        brainpool pool;
        const neuron target = neuron::Create(pool, 1.0f, "t");
        for (int i = 0; i < inputs; ++i) {
            const neuron s = neuron::Create(pool, 0.0f, "s");
            connection::Create(pool, s, target, 0.5f);
            s.setenergy(1.0f);
        }
        neuralnet::update(pool);
        EXPECT_EQ(target.getenergy(), inputs == 2 ? 1.0f : 0.0f);
    }
}

TEST(Propagation, AdvancesNeuronsOfNoNetworkAndNothingWhenEmpty)
{
    brainpool empty;
    neuralnet::update(empty);
    brainpool pool;
    const neuron loose = neuron::Create(pool, 0.5f, "loose");
    loose.setenergy(0.25f);
    neuralnet::update(pool);
    EXPECT_EQ(loose.getenergy(), 0.0f);
}

// The step as written: the six passes one by one.
void sixpasses(brainpool& pool)
{
    neuralnet::updatebypasses(pool);
}

float pick(std::mt19937& g, const std::vector<float>& specials)
{
    std::uniform_int_distribution<int> which(0, 9);
    if (which(g) == 0) return specials[static_cast<std::size_t>(which(g)) % specials.size()];
    return std::uniform_real_distribution<float>(-2.0f, 2.0f)(g);
}

// The step in three loops must give the very bits of the six passes, also
// for NaN, infinities, negative zero and tangled wiring.
TEST(Propagation, FastStepMatchesTheSixPassesBitForBit)
{
    const std::vector<float> specials = {nan, inf, -inf, -0.0f, 0.0f, 1e30f, -1e30f, 1e-40f};
    std::mt19937 g(12345);
    for (int round = 0; round < 200; ++round) {
        brainpool fast, slow;
        const int n = 1 + static_cast<int>(g() % 30), m = static_cast<int>(g() % 80);
        std::vector<neuron> fn, sn;
        for (int i = 0; i < n; ++i) {
            const float t = pick(g, specials);
            fn.push_back(neuron::Create(fast, t, "x"));
            sn.push_back(neuron::Create(slow, t, "x"));
        }
        for (int k = 0; k < m; ++k) {
            const auto s = g() % n, d = g() % n;
            const float w = pick(g, specials);
            connection::Create(fast, fn[s], fn[d], w);
            connection::Create(slow, sn[s], sn[d], w);
        }
        for (int step = 0; step < 5; ++step) {
            for (int i = 0; i < n; ++i) {
                if (g() % 2) continue;
                const float e = pick(g, specials);
                fn[i].setenergy(e);
                sn[i].setenergy(e);
            }
            neuralnet::update(fast);
            sixpasses(slow);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fn[i].getenergy()),
                          std::bit_cast<std::uint32_t>(sn[i].getenergy()))
                    << "round " << round << " step " << step << " neuron " << i;
            for (std::uint32_t c = 0; c < fast.allconnections().size(); ++c)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(connection(&fast, c).getenergy()),
                          std::bit_cast<std::uint32_t>(connection(&slow, c).getenergy()));
        }
    }
}

// Islands left alone come to rest and are passed by; any write in them,
// and any change to the wiring, must wake them with every bit as it would be.
// Energies that die away pass through the numbers near zero, where the
// step computes products the wide way: the same bits as the six passes,
// on the way down, at the bottom and back up, with NaN payloads, infinities
// and both zeros among them.
TEST(Propagation, EnergiesNearZeroMatchTheSixPassesBitForBit)
{
    std::mt19937 g(777);
    const auto near0 = [&g] {
        const float m = std::uniform_real_distribution<float>(-2.0f, 2.0f)(g);
        switch (g() % 12) {
        case 0: return std::bit_cast<float>(0x7fc00000u | (static_cast<std::uint32_t>(g()) & 0x803fffffu));  // NaNs
        case 1: return g() % 2 ? inf : -inf;
        case 2: return g() % 2 ? 0.0f : -0.0f;
        case 3: return std::bit_cast<float>(static_cast<std::uint32_t>(g()) & 0x807fffffu);  // subnormals
        case 4: return m;
        default: return std::ldexp(m, -static_cast<int>(95 + g() % 60));  // 2^-95 to 2^-155
        }
    };
    int widesteps = 0;
    for (int round = 0; round < 300; ++round) {
        brainpool fast, slow;
        const int n = 2 + static_cast<int>(g() % 12), m = static_cast<int>(g() % 40);
        std::vector<neuron> fn, sn;
        for (int i = 0; i < n; ++i) {
            // Mostly negative thresholds: most neurons fire, so energies flow.
            const float t = g() % 4 ? -std::ldexp(1.0f, -static_cast<int>(g() % 140)) : near0();
            fn.push_back(neuron::Create(fast, t, "x"));
            sn.push_back(neuron::Create(slow, t, "x"));
        }
        for (int k = 0; k < m; ++k) {
            const auto s = g() % n, d = g() % n;
            const float w = g() % 3 ? std::uniform_real_distribution<float>(-1.0f, 1.0f)(g) : near0();
            connection::Create(fast, fn[s], fn[d], w);
            connection::Create(slow, sn[s], sn[d], w);
        }
        for (int step = 0; step < 40; ++step) {
            if (step % 10 == 0) {
                for (int i = 0; i < n; ++i) {
                    const float e = near0();
                    fn[i].setenergy(e);
                    sn[i].setenergy(e);
                }
            }
            neuralnet::update(fast);
            sixpasses(slow);
            for (const auto& island : brainpoolaccess::plan(fast).islands) widesteps += island.tiny;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fn[i].getenergy()),
                          std::bit_cast<std::uint32_t>(sn[i].getenergy()))
                    << "round " << round << " step " << step << " neuron " << i;
            for (std::uint32_t c = 0; c < fast.allconnections().size(); ++c)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(connection(&fast, c).getenergy()),
                          std::bit_cast<std::uint32_t>(connection(&slow, c).getenergy()))
                    << "round " << round << " step " << step << " connection " << c;
        }
    }
    EXPECT_GT(widesteps, 1000) << "the wide way was hardly taken";
}

// Left alone, brains settle into cycles (at the bottom of the subnormals a
// product with a weight rounds back to a number it had before); the step
// then repeats earlier steps from its history and keeps connection energies
// there until they are asked for. Every step still gives the six passes'
// bits, connections included, and a write of an energy, a threshold or a
// weight ends the repetition at once; so do a single pass and a new brain.
TEST(Propagation, RepeatingBrainsMatchTheSixPassesAndWakeOnAnyWrite)
{
    std::mt19937 g(4242);
    const auto bottom = [&g] { return std::bit_cast<float>(static_cast<std::uint32_t>((g() % 8) | (g() % 2 << 31))); };
    int repeating = 0;
    for (int round = 0; round < 200; ++round) {
        brainpool fast, slow;
        const int n = 2 + static_cast<int>(g() % 6), m = n + static_cast<int>(g() % 8);
        std::vector<neuron> fn, sn;
        std::vector<connection> fc, sc;
        for (int i = 0; i < n; ++i) {
            fn.push_back(neuron::Create(fast, -1.0f, "x"));
            sn.push_back(neuron::Create(slow, -1.0f, "x"));
        }
        for (int k = 0; k < m; ++k) {
            const auto s = g() % n, d = g() % n;
            const float w = std::uniform_real_distribution<float>(-1.0f, 1.0f)(g);
            fc.push_back(connection::Create(fast, fn[s], fn[d], w));
            sc.push_back(connection::Create(slow, sn[s], sn[d], w));
        }
        for (int step = 0; step < 150; ++step) {
            const int i = static_cast<int>(g() % n);
            const std::uint32_t k = g() % static_cast<std::uint32_t>(m);
            switch (step % 50) {  // quiet stretches, then one write of some kind
            case 0: {
                const float e = g() % 3 ? bottom() : std::ldexp(1.0f, -static_cast<int>(g() % 130));
                fn[i].setenergy(e), sn[i].setenergy(e);
                break;
            }
            case 20: {
                const float t = g() % 2 ? -1.0f : 1.0f;
                fn[i].setthreshold(t), sn[i].setthreshold(t);
                break;
            }
            case 30: {
                const float w = std::uniform_real_distribution<float>(-1.0f, 1.0f)(g);
                fc[k].setweight(w), sc[k].setweight(w);
                break;
            }
            case 35: {
                const float e = bottom();
                fc[k].setenergy(e), sc[k].setenergy(e);
                break;
            }
            case 40:  // a pass by hand reads and writes every connection
                connection::doweight(fast), connection::doweight(slow);
                break;
            case 45:  // a new element changes the registries
                neuron::Create(fast, 0.0f, "y"), neuron::Create(slow, 0.0f, "y");
                break;
            default: break;
            }
            // Right after a write, before any step: what is read is what
            // the write left.
            if (step % 50 >= 35)
                for (int c = 0; c < m; ++c)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(fc[c].getenergy()),
                              std::bit_cast<std::uint32_t>(sc[c].getenergy()))
                        << "round " << round << " before step " << step << " connection " << c;
            neuralnet::update(fast);
            sixpasses(slow);
            for (const auto& island : brainpoolaccess::plan(fast).islands)
                repeating += island.now == transferplan::phase::repeating;
            // Read the energies only now and then: in between, a repeating
            // island's connections stay in its history.
            if (step % 7 != 6 && step % 50 < 48) continue;
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fn[j].getenergy()),
                          std::bit_cast<std::uint32_t>(sn[j].getenergy()))
                    << "round " << round << " step " << step << " neuron " << j;
            for (int c = 0; c < m; ++c)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fc[c].getenergy()),
                          std::bit_cast<std::uint32_t>(sc[c].getenergy()))
                    << "round " << round << " step " << step << " connection " << c;
        }
    }
    EXPECT_GT(repeating, 1000) << "brains were hardly ever found repeating";
}

// A dead fish's brain may circle for thousands of steps in a cycle longer
// than a few steps (14 is common). Rings of neurons that pass one energy
// round, all at once in one pool, repeat with the period of their length:
// up to the history's length they are found repeating, their slots wrap
// round the history many times; longer ones are held back and find their
// cycle then. Whatever is read when, and whatever is written into one of
// them, every value is the six passes'.
TEST(Propagation, BrainsCirclingInLongCyclesMatchTheSixPasses)
{
    constexpr int longest = 2 * transferplan::remembered;
    brainpool fast, slow;
    std::vector<std::vector<neuron>> fring(longest + 1), sring(longest + 1);
    std::vector<std::vector<connection>> fcon(longest + 1), scon(longest + 1);
    for (int length = 1; length <= longest; ++length) {
        for (int i = 0; i < length; ++i) {
            fring[length].push_back(neuron::Create(fast, -1.0f, "x"));
            sring[length].push_back(neuron::Create(slow, -1.0f, "x"));
        }
        for (int i = 0; i < length; ++i) {
            // A weight of 1 or -1 keeps the energy whole: some rings flip
            // its sign on the way round, and repeat after twice their length.
            const float w = i == 0 && length % 3 == 0 ? -1.0f : 1.0f;
            const int next = (i + 1) % length;
            fcon[length].push_back(connection::Create(fast, fring[length][i], fring[length][next], w));
            scon[length].push_back(connection::Create(slow, sring[length][i], sring[length][next], w));
        }
        const float e = std::ldexp(static_cast<float>(length), -140);  // subnormal
        fring[length][0].setenergy(e), sring[length][0].setenergy(e);
    }
    std::vector<int> found(longest + 1, 0), searched(longest + 1, 0);
    for (int step = 1; step <= 400; ++step) {
        if (step == 250)  // wakes two rings in their cycle, one of them more than once round the history
            for (int length : {5, 14}) {
                const float e = std::ldexp(1.0f, -130 - length);
                fring[length][2 % length].setenergy(e), sring[length][2 % length].setenergy(e);
            }
        neuralnet::update(fast);
        sixpasses(slow);
        for (int length = 1; length <= longest; ++length) {
            const auto& island =
                brainpoolaccess::plan(fast).islands[brainpoolaccess::plan(fast).neuronisland[fring[length][0].slot()]];
            if (island.now == transferplan::phase::repeating) found[length] = island.period;
            if (island.now == transferplan::phase::heldback && island.cycle != 0)
                searched[length] = static_cast<int>(island.cycle);
        }
        if (step % 13 != 0 && step % 50 != 49) continue;
        for (int length = 1; length <= longest; ++length) {
            for (int i = 0; i < length; ++i) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fring[length][i].getenergy()),
                          std::bit_cast<std::uint32_t>(sring[length][i].getenergy()))
                    << "ring " << length << " step " << step << " neuron " << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fcon[length][i].getenergy()),
                          std::bit_cast<std::uint32_t>(scon[length][i].getenergy()))
                    << "ring " << length << " step " << step << " connection " << i;
            }
        }
    }
    for (int length = 1; length <= longest; ++length) {
        const int cycle = length % 3 == 0 ? 2 * length : length;
        // Cycles too long for the history are found while held back.
        const bool short_ = cycle < static_cast<int>(transferplan::remembered);
        EXPECT_EQ(found[length], short_ ? cycle : 0) << "ring of " << length;
        EXPECT_EQ(searched[length], short_ ? 0 : cycle) << "ring of " << length;
    }
}

// Brains left alone long enough are held back and make up the steps they
// owe only when asked: one by itself when one of its energies is read, all
// together (brains wired alike four at a time, one to a lane) when the plan
// is given up, and on a copy when a save asks for every energy. Brains of
// one wiring, different values, near zero, infinite and NaN among them;
// every way must give the six passes' bits.
TEST(Propagation, HeldBackBrainsMakeUpTheirStepsExactly)
{
    std::mt19937 g(9090);
    const std::vector<float> specials = {0.0f, -0.0f, inf, -inf, nan, 1e-40f, -3e-39f, 1.0f, -1.0f, 0.5f};
    const std::vector<float> thresholds = {-1.0f, -1.0f, 0.0f, -0.0f, 0.25f, 0.5f, 1.0f, -1e-39f};
    const std::vector<float> exact = {1.0f, -1.0f, 0.5f, -0.5f};  // sums that meet a threshold exactly
    int held = 0;
    for (int round = 0; round < 60; ++round) {
        brainpool fast, slow;
        // Every third round, rings longer than the history, whose energies
        // of 1 and 0.5 go round meeting thresholds of 1 and 0.5 exactly.
        const bool ring = round % 3 == 0;
        const int n = ring ? 17 + static_cast<int>(g() % 8) : 3 + static_cast<int>(g() % 6);
        const int m = ring ? n : n + static_cast<int>(g() % 10);
        const int brains = 2 + static_cast<int>(g() % 9);
        std::vector<std::pair<int, int>> wiring;
        for (int k = 0; k < m; ++k)
            wiring.emplace_back(ring ? k : static_cast<int>(g() % n), ring ? (k + 1) % n : static_cast<int>(g() % n));
        std::vector<std::vector<neuron>> fn(brains), sn(brains);
        for (int b = 0; b < brains; ++b) {
            for (int i = 0; i < n; ++i) {
                const float t = ring ? (g() % 2 ? 1.0f : 0.5f) : thresholds[g() % thresholds.size()];
                fn[b].push_back(neuron::Create(fast, t, "x"));
                sn[b].push_back(neuron::Create(slow, t, "x"));
            }
            for (const auto& [src, dest] : wiring) {
                // Mostly near 1 in size, so that energies live long.
                const unsigned kind = g() % 8;
                const float w = ring       ? 1.0f
                                : kind > 2 ? std::uniform_real_distribution<float>(-1.05f, 1.05f)(g)
                                : kind > 0 ? exact[g() % exact.size()]
                                           : pick(g, specials);
                connection::Create(fast, fn[b][src], fn[b][dest], w);
                connection::Create(slow, sn[b][src], sn[b][dest], w);
            }
            for (int i = 0; i < n; ++i) {
                const float e = ring ? (g() % 2 ? 1.0f : 0.5f) : pick(g, specials);
                fn[b][i].setenergy(e), sn[b][i].setenergy(e);
            }
        }
        const auto same = [&](int b, int step, const char* when) {
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fn[b][i].getenergy()),
                          std::bit_cast<std::uint32_t>(sn[b][i].getenergy()))
                    << when << ": round " << round << " step " << step << " brain " << b << " neuron " << i;
        };
        for (int step = 0; step < 400; ++step) {
            const int b = static_cast<int>(g() % brains);
            switch (g() % 64) {
            case 0: {  // a write wakes one brain
                const int i = static_cast<int>(g() % n);
                const float e = pick(g, specials);
                fn[b][i].setenergy(e), sn[b][i].setenergy(e);
                break;
            }
            case 1:  // a read brings one brain up to date
                same(b, step, "read");
                break;
            case 2:  // a new element gives up the plan: every brain settles
                neuron::Create(fast, 0.0f, "y"), neuron::Create(slow, 0.0f, "y");
                break;
            case 3: {  // a save's copy, while brains stay held back
                std::vector<float> energy, cenergy;
                brainpoolaccess::plan(fast).currentenergies(fast, energy, cenergy);
                for (std::uint32_t c : fast.allconnections())
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(cenergy[c]),
                              std::bit_cast<std::uint32_t>(connection(&slow, c).getenergy()))
                        << "save: round " << round << " step " << step << " connection " << c;
                for (std::uint32_t i : fast.allneurons())
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(energy[i]),
                              std::bit_cast<std::uint32_t>(brainpoolaccess::neurons(slow).energy[i]))
                        << "save: round " << round << " step " << step << " neuron " << i;
                break;
            }
            default: break;
            }
            if (HasFatalFailure()) return;
            neuralnet::update(fast);
            sixpasses(slow);
            for (const auto& island : brainpoolaccess::plan(fast).islands)
                held += island.now == transferplan::phase::heldback;
        }
        neuron::Create(fast, 0.0f, "y"), neuron::Create(slow, 0.0f, "y");
        for (std::uint32_t c : fast.allconnections())
            ASSERT_EQ(std::bit_cast<std::uint32_t>(connection(&fast, c).getenergy()),
                      std::bit_cast<std::uint32_t>(connection(&slow, c).getenergy()))
                << "round " << round << " connection " << c;
        for (int b = 0; b < brains; ++b) same(b, 400, "at the end");
    }
    EXPECT_GT(held, 20000) << "brains were hardly ever held back";
}

TEST(Propagation, RestingBrainsWakeExactly)
{
    const std::vector<float> specials = {nan, inf, -0.0f, 0.0f, 1e-40f};
    std::mt19937 g(777);
    for (int round = 0; round < 100; ++round) {
        brainpool fast, slow;
        std::vector<neuron> fn, sn;
        std::vector<connection> fc, sc;
        const auto addneuron = [&](float t) {
            fn.push_back(neuron::Create(fast, t, "x"));
            sn.push_back(neuron::Create(slow, t, "x"));
        };
        const auto addconnection = [&](std::size_t s, std::size_t d, float w) {
            fc.push_back(connection::Create(fast, fn[s], fn[d], w));
            sc.push_back(connection::Create(slow, sn[s], sn[d], w));
        };
        // Several small islands, as brains are.
        for (int island = 0; island < 4; ++island) {
            const std::size_t base = fn.size();
            for (int i = 0; i < 4; ++i) addneuron(std::uniform_real_distribution<float>(-1.0f, 1.0f)(g));
            for (int k = 0; k < 6; ++k) addconnection(base + g() % 4, base + g() % 4, pick(g, specials));
        }
        const auto compare = [&](int step) {
            for (std::size_t i = 0; i < fn.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fn[i].getenergy()),
                          std::bit_cast<std::uint32_t>(sn[i].getenergy()))
                    << "round " << round << " step " << step << " neuron " << i;
            for (std::size_t k = 0; k < fc.size(); ++k)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(fc[k].getenergy()),
                          std::bit_cast<std::uint32_t>(sc[k].getenergy()))
                    << "round " << round << " step " << step << " connection " << k;
        };
        for (int step = 0; step < 120; ++step) {
            const int event = step % 20 == 0 ? static_cast<int>(g() % 8) : -1;
            const std::size_t i = g() % fn.size(), k = g() % fc.size();
            const float v = pick(g, specials);
            switch (event) {
            case 0: fn[i].setenergy(v), sn[i].setenergy(v); break;
            case 1: fc[k].setweight(v), sc[k].setweight(v); break;
            case 2: fc[k].setenergy(v), sc[k].setenergy(v); break;
            case 3: fn[i].setthreshold(v), sn[i].setthreshold(v); break;
            case 4: addneuron(-0.5f), fn.back().setenergy(v), sn.back().setenergy(v); break;
            case 5: addconnection(i, g() % fn.size(), v); break;
            case 6: fc[k].setdestination(fn[i]), sc[k].setdestination(sn[i]); break;
            case 7: connection::clearenergy(fast), connection::clearenergy(slow); break;
            default: break;
            }
            if (step == 0)
                for (std::size_t j = 0; j < fn.size(); ++j) fn[j].setenergy(1.0f), sn[j].setenergy(1.0f);
            neuralnet::update(fast);
            sixpasses(slow);
            compare(step);
        }
    }
}

struct smallnet : ::testing::Test {
    brainpool pool;
    neuralnet net = neuralnet::Create(pool);
    neuron heart = neuron::Create(pool, 0.0f, "heart");
    neuron left = neuron::Create(pool, -1.0f, "left");
    neuron left2 = neuron::Create(pool, 0.5f, "left");
    void SetUp() override
    {
        net.addneuron(heart);
        net.addneuron(left);
        net.addneuron(left2);
        net.addconnection(connection::Create(pool, heart, left, 0.5f));
        net.addconnection(connection::Create(pool, left, left2, 0.8f));
    }
};

TEST_F(smallnet, FindneuronIsExactCaseSensitiveAndTakesTheFirst)
{
    EXPECT_EQ(net.findneuron("heart"), heart);
    EXPECT_EQ(net.findneuron("left"), left);
    EXPECT_FALSE(net.findneuron("Heart"));
    EXPECT_FALSE(net.findneuron("hear"));
    EXPECT_FALSE(net.findneuron("hearts"));
    EXPECT_FALSE(net.findneuron(""));
    const neuralnet empty = neuralnet::Create(pool);
    EXPECT_FALSE(empty.findneuron("heart"));
    EXPECT_EQ(empty.getlistposition(heart), 0);
}

TEST_F(smallnet, FindneuronFollowsRemovals)
{
    net.removeneuron(left);
    EXPECT_EQ(net.findneuron("left"), left2);
    net.removeneuron(left2);
    EXPECT_FALSE(net.findneuron("left"));
    net.removeneuron(left2);  // absent: nothing happens
    EXPECT_EQ(net.neuroncount(), 1u);
}

TEST_F(smallnet, GetlistpositionCountsFromOneByIdentity)
{
    EXPECT_EQ(net.getlistposition(heart), 1);
    EXPECT_EQ(net.getlistposition(left2), 3);
    brainpool other;
    const neuron twin = neuron::Create(pool, 0.0f, "heart");  // same name, another neuron
    EXPECT_EQ(net.getlistposition(twin), 0);
    EXPECT_EQ(net.getlistposition(neuron::Create(other, 0.0f, "heart")), 0);
}

TEST_F(smallnet, CopyIsDeepWiredByPositionAndRegisteredInListOrder)
{
    heart.setenergy(0.7f);
    const std::size_t neuronsbefore = pool.allneurons().size(), connectionsbefore = pool.allconnections().size();
    const neuralnet copy = neuralnet::copy(net);

    EXPECT_EQ(pool.allnets().back(), copy.slot());
    ASSERT_EQ(copy.neuroncount(), 3u);
    ASSERT_EQ(copy.connectioncount(), 2u);
    for (std::size_t i = 0; i < 3; ++i) {
        const neuron o = net.neuronat(i), c = copy.neuronat(i);
        EXPECT_NE(o, c);
        EXPECT_EQ(c.getname(), o.getname());
        EXPECT_EQ(c.getthreshold(), o.getthreshold());
        EXPECT_EQ(c.getenergy(), 0.0f);
        EXPECT_EQ(pool.allneurons()[neuronsbefore + i], c.slot());
    }
    for (std::size_t k = 0; k < 2; ++k) {
        const connection o = net.connectionat(k), c = copy.connectionat(k);
        EXPECT_EQ(copy.getlistposition(c.getsource()), net.getlistposition(o.getsource()));
        EXPECT_EQ(copy.getlistposition(c.getdestination()), net.getlistposition(o.getdestination()));
        EXPECT_EQ(c.getweight(), o.getweight());
        EXPECT_EQ(pool.allconnections()[connectionsbefore + k], c.slot());
    }
    // The second connection joins the two "left" neurons: by position, not name.
    EXPECT_EQ(copy.connectionat(1).getdestination(), copy.neuronat(2));
    EXPECT_EQ(heart.getenergy(), 0.7f);

    copy.neuronat(0).setthreshold(0.9f);
    copy.connectionat(0).setweight(-0.9f);
    EXPECT_EQ(heart.getthreshold(), 0.0f);
    EXPECT_EQ(net.connectionat(0).getweight(), 0.5f);
}

TEST_F(smallnet, RemoveTakesOutOfTheRegistryOnly)
{
    heart.remove();
    EXPECT_EQ(std::count(pool.allneurons().begin(), pool.allneurons().end(), heart.slot()), 0);
    EXPECT_EQ(net.findneuron("heart"), heart);
    EXPECT_EQ(net.connectionat(0).getsource(), heart);
    // No longer thresholded or decayed, but still read by its connection.
    heart.setenergy(0.3f);
    left2.setthreshold(0.0f);
    neuralnet::update(pool);
    EXPECT_EQ(heart.getenergy(), 0.3f);
    EXPECT_EQ(left.getenergy(), 0.15f);
    heart.remove();  // not there any more: nothing happens

    const connection c = net.connectionat(1);
    c.remove();
    left.setenergy(1.0f);
    neuralnet::update(pool);
    EXPECT_EQ(left2.getenergy(), 0.0f);
    EXPECT_EQ(net.connectioncount(), 2u);

    net.remove();
    EXPECT_TRUE(pool.allnets().empty());
    EXPECT_EQ(net.neuroncount(), 3u);
}

TEST_F(smallnet, PrintoutLines)
{
    heart.setenergy(1.0f);
    testing::recordingplatform out;
    neuralnet::printnnet(net, out);
    const std::vector<std::string> want = {
        "neuron: heart Energy: 1.00000000 Threshold: 0.00000000",
        "neuron: left Energy: 0.00000000 Threshold: -1.00000000",
        "neuron: left Energy: 0.00000000 Threshold: 0.500000000",
        "connection from heart to left  Weight: 0.500000000",
        "connection from left to left  Weight: 0.800000012",
    };
    EXPECT_EQ(out.lines, want);
    testing::recordingplatform none;
    neuralnet::printnnet(neuralnet::Create(pool), none);
    EXPECT_TRUE(none.lines.empty());
}

TEST_F(smallnet, WithdrawLeavesOnlyOtherBrainsAndReusesTheStorage)
{
    const neuralnet other = neuralnet::copy(net);
    net.withdraw();
    EXPECT_EQ(pool.allnets(), std::vector<std::uint32_t>{other.slot()});
    ASSERT_EQ(pool.allneurons().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pool.allneurons()[i], other.neuronat(i).slot());
    ASSERT_EQ(pool.allconnections().size(), 2u);

    // Copy and withdraw many times: storage does not grow.
    const std::size_t slots = brainpoolaccess::neurons(pool).energy.size(),
                      links = brainpoolaccess::connections(pool).energy.size();
    neuralnet current = other;
    for (int i = 0; i < 1000; ++i) {
        const neuralnet next = neuralnet::copy(current);
        current.withdraw();
        current = next;
    }
    EXPECT_LE(brainpoolaccess::neurons(pool).energy.size(), slots + 3);
    EXPECT_LE(brainpoolaccess::connections(pool).energy.size(), links + 2);
    EXPECT_LE(brainpoolaccess::netslots(pool), 3u);
    EXPECT_EQ(current.findneuron("left").getthreshold(), -1.0f);
    EXPECT_EQ(current.connectionat(1).getweight(), 0.8f);
}

// A handle kept past its brain's withdrawal would read or write whatever
// brain reuses the slot; checked builds stop there instead.
TEST_F(smallnet, AStaleHandleStopsCheckedBuildsAndAFreshOneWorks)
{
    if (!NEUROTANK_CHECK_HANDLES) GTEST_SKIP() << "handles are checked in debug and sanitizer builds";
    const neuron oldneuron = left;
    const connection oldlink = net.connectionat(0);
    const neuralnet oldnet = net;
    net.withdraw();
    const neuralnet reused = neuralnet::copy(neuralnet::Create(pool));
    const neuron tenant = neuron::Create(pool, 0.25f, "heart");
    const neuron other = neuron::Create(pool, 0.25f, "left");
    connection::Create(pool, tenant, other, 1.0f);
    ASSERT_TRUE(tenant.slot() == oldneuron.slot() || other.slot() == oldneuron.slot());
    EXPECT_DEATH(oldneuron.getenergy(), "neuron handle to slot [0-9]+ outlived its brain");
    EXPECT_DEATH(oldneuron.setthreshold(1.0f), "outlived its brain");
    EXPECT_DEATH(oldlink.getweight(), "connection handle to slot [0-9]+ outlived its brain");
    EXPECT_DEATH(oldnet.neuroncount(), "network handle to slot [0-9]+ outlived its brain");
    EXPECT_EQ(neuron(&pool, oldneuron.slot()).getthreshold(), 0.25f);
    EXPECT_EQ(reused.neuroncount(), 0u);
}

TEST(Network, WithdrawOfABrainWithADetachedNeuronRestoresTheFastStep)
{
    brainpool pool;
    const neuralnet net = neuralnet::Create(pool);
    const neuron a = neuron::Create(pool, 0.0f, "a");
    net.addneuron(a);
    a.remove();
    EXPECT_EQ(brainpoolaccess::detached(pool), 1u);
    net.withdraw();
    EXPECT_EQ(brainpoolaccess::detached(pool), 0u);
    EXPECT_TRUE(pool.allneurons().empty());
}

}  // namespace
}  // namespace neurotank
