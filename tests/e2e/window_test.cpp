// The whole program as a user meets it: a real window under X, real key
// presses and clicks, pixels read back from the window, its real output.

#include "platform/surface_platform.h"
#include "xsession.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>

namespace neurotank::e2e {
namespace {

using namespace std::chrono_literals;
using clk = std::chrono::steady_clock;

const pixel bodycolour{0, 50, 255};
const pixel white{255, 255, 255};

// The status text's digits, as the program's own font draws them.
const std::array<std::vector<bool>, 10>& digitglyphs()
{
    static const auto glyphs = [] {
        std::array<std::vector<bool>, 10> g;
        surfaceplatform s(16, 8);
        for (int d = 0; d < 10; ++d) {
            s.clear();
            s.setcolour(255, 255, 255);
            s.text(0, 0, std::string(1, static_cast<char>('0' + d)));
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) g[d].push_back(s.pixel(x, y) == rgb{255, 255, 255});
        }
        return g;
    }();
    return glyphs;
}

// Reads the decimal number whose first digit's cell starts at (x, y). The
// text is drawn last, so every pixel of a digit is white; a fish beneath it
// can only add white (its heading line, its number). A cell is the digit
// whose glyph it holds whole with the fewest white pixels to spare.
std::optional<long> readnumber(const screenshot& s, int x, int y)
{
    long value = 0;
    int digits = 0;
    for (;; x += 8, ++digits) {
        int best = -1, bestextra = 65;
        for (int d = 0; d < 10; ++d) {
            const auto& glyph = digitglyphs()[d];
            int extra = 0;
            bool holds = true;
            for (int k = 0; k < 64 && holds; ++k) {
                const bool lit = s.at(x + k % 8, y + k / 8) == white;
                if (glyph[k] && !lit) holds = false;
                extra += lit && !glyph[k];
            }
            if (holds && extra < bestextra) best = d, bestextra = extra;
        }
        if (best < 0) break;
        value = value * 10 + best;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

std::optional<long> stepcounter(const screenshot& s)
{
    return readnumber(s, 1 + 8 * 17, 20);  // after "Simulation Step: "
}

struct blob {
    int x, y, area;
};

// Fish bodies: connected areas of the body colour, largest first.
std::vector<blob> fishbodies(const screenshot& s)
{
    std::vector<char> seen(s.pixels.size(), 0);
    std::vector<blob> out;
    for (int y0 = 0; y0 < s.height; ++y0)
        for (int x0 = 0; x0 < s.width; ++x0) {
            const auto i0 = static_cast<std::size_t>(y0 * s.width + x0);
            if (seen[i0] || !(s.pixels[i0] == bodycolour)) continue;
            long sx = 0, sy = 0, n = 0;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            seen[i0] = 1;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                sx += x, sy += y, ++n;
                for (const auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= s.width || ny >= s.height) continue;
                    const auto i = static_cast<std::size_t>(ny * s.width + nx);
                    if (seen[i] || !(s.pixels[i] == bodycolour)) continue;
                    seen[i] = 1;
                    stack.emplace_back(nx, ny);
                }
            }
            out.push_back({static_cast<int>(sx / n), static_cast<int>(sy / n), static_cast<int>(n)});
        }
    std::sort(out.begin(), out.end(), [](const blob& a, const blob& b) { return a.area > b.area; });
    return out;
}

bool veil(pixel p)
{
    return p.r == p.g && p.g == p.b && p.r >= 96 && p.r <= 108;  // 40 % white over black water
}

// A fish that stands clear of the others, far enough from the edges that
// its brain panel fits in the window.
std::optional<blob> clearfish(const screenshot& s)
{
    for (const blob& b : fishbodies(s))
        if (b.area > 900 && b.x > 60 && b.x < 560 && b.y > 80 && b.y < 380) return b;
    return std::nullopt;
}

bool panelshown(const screenshot& s)
{
    return s.count(veil) > 150 * 150 / 3;
}

bool pellet(pixel p)
{
    return p == pixel{0, 255, 0};
}

std::string programpath()
{
    return NEUROTANK_PROGRAM;
}

struct livewindow : ::testing::Test {
    std::unique_ptr<program> app;
    xsession x;

    void SetUp() override
    {
        ASSERT_TRUE(x.open()) << "no X display (run under xvfb-run)";
        app = std::make_unique<program>(programpath());
        ASSERT_TRUE(x.findwindow("neurotank", 10s)) << app->errors();
        x.movepointer(400, 300);  // keys go to the window under the pointer
        sleepms(300);
    }
    void TearDown() override
    {
        if (app && app->running()) {
            x.askclose();
            EXPECT_EQ(app->wait(5s), 0) << app->errors();
        }
    }
    // A fresh picture once the program has drawn at least one more frame.
    screenshot after(int ms)
    {
        sleepms(ms);
        return x.grab();
    }
    void savefailure(const screenshot& s, const std::string& name)
    {
        if (::testing::Test::HasFailure()) s.save(::testing::TempDir() + name + ".ppm");
    }
};

TEST_F(livewindow, FirstFramesShowWaterPelletsFishAndStatus)
{
    const screenshot s = x.grab();
    ASSERT_EQ(s.width, 800);
    ASSERT_EQ(s.height, 600);
    EXPECT_GT(s.count([](pixel p) { return p == pixel{}; }), 800 * 600 / 2);  // mostly black water
    EXPECT_GT(s.count(pellet), 21 * 40);
    EXPECT_GT(s.count([](pixel p) { return p == bodycolour; }), 21 * 500);
    EXPECT_GE(fishbodies(s).size(), 15u);
    EXPECT_GT(s.count([](pixel p) { return p == white; }, 1, 1, 120, 8), 20);   // "Generation: 0"
    EXPECT_GT(s.count([](pixel p) { return p == white; }, 1, 20, 180, 27), 20); // "Simulation Step: ..."
    EXPECT_EQ(readnumber(s, 1 + 8 * 12, 1), 0);
    EXPECT_TRUE(stepcounter(s).has_value());
    savefailure(s, "first-frames");
}

TEST_F(livewindow, StepsAdvanceSixtyPerSecond)
{
    std::optional<long> first, last;
    clk::time_point t0, t1;
    for (int tries = 0; tries < 20 && !first; ++tries) {
        t0 = clk::now();
        first = stepcounter(x.grab());
    }
    ASSERT_TRUE(first);
    sleepms(5000);
    for (int tries = 0; tries < 20 && !last; ++tries) {
        t1 = clk::now();
        last = stepcounter(x.grab());
    }
    ASSERT_TRUE(last);
    ASSERT_GT(*last, *first) << "a generation ended during the measurement";
    const double rate = static_cast<double>(*last - *first) / std::chrono::duration<double>(t1 - t0).count();
    std::cout << "steps per second with drawing on: " << rate << "\n";
    EXPECT_NEAR(rate, 60.0, 3.0);
}

TEST_F(livewindow, SpaceFreezesThePictureAndASecondSpaceBringsItBack)
{
    x.tapkey(spacekey);
    const screenshot frozen = after(300);
    const screenshot later = after(1000);
    EXPECT_TRUE(frozen == later) << "the picture changed with drawing off";
    EXPECT_TRUE(app->running());

    x.tapkey(spacekey);
    const screenshot live = after(150);
    const screenshot livelater = after(150);
    EXPECT_FALSE(live == later);
    EXPECT_FALSE(live == livelater) << "drawing did not come back";
    savefailure(livelater, "space");
}

TEST_F(livewindow, AHeldSpaceTogglesOnce)
{
    x.presskey(spacekey, true);
    sleepms(1500);  // long enough for the keyboard to repeat
    x.presskey(spacekey, false);
    const screenshot a = after(300);
    const screenshot b = after(700);
    EXPECT_TRUE(a == b) << "drawing is not off after one long press";
    x.tapkey(spacekey);
    EXPECT_FALSE(after(150) == after(150));
}

TEST_F(livewindow, ClickShowsTheBrainPanelBesideTheFishAndOpenWaterHidesIt)
{
    bool shown = false;
    screenshot s;
    for (int tries = 0; tries < 5 && !shown; ++tries) {
        s = x.grab();
        const auto target = clearfish(s);
        if (!target) {
            sleepms(200);
            continue;
        }
        x.click(target->x, target->y);
        s = after(200);
        // The panel: one 150 x 150 veil at (fish + 20), wherever the fish
        // has swum since the click (5 pixels a frame at most).
        int left = s.width, top = s.height, right = -1, bottom = -1;
        for (int y = 0; y < s.height; ++y)
            for (int xx = 0; xx < s.width; ++xx)
                if (veil(s.at(xx, y))) {
                    left = std::min(left, xx), right = std::max(right, xx);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        shown = panelshown(s);
        if (shown) {
            EXPECT_LE(right - left + 1, 152) << "veil outside the panel";
            EXPECT_LE(bottom - top + 1, 152) << "veil outside the panel";
            EXPECT_NEAR(left, target->x + 20, 80);
            EXPECT_NEAR(top, target->y + 20, 80);
            // Its ten dots are opaque: black, blue or red, inside the veil.
            EXPECT_GT(s.count([](pixel p) { return p == pixel{} || (p.g == 0 && (p.r == 0 || p.b == 0)); }, left,
                              top, right, bottom),
                      50);
        }
    }
    ASSERT_TRUE(shown) << "no brain panel after clicking a fish";

    // A click far from every fish clears the selection.
    const auto bodies = fishbodies(s);
    int wx = -1, wy = -1;
    for (int y = 40; y < 560 && wx < 0; y += 20)
        for (int xx = 40; xx < 760 && wx < 0; xx += 20)
            if (std::all_of(bodies.begin(), bodies.end(), [&](const blob& b) {
                    return std::hypot(b.x - xx, b.y - y) > 90;
                }))
                wx = xx, wy = y;
    ASSERT_GE(wx, 0);
    x.click(wx, wy);
    const screenshot cleared = after(200);
    EXPECT_LT(cleared.count(veil), 300);
    savefailure(cleared, "click");
}

TEST_F(livewindow, ClosingTheWindowEndsWithStatusZero)
{
    x.askclose();
    EXPECT_EQ(app->wait(5s), 0) << app->errors();
}

TEST_F(livewindow, TerminateSignalEndsWithStatusZero)
{
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(5s), 0) << app->errors();
}

TEST_F(livewindow, WithDrawingOffGenerationsRaceAndAreLogged)
{
    x.tapkey(spacekey);
    const auto start = clk::now();
    std::vector<std::string> lines;
    long rssearly = -1;
    // Two whole generations, and long enough to see whether memory grows.
    while (clk::now() - start < 60s && (lines.size() < 22 + 23 || clk::now() - start < 8s)) {
        std::istringstream in(app->output());
        lines.clear();
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        if (rssearly < 0 && clk::now() - start > 2s) rssearly = app->rsskb();
        sleepms(50);
    }
    ASSERT_GE(lines.size(), 22u) << "no generation ended";
    EXPECT_EQ(lines[0].rfind("0  length: ", 0), 0u) << lines[0];
    int good = 0, bad = 0;
    for (int i = 1; i <= 21; ++i) {
        good += lines[i].rfind("good ", 0) == 0;
        bad += lines[i].rfind("bad ", 0) == 0;
    }
    EXPECT_EQ(good, 11);
    EXPECT_EQ(bad, 10);
    if (lines.size() > 22) EXPECT_EQ(lines[22].rfind("1  length: ", 0), 0u);
    // Frames that are never shown must not pile up anywhere.
    const long rsslate = app->rsskb();
    std::cout << "resident memory with drawing off: " << rssearly << " kB, then " << rsslate << " kB\n";
    EXPECT_LT(rsslate, rssearly + 4096);
}

TEST(Display, WithoutOneTheProgramSaysSoAndExitsOne)
{
    program app(programpath(), {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(app.wait(10s), 1);
    const std::string err = app.errors();
    EXPECT_NE(err.find("neurotank: cannot open the display"), std::string::npos) << err;
    EXPECT_TRUE(app.output().empty());
}

// A minute of a restless user: clicks, pointer moves and Space presses at a
// high rate. The program keeps running, keeps its memory and closes cleanly.
TEST_F(livewindow, SurvivesAMinuteOfRandomInput)
{
    std::mt19937 g(2024);
    std::uniform_int_distribution<int> px(0, 799), py(0, 599), what(0, 9);
    const auto start = clk::now();
    long rss10 = -1;
    int clicks = 0, presses = 0, moves = 0;
    while (clk::now() - start < 60s) {
        const int w = what(g);
        if (w < 4) {
            x.click(px(g), py(g));
            ++clicks;
        } else if (w < 5) {
            x.tapkey(spacekey);
            ++presses;
        } else {
            x.movepointer(px(g), py(g));
            ++moves;
            sleepms(5);
        }
        if (rss10 < 0 && clk::now() - start > 10s) rss10 = app->rsskb();
        ASSERT_TRUE(app->running()) << app->errors();
    }
    const long rss60 = app->rsskb();
    std::cout << "random input: " << clicks << " clicks, " << presses << " Space presses, " << moves
              << " pointer moves; resident memory " << rss10 << " kB at 10 s, " << rss60 << " kB at 60 s\n";
    EXPECT_LT(rss60, rss10 + 4096);
}

// Not a test: with NEUROTANK_SCREENSHOT set, leaves a picture of a live
// generation with one fish selected there (for the README).
TEST_F(livewindow, ReadmeScreenshot)
{
    const char* path = std::getenv("NEUROTANK_SCREENSHOT");
    if (!path) GTEST_SKIP() << "NEUROTANK_SCREENSHOT not set";
    sleepms(4000);
    for (int tries = 0; tries < 10; ++tries) {
        const auto target = clearfish(x.grab());
        if (!target) continue;
        x.click(target->x, target->y);
        if (panelshown(after(700))) {
            x.movepointer(799, 599);
            ASSERT_TRUE(after(100).save(path));
            return;
        }
    }
    FAIL() << "could not select a fish";
}

}  // namespace
}  // namespace neurotank::e2e
