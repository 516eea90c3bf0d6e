// The whole program as a user meets it: a real window under X, real key
// presses and clicks, pixels read back from the window, its real output.

#include "tankview.h"
#include "xsession.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

std::string programpath()
{
    return NEUROTANK_PROGRAM;
}

struct livewindow : ::testing::Test {
    std::unique_ptr<program> app;
    xsession x;

    // How the program is started: its arguments and its standard output.
    virtual std::vector<std::string> arguments() const { return {}; }
    virtual program::stdoutto output() const { return program::stdoutto::pipe; }

    void SetUp() override
    {
        ASSERT_TRUE(x.open()) << "no X display (run under xvfb-run)";
        app = std::make_unique<program>(programpath(), arguments(), std::vector<std::string>{}, output());
        ASSERT_TRUE(x.findwindow("neurotank", *app, 10s)) << app->errors();
        x.movepointer(400, 300);  // keys go to the window under the pointer
        x.sync();
        // Live: the step counter moves.
        const auto first = stepcounter(x.grab());
        ASSERT_TRUE(waituntil([&] { return stepcounter(x.grab()) != first; }, 10s)) << "the window does not move";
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
    // The picture once it has stopped changing (drawing is off).
    screenshot frozen()
    {
        screenshot last = x.grab();
        EXPECT_TRUE(waituntil(
            [&] {
                sleepms(100);
                screenshot now = x.grab();
                const bool same = now == last;
                last = std::move(now);
                return same;
            },
            5s))
            << "the picture keeps changing";
        return last;
    }
    // A picture that differs from `than` (drawing is on).
    screenshot changed(const screenshot& than)
    {
        screenshot now;
        EXPECT_TRUE(waituntil([&] { return !((now = x.grab()) == than); }, 5s)) << "the picture does not change";
        return now;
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
    EXPECT_GT(s.count([](pixel p) { return p == white; }, 1, 1, 120, 8), 20);    // "Generation: 0"
    EXPECT_GT(s.count([](pixel p) { return p == white; }, 1, 20, 180, 27), 20);  // "Simulation Step: ..."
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
    const screenshot still = frozen();
    const screenshot later = after(1000);  // and stays so for a second
    EXPECT_TRUE(still == later) << "the picture changed with drawing off";
    EXPECT_TRUE(app->running());

    x.tapkey(spacekey);
    const screenshot live = changed(later);
    const screenshot livelater = changed(live);
    EXPECT_FALSE(live == livelater) << "drawing did not come back";
    savefailure(livelater, "space");
}

TEST_F(livewindow, AHeldSpaceTogglesOnce)
{
    x.presskey(spacekey, true);
    sleepms(1500);  // long enough for the keyboard to repeat
    x.presskey(spacekey, false);
    const screenshot a = frozen();
    const screenshot b = after(700);
    EXPECT_TRUE(a == b) << "drawing is not off after one long press";
    x.tapkey(spacekey);
    changed(changed(b));
}

TEST_F(livewindow, ClickShowsTheBrainPanelBesideTheFishAndOpenWaterHidesIt)
{
    bool shown = false;
    screenshot s;
    // A busy machine may show no fish clear of the others for a while.
    for (int tries = 0; tries < 15 && !shown; ++tries) {
        s = x.grab();
        const auto target = clearfish(s);
        if (!target) {
            sleepms(200);
            continue;
        }
        x.click(target->x, target->y);
        waituntil([&] { return panelshown(s = x.grab()); }, 2s);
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
            EXPECT_GT(s.count([](pixel p) { return p == pixel{} || (p.g == 0 && (p.r == 0 || p.b == 0)); }, left, top,
                              right, bottom),
                      50);
        }
    }
    ASSERT_TRUE(shown) << "no brain panel after clicking a fish";

    // A click far from every fish clears the selection.
    const auto bodies = fishbodies(s);
    int wx = -1, wy = -1;
    for (int y = 40; y < 560 && wx < 0; y += 20)
        for (int xx = 40; xx < 760 && wx < 0; xx += 20)
            if (std::all_of(bodies.begin(), bodies.end(),
                            [&](const blob& b) { return std::hypot(b.x - xx, b.y - y) > 90; }))
                wx = xx, wy = y;
    ASSERT_GE(wx, 0);
    x.click(wx, wy);
    screenshot cleared;
    EXPECT_TRUE(waituntil([&] { return (cleared = x.grab()).count(veil) < 300; }, 2s)) << "the panel stayed";
    savefailure(cleared, "click");
}

// Key l: each fish in its founder's colour (21 first fish, twelve colours:
// fish 1 is (230, 25, 75)), and no body in the usual blue; again, blue
// again.
TEST_F(livewindow, KeyLColoursTheFishByTheirFounders)
{
    const auto blue = [](const screenshot& s) { return s.count([](pixel p) { return p == bodycolour; }); };
    const auto founder1 = [](const screenshot& s) { return s.count([](pixel p) { return p == pixel{230, 25, 75}; }); };
    ASSERT_GT(blue(x.grab()), 21 * 300);
    x.tapkey(lineagekey);
    screenshot s;
    EXPECT_TRUE(waituntil([&] { return blue(s = x.grab()) == 0 && founder1(s) > 300; }, 5s))
        << "blue " << blue(s) << ", fish 1's colour " << founder1(s);
    x.tapkey(lineagekey);
    EXPECT_TRUE(waituntil([&] { return blue(s = x.grab()) > 21 * 300 && founder1(s) == 0; }, 5s));
    savefailure(s, "lineage-colours");
}

// Key v records what the window shows to a film named like the saves, in
// the program's working folder (the test's); again, it stops, says how many
// frames it kept, and the film plays them at the window's size.
TEST_F(livewindow, KeyVRecordsAFilmThatPlays)
{
    x.tapkey(videokey);
    ASSERT_TRUE(waituntil([&] { return app->errors().find("recording to ") != std::string::npos; }, 5s))
        << app->errors();
    // Forty-five steps filmed, one frame each: however slowly a busy
    // machine's ffmpeg takes them (the window waits for it).
    const auto first = stepcounter(x.grab());
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(waituntil(
        [&] {
            const auto now = stepcounter(x.grab());
            return now && *now >= *first + 45;
        },
        60s));
    x.tapkey(videokey);
    ASSERT_TRUE(waituntil([&] { return app->errors().find("Recorded ") != std::string::npos; }, 10s)) << app->errors();
    const std::string said = app->errors();
    const std::size_t at = said.find("Recorded ");
    const long frames = std::stol(said.substr(at + 9));
    const std::size_t to = said.find(" frames to ", at) + 11;
    const std::string name = said.substr(to, said.find(".mp4", to) + 4 - to);
    EXPECT_GT(frames, 30) << said;  // a frame a step
    const std::string probe =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,nb_read_frames -of csv=p=0 '" +
        name + "'";
    std::FILE* in = ::popen(probe.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char buf[128] = {};
    const std::string got = std::fgets(buf, sizeof buf, in) ? buf : "";
    ::pclose(in);
    EXPECT_EQ(got, "800,600," + std::to_string(frames) + "\n") << name;
    std::remove(name.c_str());
}

// An ffmpeg that falls behind (a stand-in that takes a frame or two a
// second): the window waits for it, frames kept, and says so in its status
// line (red, at the foot) and once on standard error.
struct slowffmpeg : livewindow {
    std::string folder;
    // The stand-in: a shell script, first on the PATH.
    virtual std::string name() const { return "slow"; }
    virtual const char* script() const
    {
        return "#!/bin/sh\nfor a; do last=$a; done\n"
               "while [ \"$(head -c 1920000 | wc -c)\" -gt 0 ]; do sleep 0.3; done\n: > \"$last\"\n";
    }
    void SetUp() override
    {
        folder = ::testing::TempDir() + name() + "-ffmpeg-" + std::to_string(::getpid());
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/ffmpeg";
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script(), f);
        std::fclose(f);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        ::setenv("PATH", (folder + ":" + std::getenv("PATH")).c_str(), 1);
        livewindow::SetUp();
    }
    void TearDown() override
    {
        livewindow::TearDown();
        std::filesystem::remove_all(folder);
    }
};

TEST_F(slowffmpeg, TheWindowWaitsForItAndSaysSo)
{
    x.tapkey(videokey);
    EXPECT_TRUE(waituntil([&] { return app->errors().find("waiting for ffmpeg") != std::string::npos; }, 10s))
        << app->errors();
    screenshot s;
    EXPECT_TRUE(waituntil(
        [&] {
            return (s = x.grab()).count([](pixel p) { return p == pixel{255, 96, 96}; }, 0, 580, 799, 599) > 100;
        },
        10s))
        << "no word of it at the foot of the window";
    x.tapkey(videokey);
    EXPECT_TRUE(waituntil([&] { return app->errors().find("Recorded ") != std::string::npos; }, 20s)) << app->errors();
    const std::string said = app->errors();
    const std::size_t to = said.find(" frames to ", said.find("Recorded ")) + 11;
    std::remove(said.substr(to, said.find(".mp4", to) + 4 - to).c_str());
    savefailure(s, "slow-ffmpeg");
}

// An ffmpeg that dies part way (a stand-in that takes a few frames and
// exits): the window says so once, stops recording, keeps the .part, goes on,
// and its exit status tells of the lost film. Before, every later frame said
// it again (182 lines in a few seconds) and the window exited 0.
struct dyingffmpeg : slowffmpeg {
    std::string name() const override { return "dying"; }
    const char* script() const override
    {
        return "#!/bin/sh\nfor a; do last=$a; done\nhead -c 9600000 > \"$last\"\nexit 1\n";
    }
    void TearDown() override
    {
        if (app && app->running()) {
            x.askclose();
            EXPECT_EQ(app->wait(10s), 1) << app->errors();
        }
        std::filesystem::remove_all(folder);
    }
};

TEST_F(dyingffmpeg, TheRecordingStopsOnceSaidAndTheExitStatusTellsOfIt)
{
    x.tapkey(videokey);
    ASSERT_TRUE(waituntil([&] { return app->errors().find("is not finished") != std::string::npos; }, 20s))
        << app->errors();
    const auto first = stepcounter(x.grab());
    ASSERT_TRUE(waituntil([&] { return stepcounter(x.grab()) != first; }, 10s)) << "the window stopped";
    const std::string said = app->errors();
    EXPECT_EQ(said.find("is not finished"), said.rfind("is not finished")) << said;
    EXPECT_NE(said.find("ffmpeg stopped taking its frames after 5"), std::string::npos) << said;
    const std::size_t at = said.find("the film ") + 9;
    const std::string part = said.substr(at, said.find(".part", at) + 5 - at);
    EXPECT_TRUE(std::filesystem::exists(part)) << part;
    std::remove(part.c_str());
}

// An ffmpeg stopped (SIGSTOP) while the window records holds the window up,
// as a slow one does; asked to close, the window gives it five seconds,
// then ends it and closes, the film kept as its .part, and its exit status
// tells of the lost film.
TEST_F(livewindow, AStoppedFfmpegLetsTheWindowClose)
{
    x.tapkey(videokey);
    ASSERT_TRUE(waituntil([&] { return app->errors().find("recording to ") != std::string::npos; }, 5s))
        << app->errors();
    const std::string said = app->errors();
    const std::size_t at = said.find("recording to ") + 13;
    const std::string film = said.substr(at, said.find(".mp4", at) + 4 - at);
    std::FILE* in = ::popen(("pgrep -P " + std::to_string(app->pid()) + " ffmpeg").c_str(), "r");
    ASSERT_NE(in, nullptr);
    char buf[32] = {};
    const int ffmpeg = std::fgets(buf, sizeof buf, in) ? std::atoi(buf) : 0;
    ::pclose(in);
    ASSERT_GT(ffmpeg, 0) << "no ffmpeg under the window";
    // Stopped once it has begun its film.
    ASSERT_TRUE(waituntil([&] { return std::filesystem::exists(film + ".part"); }, 10s)) << app->errors();
    ::kill(ffmpeg, SIGSTOP);
    sleepms(200);
    x.askclose();
    EXPECT_EQ(app->wait(60s), 1) << app->errors();
    EXPECT_NE(::kill(ffmpeg, 0), 0) << "ffmpeg was left behind";
    EXPECT_TRUE(std::filesystem::exists(film + ".part")) << app->errors();
    EXPECT_FALSE(std::filesystem::exists(film));
    std::remove((film + ".part").c_str());
}

// A tank larger than the screen is shown scaled down to fit it: the status
// text keeps its own size (the fixture reads the step counter), and a
// click on a fish, where the window shows it, opens its panel, scaled as
// the tank is.
struct scaledwindow : livewindow {
    std::vector<std::string> arguments() const override { return {"--set", "width=4000", "--set", "height=3000"}; }
};

TEST_F(scaledwindow, ShowsTheWholeTankAndAClickedFishsPanel)
{
    screenshot s = x.grab();
    ASSERT_LT(s.width, 4000);
    const double scale = s.width / 4000.0;
    EXPECT_NEAR(s.height / 3000.0, scale, 0.01);
    EXPECT_EQ(readnumber(s, 1 + 8 * 12, 1), 0) << "the status text is not at the screen's size";
    const double side = 150 * scale;  // the panel's veil, scaled
    bool shown = false;
    for (int tries = 0; tries < 6 && !shown; ++tries) {
        s = x.grab();
        std::optional<blob> target;
        for (const blob& b : fishbodies(s))
            if (b.area > 0.6 * 400 * scale * scale * 3.14 && b.x > 40 && b.x + side + 40 < s.width && b.y > 60 &&
                b.y + side + 40 < s.height)
                target = b;
        if (!target) {
            sleepms(200);
            continue;
        }
        x.click(target->x, target->y);
        shown = waituntil([&] { return (s = x.grab()).count(veil) > side * side / 3; }, 2s);
        if (shown) {
            int left = s.width, top = s.height;
            for (int y = 0; y < s.height; ++y)
                for (int xx = 0; xx < s.width; ++xx)
                    if (veil(s.at(xx, y))) left = std::min(left, xx), top = std::min(top, y);
            EXPECT_NEAR(left, target->x + 20 * scale, 40);
            EXPECT_NEAR(top, target->y + 20 * scale, 40);
            EXPECT_LT(s.count(veil), (side + 2) * (side + 2)) << "the panel is not scaled with the tank";
        }
    }
    EXPECT_TRUE(shown) << "no brain panel after clicking a fish in the scaled window";
    savefailure(s, "scaled-click");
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
    program app(programpath(), {}, {"DISPLAY", "WAYLAND_DISPLAY"});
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

}  // namespace
}  // namespace neurotank::e2e
