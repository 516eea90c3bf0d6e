// Fish: the brain template and its mutation, and one step of a fish's life.

#include "tank/frame.h"
#include "tank/world.h"
#include "recording_platform.h"
#include "tank/braintemplate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <cstdio>
#include <numbers>
#include <utility>
#include <vector>

namespace neurotank {
namespace {

using pair = std::pair<std::string, std::string>;

// These names are in the network's own list order, which differs from the order of creation: the
// registry has c1 sixth, while here it comes last. Tests that use an index rely on this list, so
// neuron 1 is hunger and neuron 2 is n1.
const std::vector<std::string> listnames = {"heart", "hunger", "n1",      "n2",      "n3",
                                            "left",  "right",  "foodlft", "foodrgt", "c1"};
// Source first, destination second, 23 pairs in the network's connection order. The order matters
// as much as the content, because the tests below match weights and scripted draws to connections
// by position; connection 0 is heart to n1.
const std::vector<pair> wiring = {
    {"heart", "n1"},   {"heart", "n2"},   {"heart", "n3"},   {"hunger", "n1"},  {"hunger", "n2"}, {"hunger", "n3"},
    {"n1", "n2"},      {"n2", "n1"},      {"n2", "n3"},      {"n3", "n2"},      {"n1", "n3"},     {"n3", "n1"},
    {"foodlft", "n1"}, {"foodlft", "n2"}, {"foodrgt", "n3"}, {"foodrgt", "n1"}, {"n1", "left"},   {"n2", "left"},
    {"n3", "right"},   {"n1", "right"},   {"n1", "c1"},      {"n2", "c1"},      {"n3", "c1"},
};

std::vector<std::string> namesof(neuralnet net)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < net.neuroncount(); ++i) out.push_back(net.neuronat(i).getname());
    return out;
}

std::vector<pair> wiringof(neuralnet net)
{
    std::vector<pair> out;
    for (std::size_t k = 0; k < net.connectioncount(); ++k)
        out.emplace_back(net.connectionat(k).getsource().getname(), net.connectionat(k).getdestination().getname());
    return out;
}

TEST(Template, NamesThresholdsWiringAndOrders)
{
    world w{3};
    const neuralnet net = Fish::MakeBrain(w);
    EXPECT_EQ(namesof(net), listnames);
    EXPECT_EQ(wiringof(net), wiring);
    for (std::size_t i = 0; i < net.neuroncount(); ++i) {
        const neuron n = net.neuronat(i);
        EXPECT_EQ(n.getenergy(), 0.0f);
        if (n.getname() == "heart")
            EXPECT_EQ(n.getthreshold(), 0.0f);
        else if (n.getname().starts_with("n") || n.getname() == "c1") {
            // The range is half open, as the draws are: -1 can occur, 1 cannot. The first letter
            // is enough to pick n1, n2 and n3, since no other name in the list begins with n.
            EXPECT_GE(n.getthreshold(), -1.0f);
            EXPECT_LT(n.getthreshold(), 1.0f);
        } else
            EXPECT_EQ(n.getthreshold(), -1.0f) << n.getname();
    }
    for (std::size_t k = 0; k < net.connectioncount(); ++k) {
        EXPECT_GE(net.connectionat(k).getweight(), -1.0f);
        EXPECT_LT(net.connectionat(k).getweight(), 1.0f);
        EXPECT_EQ(net.connectionat(k).getenergy(), 0.0f);
    }
    // The registry has them in creation order: c1 sixth.
    ASSERT_EQ(w.brains.allneurons().size(), 10u);
    EXPECT_EQ(neuron(&w.brains, w.brains.allneurons()[5]).getname(), "c1");
    EXPECT_EQ(neuron(&w.brains, w.brains.allneurons()[6]).getname(), "left");
    for (const std::string& name : listnames) EXPECT_TRUE(net.findneuron(name)) << name;
    EXPECT_FALSE(net.findneuron("c2"));
}

TEST(Template, TwentySevenDrawsThresholdsFirstInCreationOrder)
{
    world w{11};
    // Started from the same seed as the world, this source gives the same sequence as long as it
    // is asked for the same ranges in the same order. A draw added to MakeBrain, or two swapped,
    // puts the two out of step.
    randomsource mirror{11};
    const neuralnet net = Fish::MakeBrain(w);
    for (const char* name : {"n1", "n2", "n3", "c1"})
        EXPECT_EQ(net.findneuron(name).getthreshold(), mirror.between(-1, 1));
    // 4 thresholds and then 23 weights make the 27 draws. The weights are drawn in connection
    // order.
    for (std::size_t k = 0; k < 23; ++k) EXPECT_EQ(net.connectionat(k).getweight(), mirror.between(-1, 1));
    // One more draw on each side shows that MakeBrain took no draws beyond those replayed here.
    EXPECT_EQ(w.rng.between(0, 1), mirror.between(0, 1));
}

TEST(Mutation, OnlyADrawOfExactlyTwentyChangesAndCostsASecondDraw)
{
    world w{5};
    const auto f = Fish::Create(w, 0, 0, 0, Fish::MakeBrain(w));
    std::vector<float> before;
    for (std::size_t i = 0; i < 10; ++i) before.push_back(f->brain.neuronat(i).getthreshold());
    const float weight0 = f->brain.connectionat(0).getweight();

    // The queue stands in for the generator's next outputs, so its order must follow makemistake
    // exactly: the neurons in list order, then the connections, with a second entry straight after
    // each draw of 20 to supply the new value.
    std::vector<std::uint32_t> script = {
        randomsource::outputfor(50, 0, 19.0),  // heart: unchanged
        randomsource::outputfor(50, 0, 20.0),  // hunger: changes...
        randomsource::outputfor(-1, 1, 0.5),   // ...to 0.5
        randomsource::outputfor(50, 0, 21.0),  // n1: unchanged
    };
    // Seven entries for neurons 3 to 9; with the three scripted above, all ten have their draw.
    for (int i = 3; i < 10; ++i) script.push_back(0);        // the other neurons: 0
    script.push_back(randomsource::outputfor(50, 0, 20.0));  // connection 1 changes
    script.push_back(randomsource::outputfor(-1, 1, -0.25));
    // 22 entries, for the connections after the first.
    for (int k = 1; k < 23; ++k) script.push_back(0);
    script.push_back(randomsource::outputfor(0, 1, 0.75));  // the first draw after the mutation
    w.rng.queue(script);
    f->makemistake(w);

    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(f->brain.neuronat(i).getthreshold(), i == 1 ? 0.5f : before[i]) << i;
    EXPECT_EQ(f->brain.connectionat(0).getweight(), -0.25f);
    // Guards the check above it: had the weight been -0.25 from the start, that check would pass
    // without any mutation.
    EXPECT_NE(weight0, -0.25f);
    EXPECT_EQ(w.rng.between(0, 1), 0.75f);  // exactly 33 + 2 draws were taken
}

TEST(Mutation, ChangesAboutOneInFiftyAndKeepsTheShapeForever)
{
    world w{9};
    auto f = Fish::Create(w, 0, 0, 0, Fish::MakeBrain(w));
    long changed = 0, elements = 0;
    // Each child becomes the next parent, so changes pile up over 3000 generations. That gives
    // 99,000 elements, of which about 1980 should change at one in fifty; the tolerance below
    // admits roughly 1683 to 2277.
    for (int round = 0; round < 3000; ++round) {
        const neuralnet child = neuralnet::copy(f->brain);
        auto next = Fish::Create(w, 0, 0, 0, child);
        next->makemistake(w);
        // The child handle was passed to Create and still reaches the neurons that makemistake
        // changed, so reading it here shows the mutated values beside the parent's.
        for (std::size_t i = 0; i < 10; ++i)
            changed += child.neuronat(i).getthreshold() != f->brain.neuronat(i).getthreshold();
        for (std::size_t k = 0; k < 23; ++k)
            changed += child.connectionat(k).getweight() != f->brain.connectionat(k).getweight();
        elements += 33;
        // The parent's brain may go only now, after the comparisons above have read it.
        f->brain.withdraw();
        f->remove(w);
        f = next;
    }
    EXPECT_EQ(namesof(f->brain), listnames);
    EXPECT_EQ(wiringof(f->brain), wiring);
    const double rate = static_cast<double>(changed) / static_cast<double>(elements);
    EXPECT_NEAR(rate, 0.02, 0.003);
}

// A fish alone in an empty tank; its brain is never propagated, so its
// motor neurons hold what the test writes.
struct onefish : ::testing::Test {
    world w{1};
    testing::recordingplatform p;
    std::shared_ptr<Fish> f;
    void SetUp() override
    {
        w.drawing = 0;
        f = Fish::Create(w, 400, 300, 0, Fish::MakeBrain(w));
    }
    void step()
    {
        // The step number goes up before the update, and the tests that build their own world do
        // the same by hand.
        ++w.simstep;
        Fish::update(w, p);
    }
};

std::string fixed7(float v)
{
    char buf[32];
    // Seven decimals come close to the spacing of floats near 1 (about 0.00000012 just above it,
    // half that below), so the text shows even a tiny drift in the sum.
    std::snprintf(buf, sizeof buf, "%.7f", static_cast<double>(v));
    return buf;
}

// A float h such that h + 0.001f is exactly `target`.
float justbelow(float target)
{
    // The subtraction rounds, so adding 0.001f back may miss the target by a float step or so. The
    // loop then moves h one float at a time towards the value that lands on it, for at most 100
    // steps.
    float h = target - 0.001f;
    for (int i = 0; i < 100 && h + 0.001f != target; ++i) h = std::nextafter(h, h + 0.001f < target ? 10.0f : -10.0f);
    return h;
}

// The hungers are a thousand (and a thousand and one) float additions of
// 0.001f to zero, as a plain float loop gives them.
TEST_F(onefish, StarvesInItsThousandAndFirstUpdate)
{
    for (int i = 0; i < 1000; ++i) step();
    EXPECT_EQ(fixed7(f->hunger), "0.9999907");
    EXPECT_EQ(f->alive, 1);
    step();
    EXPECT_EQ(fixed7(f->hunger), "1.0009907");
    EXPECT_EQ(f->alive, 0);
    EXPECT_EQ(f->life, 1001);
    EXPECT_EQ(w.alivecount, 1);  // the fish that dies is counted in its pass
    step();
    EXPECT_EQ(w.alivecount, 0);
    EXPECT_EQ(fixed7(f->hunger), "1.0009907");  // dead fish are left alone
}

TEST_F(onefish, EatingTooMuchKillsAndTheLimitItselfDoesNot)
{
    struct row {
        float hunger;
        bool pellet;
        bool dies;
    };
    // Each hunger first rises by 0.001. With the pellet, -0.5 becomes 0.501 below zero less 0.7,
    // about -1.199, which is past -1 and kills. The two middle rows land on exactly 1 and -1 and
    // live; the last ends about a millionth above 1 and dies.
    for (const row& r : {row{-0.5f, true, true}, row{justbelow(1.0f), false, false},
                         row{justbelow(-1.0f), false, false}, row{justbelow(1.0f) + 1e-6f, false, true}}) {
        world t{1};
        const auto g = Fish::Create(t, 400, 300, 0, Fish::MakeBrain(t));
        if (r.pellet) food::Create(t, 400, 300);
        g->hunger = r.hunger;
        ++t.simstep;
        Fish::update(t, p);
        EXPECT_EQ(g->alive, r.dies ? 0 : 1) << r.hunger;
        if (r.pellet) EXPECT_EQ(g->hunger, (-0.5f + 0.001f) - 0.7f);
    }
}

TEST_F(onefish, OnlyTheFirstOfTwoStarvingFishDiesInAPass)
{
    // Created after the fixture's fish, so its turn in the pass comes later. Both go from 1.0 to
    // 1.001 in the first step, yet a pass takes only one of them.
    const auto second = Fish::Create(w, 100, 100, 0, Fish::MakeBrain(w));
    f->hunger = 1.0f;
    second->hunger = 1.0f;
    step();
    EXPECT_EQ(f->alive, 0);
    EXPECT_EQ(second->alive, 1);
    EXPECT_EQ(w.alivecount, 2);
    step();
    EXPECT_EQ(second->alive, 0);
    // A life of 2 shows that the first pass did update this fish, although it spared it.
    EXPECT_EQ(second->life, 2);
}

float cosdeg(float d)
{
    // Worked in double and rounded to float once, because the results are compared for exact
    // equality with the fish's position.
    return static_cast<float>(std::cos(double{d} * (std::numbers::pi / 180.0)));
}
float sindeg(float d)
{
    return static_cast<float>(std::sin(double{d} * (std::numbers::pi / 180.0)));
}

TEST_F(onefish, MotorsTurnAndDrive)
{
    struct row {
        float l, r, anglespd0;
        float anglespd, speed;
    };
    // The rows fit a turn of (old turn + (right - left) * 5) * 0.9 held within 4 either way, and a
    // speed of (left + right) * 7 held within 5. With left at 0.25 that is -1.25 * 0.9 = -1.125
    // and 0.25 * 7 = 1.75.
    const std::vector<row> rows = {
        {1, 0, 0, -4, 5},  // -4.5 limited, 7 limited
        {0, 1, 0, 4, 5},        {0.25f, 0, 0, (0.0f - 1.25f) * 0.9f, 1.75f},
        {0, 0, 2, 2 * 0.9f, 0},  // turning ever more slowly on the spot
        {-1, -1, 0, 0, -5},      // backwards
    };
    for (const row& r : rows) {
        world t{1};
        const auto g = Fish::Create(t, 400, 300, 10, Fish::MakeBrain(t));
        g->anglespd = r.anglespd0;
        g->brain.findneuron("left").setenergy(r.l);
        g->brain.findneuron("right").setenergy(r.r);
        ++t.simstep;
        Fish::update(t, p);
        EXPECT_EQ(g->anglespd, r.anglespd) << r.l << " " << r.r;
        EXPECT_EQ(g->angle, 10.0f + r.anglespd);
        // The heading used is the one after the turn: the fish turns first and then moves along
        // its new angle.
        EXPECT_EQ(g->x, 400.0f + cosdeg(g->angle) * r.speed);
        EXPECT_EQ(g->y, 300.0f + sindeg(g->angle) * r.speed);
    }
}

TEST_F(onefish, WrapsAtTheEdges)
{
    struct row {
        float x, y, wantx, wanty;
    };
    // The limits are -20 and 820 across, -20 and 620 down, and a fish exactly on one stays there.
    // Only beyond it does the fish jump to the opposite limit, as from -20.5 to 820. The motors
    // are at zero, so nothing but the wrap moves it.
    for (const row& r :
         {row{-20.5f, 300, 820, 300}, row{-20, 300, -20, 300}, row{820.5f, 300, -20, 300}, row{820, 300, 820, 300},
          row{400, -20.5f, 400, 620}, row{400, -20, 400, -20}, row{400, 620.5f, 400, -20}, row{400, 620, 400, 620}}) {
        f->x = r.x;
        f->y = r.y;
        step();
        EXPECT_EQ(f->x, r.wantx) << r.x << "," << r.y;
        EXPECT_EQ(f->y, r.wanty) << r.x << "," << r.y;
    }
}

// A fish that stands still still adds its step, a signed zero: -0 plus +0
// is +0, so a still fish at -0 comes to +0 unless its heading's cosine (or
// sine) is negative; a heading that is not finite makes the step NaN.
// Worked from the rules by hand.
TEST_F(onefish, AStillFishAddsItsZeroStep)
{
    struct row {
        float x, y, angle;
        float wantx, wanty;  // compared by their bits
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const row& r :
         {row{-0.0f, 300, 0, 0.0f, 300}, row{-0.0f, 300, 180, -0.0f, 300}, row{0.0f, 300, 180, 0.0f, 300},
          row{400, -0.0f, 90, 400, 0.0f}, row{400, -0.0f, 270, 400, -0.0f}, row{-0.0f, -0.0f, 45, 0.0f, 0.0f},
          row{400, 300, inf, nan, nan}}) {
        world t{1};
        const auto g = Fish::Create(t, r.x, r.y, r.angle, Fish::MakeBrain(t));
        ++t.simstep;
        Fish::update(t, p);
        // NaN is unequal even to itself, so the last row needs its own check.
        if (std::isnan(r.wantx)) {
            EXPECT_TRUE(std::isnan(g->x) && std::isnan(g->y)) << r.angle;
        } else {
            // An ordinary comparison holds -0 and +0 equal; the bits tell them apart. At heading
            // 180 the step is 0 * -1 = -0, and -0 plus -0 stays -0.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(g->x), std::bit_cast<std::uint32_t>(r.wantx))
                << r.x << "," << r.y << " at " << r.angle;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(g->y), std::bit_cast<std::uint32_t>(r.wanty))
                << r.x << "," << r.y << " at " << r.angle;
        }
    }
}

TEST_F(onefish, HeartBeatsEveryTwentyOneUpdates)
{
    // From 18 the third update brings the count to 21 and the first toggle; the later ones follow
    // 21 updates apart, at 24, 45 and 66.
    f->heartcount = 18;
    std::vector<int> toggles;
    std::uint8_t last = 0;
    for (int i = 1; i <= 70; ++i) {
        step();
        EXPECT_EQ(f->brain.findneuron("heart").getenergy(), f->hearton ? 1.0f : 0.0f);
        if (f->hearton != last) toggles.push_back(i);
        last = f->hearton;
    }
    EXPECT_EQ(toggles, (std::vector<int>{3, 24, 45, 66}));
    // The neuron holds the hunger as it stands after this update's rise, not the value before it.
    EXPECT_EQ(f->brain.findneuron("hunger").getenergy(), f->hunger);
}

TEST(Fish, HeartCounterStartsWithinZeroToEighteen)
{
    world w{2};
    for (int i = 0; i < 2000; ++i) {
        const auto f = Fish::Create(w, 0, 0, 0, neuralnet{});
        ASSERT_GE(f->heartcount, 0);
        ASSERT_LE(f->heartcount, 18);
        EXPECT_EQ(f->gen, 0);
        EXPECT_EQ(f->alive, 1);
    }
}

TEST_F(onefish, EatsTheNearerPelletAndMovesItXThenY)
{
    w.allfood.reserve(3);
    food::Create(w, 425, 300);  // exactly 25: never eaten
    food::Create(w, 410, 300);
    food::Create(w, 405, 300);  // the nearer one
    randomsource mirror{1};
    // Replay the draws so far: the brain's 27 and the heart counter.
    for (int i = 0; i < 28; ++i) mirror.between(0, 1);
    // Two separate statements fix x before y; as arguments of a single call their order would be
    // left to the compiler.
    const float x = mirror.between(0, 800);
    const float y = mirror.between(0, 600);
    step();
    EXPECT_EQ(w.allfood[0].x, 425.0f);
    // This pellet, 10 away, was within reach too, but a fish eats one pellet in an update and the
    // one at 5 was nearer.
    EXPECT_EQ(w.allfood[1].x, 410.0f);
    EXPECT_EQ(w.allfood[2].x, x);
    EXPECT_EQ(w.allfood[2].y, y);
    EXPECT_EQ(f->hunger, 0.001f - 0.7f);
}

TEST_F(onefish, WhiskersSmellAtTheirTips)
{
    // Heading 0: the left whisker points up-right (angle - 30), the right one
    // down-right.
    const float lx = 400.0f + 30.0f * cosdeg(-30.0f), ly = 300.0f + 30.0f * sindeg(-30.0f);
    // The smell is (50 - 30) / 50 = 0.4 at the left tip. The right tip lies 30 lower, 60 from the
    // pellet and past the smell's reach of 50. The fish is about 52 away, too far to eat it, so
    // the pellet is still in place for the query after the step.
    food::Create(w, lx, ly - 30.0f);  // 30 from the left tip, far from the right
    step();
    EXPECT_EQ(f->brain.findneuron("foodlft").getenergy(), food::getfoodsmell(w, lx, ly));
    EXPECT_NEAR(f->brain.findneuron("foodlft").getenergy(), 0.4f, 1e-5);
    EXPECT_EQ(f->brain.findneuron("foodrgt").getenergy(), 0.0f);
}

TEST_F(onefish, DrawsOnlyWhileDrawingAndOnlyTheLiving)
{
    step();
    EXPECT_TRUE(p.calls.empty());
    w.drawing = 1;
    step();
    EXPECT_EQ(p.count("ellipse"), 1);
    EXPECT_EQ(p.count("line"), 3);
    EXPECT_EQ(p.count("text"), 1);
    f->alive = 0;
    // Emptied so that the calls of the living fish's step do not hide what the dead one draws.
    p.calls.clear();
    step();
    EXPECT_TRUE(p.calls.empty());
}

TEST(Selection, ClickPicksTheLastFishWithinTwentyPixels)
{
    world w{1};
    const auto a = Fish::Create(w, 100.0f, 100.0f, 0, neuralnet{});
    // The extra half pixel makes this fish slightly farther than the first from the click at (100,
    // 115): about 15.008 against 15. Being picked there shows that order decides, not distance.
    const auto b = Fish::Create(w, 100.5f, 130.0f, 0, neuralnet{});
    struct row {
        point at;
        std::shared_ptr<Fish> want;
    };
    const std::vector<row> rows = {
        {{120, 100}, a},        // exactly 20
        {{121, 130}, nullptr},  // 20.5
        {{100, 115}, b},        // both within 20: the later one, though farther
        {{400, 400}, nullptr},  // open water clears
    };
    for (const row& r : rows) {
        // Set again before every click, so a row that expects nullptr proves that the click
        // cleared a selection.
        w.selected = a;
        selectfish(w, r.at);
        EXPECT_EQ(w.selected, r.want) << r.at.x << "," << r.at.y;
    }
    a->alive = 0;  // dead fish can be picked too
    selectfish(w, {100, 100});
    EXPECT_EQ(w.selected, a);
}

}  // namespace
}  // namespace neurotank
