// Pellets: the smell at a point and the pellet close enough to eat.

#include "tank/world.h"
#include "recording_platform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <tuple>
#include <utility>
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
// separate queries give, wherever the fish and the pellets are. `pellets`
// gives their number; of them, most lie near the fish, or (with
// `mostlyfar`) one in 16.
template <class Count>
void onewalkequalsthethreequeries(std::uint32_t seed, Count pellets, bool mostlyfar)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> place(-30.0f, 830.0f), angle(0.0f, 360.0f), offset(-90.0f, 90.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 20000; ++round) {
        world w{1};
        const float cx = round % 997 == 0 ? nan : place(g), cy = round % 1999 == 0 ? 3e9f : place(g);
        const double a = angle(g) * (std::numbers::pi / 180.0);
        const float lx = cx + 30.0f * static_cast<float>(std::cos(a - 0.5)),
                    ly = cy + 30.0f * static_cast<float>(std::sin(a - 0.5));
        const float rx = cx + 30.0f * static_cast<float>(std::cos(a + 0.5)),
                    ry = cy + 30.0f * static_cast<float>(std::sin(a + 0.5));
        const int count = pellets(g);
        w.allfood.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Near the fish, some on the edges of the smell and bite, or
            // anywhere.
            const bool nearx = mostlyfar ? g() % 16 == 0 : g() % 4 != 0;
            const float px = nearx ? cx + offset(g) : place(g);
            const bool neary = mostlyfar ? g() % 16 == 0 : g() % 4 != 0;
            const float py = neary ? cy + offset(g) : place(g);
            food::Create(w, px, py);
        }
        const food::senses s = food::sense(
            w, cx, cy,
            [&] {
                return food::whiskertips{lx, ly, rx, ry};
            },
            w.pelletcells.found);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(s.left), std::bit_cast<std::uint32_t>(food::getfoodsmell(w, lx, ly)));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(s.right), std::bit_cast<std::uint32_t>(food::getfoodsmell(w, rx, ry)));
        ASSERT_EQ(s.close, food::getclosefood(w, cx, cy));
    }
}

TEST(Senses, OneWalkEqualsTheThreeQueries)
{
    // Sometimes more near the fish than the shortcut holds.
    onewalkequalsthethreequeries(
        99, [](std::mt19937& g) { return static_cast<int>(g() % 40); }, false);
}

TEST(Senses, OneWalkEqualsTheThreeQueriesAmongHundredsOfPellets)
{
    // The look goes 64 pellets at a time: every remainder of it.
    onewalkequalsthethreequeries(
        7, [](std::mt19937& g) { return static_cast<int>(g() % 300); }, true);
}

// The cheap look four pellets at a time must pick what the look one at a
// time picks, for every count up to 64 and on the edges of the box.
TEST(Senses, TheBoxLookFourAtATimeEqualsOneAtATime)
{
    std::mt19937 g(5);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> edges = {
        81.0f, -81.0f, std::nextafter(81.0f, 0.0f), std::nextafter(-81.0f, 0.0f), 0.0f, -0.0f, inf, -inf, nan, 1e30f};
    std::uniform_real_distribution<float> offset(-120.0f, 120.0f);
    std::uniform_int_distribution<std::size_t> pick(0, edges.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        const float cx = round % 3 ? 400.0f : offset(g), cy = round % 5 ? 300.0f : offset(g);
        const std::size_t n = static_cast<std::size_t>(round % 65);
        std::vector<food> pellets(n);
        for (food& f : pellets) {
            f.x = g() % 4 ? cx + offset(g) : cx + edges[pick(g)];
            f.y = g() % 4 ? cy + offset(g) : cy + edges[pick(g)];
        }
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (std::fabs(pellets[i].x - cx) < 81.0f && std::fabs(pellets[i].y - cy) < 81.0f)
                expected |= std::uint64_t{1} << i;
        ASSERT_EQ(food::boxmask(pellets.data(), n, cx, cy), expected) << round;
        ASSERT_EQ(food::boxmaskplain(pellets.data(), n, cx, cy), expected) << round;
    }
}

// The grid's look at a block of four, four at a time, must pick what the
// same sums one at a time pick, and every pellet within 81 of the fish
// (what the grid promises) and none beyond 83: near the reach of 82, on
// it, far out, and for coordinates that are not finite.
TEST(Senses, TheRoundLookFourAtATimeEqualsOneAtATime)
{
    std::mt19937 g(6);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> odd = {
        82.0f, -82.0f, std::nextafter(82.0f, 0.0f), std::nextafter(-82.0f, 0.0f), 0.0f, -0.0f, inf, -inf, nan, 1e30f};
    std::uniform_real_distribution<float> offset(-90.0f, 90.0f), place(-1e5f, 1e5f);
    const auto coordinate = [&](float fish) { return g() % 8 ? fish + offset(g) : fish + odd[g() % odd.size()]; };
    for (int round = 0; round < 20000; ++round) {
        const float cx = round % 50 ? place(g) : odd[g() % odd.size()], cy = round % 70 ? place(g) : 0.0f;
        float xs[4], ys[4];
        for (int l = 0; l < 4; ++l) xs[l] = coordinate(cx), ys[l] = coordinate(cy);
        const unsigned got = food::roundmask(xs, ys, cx, cy, 82.0f * 82.0f);
        ASSERT_EQ(got, food::roundmaskplain(xs, ys, cx, cy, 82.0f * 82.0f)) << round;
        for (int l = 0; l < 4; ++l) {
            const double dx = double{xs[l]} - double{cx}, dy = double{ys[l]} - double{cy};
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < 81.0) EXPECT_TRUE(got >> l & 1u) << "round " << round << ", a pellet " << d << " away";
            if (!(d <= 83.0)) EXPECT_FALSE(got >> l & 1u) << "round " << round << ", a pellet " << d << " away";
        }
    }
}

// Through the grid of cells (more than 64 pellets), a fish must sense what
// asking every pellet gives, bit for bit: wherever the pellets lie, on the
// cells' edges, beyond the tank's, crowded, near coordinate 10,000 where
// floats are coarse, and after pellets were eaten and moved.
TEST(Senses, TheGridGivesWhatEveryPelletGives)
{
    struct tank {
        const char* name;
        int width, height, pellets;
        float nearby;  // how far from a fish most pellets lie, along each axis
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const tank& t : {tank{"2000 pellets in 100 x 100", 100, 100, 2000, 60.0f},
                          tank{"10000 x 10000, near the far edges", 10000, 10000, 400, 85.0f},
                          tank{"800 x 600", 800, 600, 200, 90.0f}, tank{"100 x 10000", 100, 10000, 300, 85.0f}}) {
        std::mt19937 g(static_cast<std::uint32_t>(t.width + t.pellets));
        tanksettings s;
        s.width = t.width, s.height = t.height;
        world w(1, s);
        const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); };
        // Fish in the tank and up to 25 beyond it, some on the cells' edges
        // (multiples of the cell size) and in the far corner.
        const auto fishat = [&](int size) {
            switch (g() % 4) {
            case 0: {
                const auto cell = static_cast<int>(pelletgrid::cellsize);
                return static_cast<float>(cell * static_cast<int>(g() % static_cast<unsigned>(size / cell + 1)));
            }
            case 1: return static_cast<float>(size) - uniform(-25.0f, 30.0f);
            default: return uniform(-25.0f, static_cast<float>(size) + 25.0f);
            }
        };
        // A pellet along one axis from a fish there: near it (just inside
        // or outside the reach of 81 too), on an edge, beyond the tank, or
        // not finite.
        const std::vector<float> odd = {-1.0f, -500.0f, 1e30f, -1e30f, inf, -inf, nan, 0.0f};
        const auto pelletat = [&](float fish, int size) {
            switch (g() % 8) {
            case 0:
                return fish + (g() % 2 ? 1.0f : -1.0f) * std::nextafter(81.0f, static_cast<float>(g() % 2) * 200.0f);
            case 1: return odd[g() % odd.size()];
            case 2: return static_cast<float>(size) + uniform(0.0f, 90.0f);
            default: return fish + uniform(-t.nearby, t.nearby);
            }
        };
        float fx = fishat(t.width), fy = fishat(t.height);
        for (int i = 0; i < t.pellets; ++i) food::Create(w, pelletat(fx, t.width), pelletat(fy, t.height));
        for (int round = 0; round < 3000; ++round) {
            fx = fishat(t.width), fy = fishat(t.height);
            // Some pellets move to near the next fish, as eaten ones do.
            for (int k = 0; k < 3; ++k)
                food::moveto(w, w.allfood[g() % w.allfood.size()], pelletat(fx, t.width), pelletat(fy, t.height));
            const double a = uniform(0.0f, 360.0f) * (std::numbers::pi / 180.0);
            const food::whiskertips tips{
                fx + 30.0f * static_cast<float>(std::cos(a - 0.5)), fy + 30.0f * static_cast<float>(std::sin(a - 0.5)),
                fx + 30.0f * static_cast<float>(std::cos(a + 0.5)), fy + 30.0f * static_cast<float>(std::sin(a + 0.5))};
            const food::senses got = food::sense(
                w, fx, fy, [&] { return tips; }, w.pelletcells.found);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got.left),
                      std::bit_cast<std::uint32_t>(food::getfoodsmell(w, tips.lx, tips.ly)))
                << t.name << ", round " << round;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got.right),
                      std::bit_cast<std::uint32_t>(food::getfoodsmell(w, tips.rx, tips.ry)))
                << t.name << ", round " << round;
            ASSERT_EQ(got.close, food::getclosefood(w, fx, fy)) << t.name << ", round " << round;
        }
    }
}

// The map of the pellets eaten in a step must answer as the look at every
// place: places and fish on the edges of the 81 box and of the map's
// cells, beyond the tank, far out, not finite; in tanks of several sizes,
// and from one step to the next (the map is cleared, not rebuilt).
TEST(Senses, TheMapOfEatenPelletsAnswersAsEveryPlace)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> edges = {
        81.0f, -81.0f, std::nextafter(81.0f, 0.0f), std::nextafter(-81.0f, 0.0f), 128.0f, -128.0f, 0.0f};
    const std::vector<float> odd = {inf, -inf, nan, 2e6f, -300.0f, 1e30f};
    food::eatenplaces map;
    std::mt19937 g(11);
    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{150, 150}, std::pair{10000, 10000},
                                        std::pair{100, 10000}, std::pair{800, 600}}) {
        const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); };
        const auto pick = [&](const std::vector<float>& from) { return from[g() % from.size()]; };
        // Anywhere in the tank and up to 300 beyond its edges, now and then
        // somewhere odd.
        const auto coordinate = [&](int size) {
            return g() % 64 == 0 ? pick(odd) : uniform(-300.0f, static_cast<float>(size) + 300.0f);
        };
        for (int step = 0; step < 300; ++step) {
            map.clear(width, height);
            ASSERT_FALSE(map.near(10.0f, 10.0f)) << "an empty map";
            // Fish ask between the places, as the fish after each eater do.
            const int eaten = static_cast<int>(g() % 12);
            for (int k = 0; k <= eaten; ++k) {
                if (k > 0) map.add({coordinate(width), coordinate(height)});
                for (int fish = 0; fish < 20; ++fish) {
                    float cx = coordinate(width), cy = coordinate(height);
                    if (!map.places.empty() && g() % 2) {
                        // On the edge of a place's box.
                        const food::place& p = map.places[g() % map.places.size()];
                        cx = p.x + pick(edges), cy = p.y + (g() % 2 ? pick(edges) : uniform(-90.0f, 90.0f));
                    }
                    ASSERT_EQ(map.near(cx, cy), food::near(map.places, cx, cy))
                        << width << " x " << height << ", step " << step << ", fish at " << cx << ", " << cy;
                }
            }
        }
    }
}

// A fish passes over the pellets eaten in the step that food::counts says
// cannot count in its senses: no pellet that does count may be passed
// over. Pellets on the edges of both whiskers' smell and of the bite, by a
// few float steps and by a thousandth, among others, near and far out.
TEST(Senses, APelletThatCountsInTheSensesIsNeverPassedOver)
{
    std::mt19937 g(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    int counted = 0, passedover = 0;
    for (const float far : {0.0f, 9000.0f, 3e5f, 2e7f}) {
        for (int round = 0; round < 4000; ++round) {
            world w{1};
            const float cx = far + 800.0f * unit(g), cy = far + 600.0f * unit(g);
            const double a = 2.0 * std::numbers::pi * unit(g);
            const food::whiskertips t{
                cx + 30.0f * static_cast<float>(std::cos(a - 0.5)), cy + 30.0f * static_cast<float>(std::sin(a - 0.5)),
                cx + 30.0f * static_cast<float>(std::cos(a + 0.5)), cy + 30.0f * static_cast<float>(std::sin(a + 0.5))};
            // Around the left tip, the right tip or the centre, at the edge
            // of what counts there.
            const int around = static_cast<int>(g() % 3);
            const float ox = around == 0 ? t.lx : around == 1 ? t.rx : cx;
            const float oy = around == 0 ? t.ly : around == 1 ? t.ry : cy;
            const float edge = around == 2 ? 25.0f : 50.0f;
            const float by[] = {-1e-3f, -3e-7f, 0.0f, 3e-7f, 1e-3f, 0.02f, 0.6f, -0.5f};
            const float r = edge * (1.0f + by[g() % std::size(by)]);
            const double d = 2.0 * std::numbers::pi * unit(g);
            food::place p{ox + r * static_cast<float>(std::cos(d)), oy + r * static_cast<float>(std::sin(d))};
            if (g() % 200 == 0) p = {g() % 2 ? inf : nan, cy};
            // Others around it, in registry order before and after it.
            const int before = static_cast<int>(g() % 4), after = static_cast<int>(g() % 4);
            const auto another = [&] { food::Create(w, cx + 120.0f * unit(g) - 60.0f, cy + 120.0f * unit(g) - 60.0f); };
            for (int i = 0; i < before; ++i) another();
            food::Create(w, p.x, p.y);
            for (int i = 0; i < after; ++i) another();
            const auto senses = [&] {
                const food* close = food::getclosefood(w, cx, cy);
                return std::tuple{std::bit_cast<std::uint32_t>(food::getfoodsmell(w, t.lx, t.ly)),
                                  std::bit_cast<std::uint32_t>(food::getfoodsmell(w, t.rx, t.ry)),
                                  close ? close - w.allfood.data() : -1};
            };
            const auto with = senses();
            // Away: as if it had been eaten and gone far off.
            w.allfood[static_cast<std::size_t>(before)] = food{-1e9f, -1e9f};
            const bool counts = with != senses();
            const bool asked = food::counts(p, t, cx, cy);
            ASSERT_TRUE(asked || !counts)
                << "a pellet at " << p.x << ", " << p.y << " counts in the senses of a fish at " << cx << ", " << cy
                << " but would be passed over";
            counted += counts;
            // Only pellets near the edges may pass that cannot count.
            if (!counts && asked) {
                const auto dist = [&](float x, float y) { return std::hypot(double{p.x} - x, double{p.y} - y); };
                EXPECT_TRUE(dist(t.lx, t.ly) < 50.6 || dist(t.rx, t.ry) < 50.6 || dist(cx, cy) < 25.6);
            }
            passedover += !asked;
        }
    }
    // Both sides of the edges are met often.
    EXPECT_GT(counted, 4000);
    EXPECT_GT(passedover, 2000);
}

}  // namespace
}  // namespace neurotank
