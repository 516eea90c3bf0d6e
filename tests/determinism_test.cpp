// Runs replay bit for bit from a seed.

#include "tank/frame.h"
#include "pool_access.h"
#include "plain_reference.h"
#include "recording_platform.h"
#include "sanitized.h"

#include <gtest/gtest.h>

#include <limits>

namespace neurotank {
namespace {

std::vector<std::string> simulate(std::uint32_t seed, int generations, std::int64_t maxframes)
{
    world w(seed);
    testing::recordingplatform p;
    p.record = false;
    w.drawing = 0;
    populate(w);
    runfor(w, p, p, generations, maxframes);
    return p.lines;
}

// Seed 1, the first three generations. Any change to a rounding, a draw or
// an order shows here. The lines were taken from the plain rendering of the
// rules (tests/plain_reference.cpp), which the test asks again: a change to
// both sides at once shows here too.
TEST(Determinism, SeedOnePinned)
{
    const std::vector<std::string> want = {
        "0  length: 3102", "bad 1001",        "good 1002", "good 1003",       "bad 349",   "good 1701", "good 1702",
        "good 1703",       "good 1004",       "good 1005", "bad 311",         "good 3101", "bad 897",   "bad 333",
        "good 1006",       "good 1007",       "bad 95",    "bad 81",          "bad 20",    "bad 37",    "good 2401",
        "bad 856",         "1  length: 3102", "good 2401", "bad 1001",        "bad 1002",  "bad 1003",  "bad 1004",
        "good 1701",       "bad 1005",        "bad 1006",  "bad 1007",        "bad 1008",  "bad 1009",  "bad 1010",
        "good 1011",       "good 1012",       "good 1013", "good 1014",       "bad 199",   "good 1015", "good 1702",
        "good 1016",       "good 3101",       "good 1017", "2  length: 3802", "good 2401", "good 1701", "bad 1001",
        "bad 1002",        "good 1702",       "bad 1003",  "bad 1004",        "good 1703", "bad 1005",  "good 1704",
        "good 1705",       "good 3801",       "bad 1006",  "bad 1007",        "good 1706", "good 1707", "bad 286",
        "bad 730",         "bad 229",         "good 1708", "good 1008",       "bad 371",
    };
    EXPECT_EQ(simulate(1, 3, std::numeric_limits<std::int64_t>::max()), want);
    EXPECT_EQ(plainreference::run(1, 3, std::numeric_limits<std::int64_t>::max()).lines, want);
}

// The state's digest, as the plain rendering writes its own.
std::string digestof(const world& w)
{
    plainreference::fingerprint fish, pellets, brains;
    for (const auto& f : w.allfish) {
        for (float v : {f->x, f->y, f->angle, f->anglespd, f->hunger}) fish.add(v);
        for (std::int64_t v : {std::int64_t{f->heartcount}, std::int64_t{f->hearton}, std::int64_t{f->alive}, f->life,
                               std::int64_t{f->gen}})
            fish.add(v);
    }
    for (const food& p : w.allfood) pellets.add(p.x), pellets.add(p.y);
    // Brains left alone keep some energies aside: read them as a save does.
    const brainpool& pool = w.brains;
    std::vector<float> energy, cenergy;
    brainpoolaccess::plan(pool).currentenergies(pool, energy, cenergy);
    for (std::uint32_t n : pool.allneurons())
        brains.add(energy[n]), brains.add(brainpoolaccess::neurons(pool).threshold[n]);
    for (std::uint32_t c : pool.allconnections())
        brains.add(brainpoolaccess::connections(pool).weight[c]), brains.add(cenergy[c]);
    randomsource ahead = w.rng;
    const float a = ahead.between(0, 1), b = ahead.between(0, 1);
    return plainreference::digest(w.generation, w.simstep, fish, pellets, brains, a, b);
}

// Runs the simulation as long as the plain rendering ran, and holds its
// lines and its state, at each generation's end and once its turnover is
// done, to the plain rendering's.
void holdtoplain(std::uint32_t seed, const tanksettings& s, const plainreference::result& plain,
                 const std::string& name)
{
    world w(seed, s);
    testing::recordingplatform p;
    p.record = false;
    std::vector<std::string> digests;
    w.drawing = 0;
    populate(w);
    for (std::int64_t k = 0; k < plain.frames; ++k) {
        const auto generation = w.generation;
        frame(w, p);
        drain(w, p);
        if (w.generation != generation) digests.push_back(digestof(w));
        // Every fish dead: the generation's end, as the next frame judges it.
        if (std::none_of(w.allfish.begin(), w.allfish.end(), [](const auto& f) { return f->alive; }))
            digests.push_back(digestof(w));
    }
    digests.push_back(digestof(w));
    EXPECT_EQ(p.lines, plain.lines) << name;
    ASSERT_EQ(digests.size(), plain.digests.size()) << name;
    for (std::size_t i = 0; i < plain.digests.size(); ++i)
        ASSERT_EQ(digests[i], plain.digests[i]) << name << ", digest " << i;
}

// The same rules written the plain way give the same lines and, at every
// generation's end and once its turnover is done, the same state: every fish, every pellet, every brain
// element and the random source's place. Seeds 7, 45 and 1234 bring brains
// that repeat themselves, are held back, and die away slowly.
struct plainrules : ::testing::TestWithParam<std::pair<std::uint32_t, std::int64_t>> {};

TEST_P(plainrules, GiveTheSameLinesAndTheSameState)
{
    const auto [seed, frames] = GetParam();
    const auto plain = plainreference::run(seed, 1000, frames);
    // Enough of the run to mean something: three generations at least.
    ASSERT_GE(plain.digests.size(), 6u) << "seed " << seed;
    ASSERT_GE(plain.lines.size(), 3u * 22u) << "seed " << seed;

    holdtoplain(seed, {}, plain, "seed " + std::to_string(seed));
}

// Settings far from the defaults: both renderings follow them, step for
// step and state for state.
TEST(Determinism, SettingsFarFromTheDefaultsMatchThePlainRules)
{
    struct row {
        const char* name;
        tanksettings fast;
        std::uint32_t seed;
        std::int64_t frames;
    };
    tanksettings three, crowded, wide, everychange, allsurvive, lean, packed, big;
    three.fish = 3, three.survivors = 2;
    crowded.pellets = 300;
    wide.width = 2000, wide.height = 150;
    everychange.mutation = 1;
    allsurvive.survivors = allsurvive.fish;
    lean.hungerrate = 0.0037f, lean.pelletvalue = 1.9f, lean.mutation = 7, lean.fish = 40, lean.survivors = 5;
    // The pellets' grid: one crowded with pellets, the fish forever
    // eating; and a large tank of many fish (its state held at the end).
    packed.width = 100, packed.height = 100, packed.pellets = 2000;
    big.fish = 1000, big.survivors = 500, big.pellets = 3000, big.width = 6000, big.height = 4500;
    for (const row& r :
         {row{"3 fish", three, 5, 60000}, row{"300 pellets", crowded, 6, 60000}, row{"2000 x 150", wide, 7, 80000},
          row{"mutation 1", everychange, 8, 60000}, row{"survivors = fish", allsurvive, 9, 60000},
          row{"lean", lean, 10, 60000}, row{"2000 pellets in 100 x 100", packed, 11, 2000},
          row{"1000 fish, 3000 pellets", big, 12, 120}}) {
        const tanksettings& t = r.fast;
        const plainreference::tanksize plainset{t.fish,  t.pellets, t.survivors,  t.mutation,
                                                t.width, t.height,  t.hungerrate, t.pelletvalue};
        // A quarter of the frames under the sanitizers: every setting's
        // paths are taken in the first generations.
        const auto plain = plainreference::run(r.seed, 1000, r.frames / testrun::shorter, plainset);
        if (r.frames >= 60000)
            ASSERT_GE(plain.digests.size(), 4u / testrun::shorter)
                << r.name << ": too few generations to mean something";
        holdtoplain(r.seed, t, plain, r.name);
    }
}

// At the default settings the tank is the rules' own: the fixed numbers of
// the plain rendering.
TEST(Determinism, DefaultSettingsAreTheRulesNumbers)
{
    const tanksettings d;
    const plainreference::tanksize p;
    EXPECT_EQ(d.fish, 21);
    EXPECT_EQ(d.pellets, 21);
    EXPECT_EQ(d.survivors, 11);
    EXPECT_EQ(d.mutation, 50);
    EXPECT_EQ(d.width, 800);
    EXPECT_EQ(d.height, 600);
    EXPECT_EQ(d.hungerrate, 0.001f);
    EXPECT_EQ(d.pelletvalue, 0.7f);
    EXPECT_EQ(plainreference::run(1, 3, 1000000, p).lines, plainreference::run(1, 3, 1000000).lines);
}

INSTANTIATE_TEST_SUITE_P(Determinism, plainrules,
                         ::testing::Values(std::pair{2u, 100000}, std::pair{42u, 100000}, std::pair{1000u, 100000},
                                           std::pair{4294967295u, 100000}, std::pair{7u, 150000},
                                           std::pair{45u, 300000}, std::pair{1234u, 300000}),
                         [](const auto& info) { return "seed" + std::to_string(info.param.first); });

}  // namespace
}  // namespace neurotank
