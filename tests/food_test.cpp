// Pellets: the smell at a point and the pellet close enough to eat.

#include "tank/world.h"
#include "recording_platform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace neurotank {
namespace {

struct pellets : ::testing::Test {
    world w{1};
};

TEST_F(pellets, EmptyTankSmellsOfNothingAndHasNothingToEat)
{
    EXPECT_EQ(food::getfoodsmell(w, 100, 100), 0.0f);
    EXPECT_EQ(food::getclosefood(w, 100, 100), nullptr);
}

TEST_F(pellets, SmellOfOnePelletByDistance)
{
    struct row {
        float distance;
        float smell;
    };
    const std::vector<row> rows = {
        {0.0f, 1.0f},
        {15.0f, 1.0f},  // the edge of the full smell belongs to it
        {16.0f, static_cast<float>((50.0 - 16.0) / 50.0)},
        {30.0f, 0.4f},
        {49.0f, static_cast<float>(1.0 / 50.0)},
        {50.0f, 0.0f},
        {80.0f, 0.0f},
    };
    for (const row& r : rows) {
        world t{1};
        food::Create(t, 200.0f + r.distance, 300.0f);
        EXPECT_EQ(food::getfoodsmell(t, 200.0f, 300.0f), r.smell) << "distance " << r.distance;
    }
    world diagonal{1};
    food::Create(diagonal, 109.0f, 112.0f);  // 3-4-5 triangle: distance 15
    EXPECT_EQ(food::getfoodsmell(diagonal, 100.0f, 100.0f), 1.0f);
}

TEST_F(pellets, SmellsAddUpInRegistryOrder)
{
    food::Create(w, 105.0f, 100.0f);
    food::Create(w, 100.0f, 90.0f);
    EXPECT_EQ(food::getfoodsmell(w, 100.0f, 100.0f), 2.0f);
    food::Create(w, 130.0f, 100.0f);
    EXPECT_EQ(food::getfoodsmell(w, 100.0f, 100.0f), static_cast<float>(2.0 + 0.4));
}

TEST_F(pellets, ClosefoodBoundaryAndChoice)
{
    food::Create(w, 125.0f, 100.0f);  // exactly 25: too far
    EXPECT_EQ(food::getclosefood(w, 100.0f, 100.0f), nullptr);
    food& near = food::Create(w, 100.0f, 124.9f);
    EXPECT_EQ(food::getclosefood(w, 100.0f, 100.0f), &near);
}

TEST_F(pellets, ClosefoodTakesTheNearestAndTheEarliestOfEquals)
{
    w.allfood.reserve(4);
    food::Create(w, 110.0f, 100.0f);
    food& nearer = food::Create(w, 100.0f, 105.0f);
    food::Create(w, 95.0f, 100.0f);  // as near as `nearer`, but later
    EXPECT_EQ(food::getclosefood(w, 100.0f, 100.0f), &nearer);
}

TEST_F(pellets, UpdateDrawsEveryPelletOnlyWhileDrawing)
{
    food::Create(w, 10.0f, 20.0f);
    food::Create(w, 30.0f, 40.0f);
    testing::recordingplatform p;
    w.drawing = 0;
    food::update(w, p);
    EXPECT_TRUE(p.calls.empty());
    w.drawing = 1;
    food::update(w, p);
    const std::vector<std::string> want = {"colour 0 255 0", "ellipse 5.000000 15.000000 10.000000 10.000000",
                                           "colour 0 255 0", "ellipse 25.000000 35.000000 10.000000 10.000000"};
    EXPECT_EQ(p.calls, want);
    EXPECT_EQ(w.allfood[0].x, 10.0f);
}

// The fish's one walk over the pellets must give exactly what the three
// separate queries give, wherever the fish and the pellets are.
TEST(Senses, OneWalkEqualsTheThreeQueries)
{
    std::mt19937 g(99);
    std::uniform_real_distribution<float> place(-30.0f, 830.0f), angle(0.0f, 360.0f), offset(-90.0f, 90.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 20000; ++round) {
        world w{1};
        const float cx = round % 997 == 0 ? nan : place(g), cy = round % 1999 == 0 ? 3e9f : place(g);
        const double a = angle(g) * (std::numbers::pi / 180.0);
        const float lx = cx + 30.0f * static_cast<float>(std::cos(a - 0.5)), ly = cy + 30.0f * static_cast<float>(std::sin(a - 0.5));
        const float rx = cx + 30.0f * static_cast<float>(std::cos(a + 0.5)), ry = cy + 30.0f * static_cast<float>(std::sin(a + 0.5));
        const int pellets = static_cast<int>(g() % 40);  // sometimes more than the shortcut holds
        w.allfood.reserve(static_cast<std::size_t>(pellets));
        for (int i = 0; i < pellets; ++i) {
            // Mostly near the fish, some on the edges of the smell and bite.
            const float px = g() % 4 ? cx + offset(g) : place(g);
            const float py = g() % 4 ? cy + offset(g) : place(g);
            food::Create(w, px, py);
        }
        const food::senses s = food::sense(w, cx, cy, [&] { return food::whiskertips{lx, ly, rx, ry}; });
        ASSERT_EQ(std::bit_cast<std::uint32_t>(s.left), std::bit_cast<std::uint32_t>(food::getfoodsmell(w, lx, ly)));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(s.right), std::bit_cast<std::uint32_t>(food::getfoodsmell(w, rx, ry)));
        ASSERT_EQ(s.close, food::getclosefood(w, cx, cy));
    }
}

}  // namespace
}  // namespace neurotank
