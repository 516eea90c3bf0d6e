// Watching evolution in the real window: the command line, speed steps,
// progress in the title, the chart, saving and resuming, and a log that
// cannot be written.

#include "tankview.h"
#include "xsession.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

namespace neurotank::e2e {
namespace {

using namespace std::chrono_literals;
using clk = std::chrono::steady_clock;

// What the headless runner prints for these arguments.
std::string headless(const std::string& args)
{
    const std::string out = ::testing::TempDir() + "watching-" + std::to_string(::getpid()) + ".out";
    const int raw = std::system((std::string(NEUROTANK_HEADLESS) + " " + args + " >" + out).c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << args;
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(out.c_str());
    return s.str();
}

int summaries(const std::string& out)
{
    static const std::regex summary("(^|\n)[0-9]+  length: ");
    return static_cast<int>(std::distance(std::sregex_iterator(out.begin(), out.end(), summary), {}));
}

struct window : ::testing::Test {
    std::unique_ptr<program> app;
    xsession x;

    void start(const std::vector<std::string>& args, program::stdoutto out = program::stdoutto::pipe)
    {
        ASSERT_TRUE(x.open()) << "no X display (run under xvfb-run)";
        app = std::make_unique<program>(NEUROTANK_PROGRAM, args, std::vector<std::string>{}, out);
        ASSERT_TRUE(x.findwindow("neurotank", *app, 10s)) << app->errors();
        x.movepointer(400, 300);  // keys go to the window under the pointer
        x.sync();
        // Live: the picture moves.
        const screenshot first = x.grab();
        ASSERT_TRUE(waituntil([&] { return !(x.grab() == first); }, 10s)) << "the window does not move";
    }
    // Waits for `text` on standard error.
    bool said(const std::string& text, std::chrono::milliseconds limit = 5s)
    {
        return waituntil([&] { return app->errors().find(text) != std::string::npos; }, limit);
    }
    // Waits for the title that drawing off shows.
    bool drawingoff()
    {
        return waituntil([&] { return x.title().starts_with("neurotank: generation "); }, 5s);
    }
    // Closes the window; the exit status.
    int close()
    {
        x.askclose();
        return app->wait(10s);
    }
    void TearDown() override
    {
        if (app && app->running()) app->signal(SIGKILL);
    }
    // Reads the output until `n` generations have ended (or `limit`).
    bool waitgenerations(int n, std::chrono::seconds limit)
    {
        return waituntil([&] { return summaries(app->output()) >= n; }, limit);
    }
};

bool whiteat(const screenshot& s, int x0, int y0, int x1, int y1)
{
    return s.count([](pixel p) { return p == white; }, x0, y0, x1, y1) > 10;
}

// The speed line, "Speed: 64 steps per frame", is some 400 white pixels; a
// fish swimming there brings a few dozen.
bool speedline(const screenshot& s)
{
    return s.count([](pixel p) { return p == white; }, 1, 39, 220, 46) > 200;
}

// Without --seed the program takes the clock's and names it; the headless
// runner given that seed prints the very lines the window printed.
TEST_F(window, TheSeedIsNamedAndReplaysInTheHeadlessRunner)
{
    start({});
    x.tapkey(spacekey);
    ASSERT_TRUE(waitgenerations(2, 60s));
    x.tapkey(spacekey);
    ASSERT_EQ(close(), 0) << app->errors();
    std::smatch m;
    const std::string err = app->errors();
    ASSERT_TRUE(std::regex_search(err, m, std::regex("^neurotank: seed ([0-9]+)\n"))) << err;
    const std::string out = app->output();
    EXPECT_EQ(out, headless("--seed " + m[1].str() + " --generations " + std::to_string(summaries(out))));
}

// Six presses of + (the unshifted = key) make 64 steps a shown frame: a
// generation of thousands of steps ends within seconds while the picture
// moves, and the status text says so; six of - bring back 60 steps a
// second and the plain status text.
TEST_F(window, SpeedStepsUpAndBackDown)
{
    start({"--seed", "5"});
    // A release and a press at once would look like the keyboard's own
    // repeat: a pause between presses, as a person's fingers make.
    for (int i = 0; i < 6; ++i) x.tapkey(equalkey), sleepms(60);
    const auto t0 = clk::now();
    screenshot a;
    EXPECT_TRUE(waituntil([&] { return speedline(a = x.grab()); }, 5s)) << "no speed line";
    ASSERT_EQ(a.width, 800) << "no picture";
    ASSERT_TRUE(waitgenerations(1, 20s)) << "no generation ended at 64 steps a frame";
    const double seconds = std::chrono::duration<double>(clk::now() - t0).count();
    std::cout << "first generation at 64 steps a frame: " << seconds << " s\n";
    const screenshot b = x.grab();
    EXPECT_FALSE(a == b) << "the picture does not move";

    for (int i = 0; i < 6; ++i) x.tapkey(minuskey), sleepms(60);
    EXPECT_TRUE(waituntil([&] { return !speedline(x.grab()); }, 5s)) << "the speed line stayed at 1 step a frame";
    std::optional<long> first, last;
    clk::time_point t1, t2;
    for (int tries = 0; tries < 20 && !first; ++tries) t1 = clk::now(), first = stepcounter(x.grab());
    sleepms(3000);
    for (int tries = 0; tries < 20 && !last; ++tries) t2 = clk::now(), last = stepcounter(x.grab());
    ASSERT_TRUE(first && last);
    ASSERT_GT(*last, *first) << "a generation ended during the measurement";
    const double rate = static_cast<double>(*last - *first) / std::chrono::duration<double>(t2 - t1).count();
    EXPECT_NEAR(rate, 60.0, 4.0);
    EXPECT_EQ(close(), 0);
}

// With drawing off the title tells the generation and the speed, about once
// a second: it is never ahead of the log, and never further behind it than
// the generations that end in about a second at the speed measured here.
TEST_F(window, TheTitleShowsProgressWithDrawingOff)
{
    start({"--seed", "6"});
    x.tapkey(spacekey);
    const std::regex form("neurotank: generation ([0-9]+), [0-9.]+ [kM]? ?steps/s");
    ASSERT_TRUE(waituntil([&] { return std::regex_match(x.title(), form); }, 5s)) << x.title();
    struct sample {
        clk::time_point at;
        int before, shown, after;
        std::string title;
    };
    std::vector<sample> samples;
    for (int i = 0; i < 6; ++i) {
        if (i) sleepms(1100);  // the title's own pace
        sample s{clk::now(), summaries(app->output()), -1, 0, x.title()};
        s.after = summaries(app->output());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(s.title, m, form)) << s.title;
        s.shown = std::stoi(m[1].str());
        samples.push_back(s);
    }
    const double seconds = std::chrono::duration<double>(samples.back().at - samples.front().at).count();
    const double pergeneration = (samples.back().after - samples.front().before) / seconds;
    std::cout << "generations per second with drawing off: " << pergeneration << "\n";
    // The title's second, the reads' own delay and generations that come
    // faster than the average: two and a half seconds of them, and two more.
    const int lag = static_cast<int>(pergeneration * 2.5) + 2;
    std::vector<int> shown;
    for (const sample& s : samples) {
        EXPECT_LE(s.shown, s.after) << s.title;
        EXPECT_GE(s.shown + lag, s.before) << s.title << " (" << pergeneration << " generations a second)";
        shown.push_back(s.shown);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_GE(std::unique(shown.begin(), shown.end()) - shown.begin(), 3) << "the generation in the title stands still";
    x.tapkey(spacekey);
    EXPECT_EQ(close(), 0);
}

// The chart over the tank: with drawing off it refreshes about once a second
// over the tank's frozen picture; without it the picture stays frozen.
TEST_F(window, TheChartRefreshesWhileTheTankStaysFrozen)
{
    start({"--seed", "7"});
    x.tapkey(chartkey);
    EXPECT_TRUE(waituntil([&] { return whiteat(x.grab(), 10, 336, 300, 344); }, 5s)) << "no chart title";
    x.tapkey(spacekey);
    ASSERT_TRUE(drawingoff()) << x.title();
    const screenshot a = x.grab();
    sleepms(2500);  // two refreshes of the chart
    const screenshot b = x.grab();
    // The chart and the status text change; the tank between them does not.
    EXPECT_FALSE(a == b) << "nothing refreshed with the chart on";
    int tankdiff = 0;
    for (int y = 50; y < 330; ++y)
        for (int xx = 0; xx < 800; ++xx) tankdiff += !(a.at(xx, y) == b.at(xx, y));
    EXPECT_EQ(tankdiff, 0) << "the tank's picture moved with drawing off";
    EXPECT_NE(stepcounter(a), stepcounter(b));

    x.tapkey(chartkey);  // chart off: nothing is shown with drawing off
    screenshot c;
    EXPECT_TRUE(waituntil([&] { return !whiteat(c = x.grab(), 10, 336, 300, 344); }, 5s)) << "the chart stayed";
    sleepms(1500);  // longer than the chart's refresh
    EXPECT_TRUE(c == x.grab()) << "the picture changed with drawing and chart off";
    EXPECT_FALSE(whiteat(c, 10, 336, 300, 344)) << "the chart stayed";
    x.tapkey(spacekey);
    EXPECT_EQ(close(), 0);
}

// Bad command lines are refused before any window opens.
TEST(CommandLine, BadArgumentsExitTwoWithoutAWindow)
{
    xsession x;
    ASSERT_TRUE(x.open());
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--seed", "abc"},
                                               {"--frobnicate"},
                                               {"--seed", "1", "--load", "x.tank"},
                                               {"--seed"},
                                               {"--load", "/nonexistent/x.tank"},
                                               {"extra"}}) {
        program app(NEUROTANK_PROGRAM, args);
        EXPECT_EQ(app.wait(10s), 2) << args[0];
        EXPECT_NE(app.errors().find("neurotank: "), std::string::npos) << args[0];
        EXPECT_FALSE(x.findwindow("neurotank", app, 300ms)) << args[0] << ": a window opened";
    }
    program help(NEUROTANK_PROGRAM, {"--help"});
    EXPECT_EQ(help.wait(10s), 0);
    for (const char* part : {"--seed S", "--load FILE", "--save FILE", "--version", "Space", "+ (or =)", "g ", "s "})
        EXPECT_NE(help.output().find(part), std::string::npos) << part;
}

// The window saves with key s and again when closed; the headless runner
// continues its save exactly: the window's lines and the continuation are
// the run that never stopped.
TEST_F(window, SavesWithKeySAndOnCloseAndTheHeadlessRunnerContinues)
{
    const std::string path = ::testing::TempDir() + "watching-" + std::to_string(::getpid()) + ".tank";
    std::remove(path.c_str());
    start({"--seed", "9", "--save", path});
    x.tapkey(spacekey);
    ASSERT_TRUE(waitgenerations(2, 60s));
    x.tapkey(savekey);
    EXPECT_TRUE(said("neurotank: saved generation ")) << app->errors();
    EXPECT_TRUE(std::filesystem::exists(path));
    ASSERT_EQ(close(), 0) << app->errors();
    const std::string out = app->output();
    const int ended = summaries(out);
    const std::string rest = headless("--load " + path + " --generations " + std::to_string(ended + 2));
    EXPECT_EQ(out + rest, headless("--seed 9 --generations " + std::to_string(ended + 2)));
    std::remove(path.c_str());
}

// Settings make the window the tank's size and name themselves in the
// title; the window prints and writes to its data file what the headless
// runner does with the same settings.
TEST_F(window, SettingsSizeTheWindowAndItsRunIsTheRunners)
{
    const std::string data = ::testing::TempDir() + "watching-" + std::to_string(::getpid()) + ".csv";
    const std::string want = ::testing::TempDir() + "watching-" + std::to_string(::getpid()) + "-runner.csv";
    std::remove(data.c_str());
    std::remove(want.c_str());
    start({"--seed", "12", "--set", "width=1000", "--set", "height=700", "--set", "pellets=35", "--data", data});
    const screenshot s = x.grab();
    EXPECT_EQ(s.width, 1000);
    EXPECT_EQ(s.height, 700);
    EXPECT_NE(x.title().find("[pellets=35 width=1000 height=700]"), std::string::npos) << x.title();
    x.tapkey(spacekey);
    ASSERT_TRUE(waitgenerations(2, 60s));
    x.tapkey(spacekey);
    ASSERT_EQ(close(), 0) << app->errors();
    const std::string out = app->output();
    const int ended = summaries(out);
    EXPECT_EQ(out, headless("--seed 12 --set width=1000 --set height=700 --set pellets=35 --generations " +
                            std::to_string(ended) + " --data " + want));
    std::ifstream a(data), b(want);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str());
    EXPECT_NE(sa.str().find("# width 1000\n"), std::string::npos);
    std::remove(data.c_str());
    std::remove(want.c_str());
}

// At 64 steps a shown frame, drawing on, the window's phylogeny file holds
// the row of every fish that left the tank, as the runner's does for the
// same seed and generations, and a row of each fish still in it. Before,
// the frames between two shown ones wrote no phylogeny rows: after three
// generations the file held 22 rows where it should hold 54.
TEST_F(window, AtSpeedThePhylogenyIsTheRunners)
{
    const std::string tree = ::testing::TempDir() + "watching-" + std::to_string(::getpid()) + ".phylogeny";
    const std::string want = tree + ".runner";
    std::remove(tree.c_str());
    start({"--seed", "3", "--phylogeny", tree});
    for (int i = 0; i < 6; ++i) x.tapkey(equalkey), sleepms(60);
    EXPECT_TRUE(waituntil([&] { return speedline(x.grab()); }, 5s)) << "no speed line";
    ASSERT_TRUE(waitgenerations(3, 60s)) << "three generations did not end at 64 steps a frame";
    ASSERT_EQ(close(), 0) << app->errors();
    const int ended = summaries(app->output());
    headless("--seed 3 --generations " + std::to_string(ended) + " --phylogeny " + want);
    // Rows of fish that left the tank have their destruction time (the
    // fourth column); those still in it have none.
    const auto rows = [](const std::string& file, bool gone) {
        std::ifstream in(file);
        std::vector<std::string> out;
        std::string line;
        std::getline(in, line);  // the header
        for (; std::getline(in, line);) {
            std::stringstream fields(line);
            std::string f;
            for (int i = 0; i < 4; ++i) std::getline(fields, f, ',');
            if (f.empty() != gone) out.push_back(line);
        }
        return out;
    };
    const std::vector<std::string> left = rows(tree, true), still = rows(tree, false);
    EXPECT_EQ(left, rows(want, true));
    // 21 founders and 11 children a generation: all that were born.
    EXPECT_EQ(left.size() + still.size(), 21u + 11u * static_cast<std::size_t>(ended));
    EXPECT_EQ(still.size(), 22u);
    std::remove(tree.c_str());
    std::remove(want.c_str());
}

// A tank larger than the screen is shown whole, scaled down.
TEST_F(window, ATankLargerThanTheScreenIsScaledDown)
{
    start({"--seed", "2", "--set", "width=2000", "--set", "height=1500", "--set", "pellets=200"});
    const screenshot s = x.grab();
    EXPECT_LE(s.width, 1024);
    EXPECT_LE(s.height, 768);
    EXPECT_NEAR(static_cast<double>(s.width) / s.height, 2000.0 / 1500.0, 0.02);
    // Pellets all over it: the whole tank, not a corner of it.
    int left = 0, right = 0;
    for (int y = 0; y < s.height; ++y)
        for (int xx = 0; xx < s.width; ++xx)
            if (pellet(s.at(xx, y))) (xx < s.width / 2 ? left : right)++;
    EXPECT_GT(left, 50);
    EXPECT_GT(right, 50);
    if (::testing::Test::HasFailure()) s.save(::testing::TempDir() + "scaled.ppm");
    EXPECT_EQ(close(), 0);
}

// Closing the terminal (SIGHUP) or SIGQUIT closes the window as SIGTERM
// does: with --save the tank is saved, and continues exactly.
TEST_F(window, HangUpAndQuitSignalsSaveTheTankAndClose)
{
    for (const int sig : {SIGHUP, SIGQUIT}) {
        const std::string path = ::testing::TempDir() + "watching-" + std::to_string(::getpid()) + "-signal.tank";
        std::remove(path.c_str());
        start({"--seed", "9", "--save", path});
        x.tapkey(spacekey);
        ASSERT_TRUE(waitgenerations(1, 60s));
        app->signal(sig);
        EXPECT_EQ(app->wait(10s), 0) << "signal " << sig << ": " << app->errors();
        EXPECT_NE(app->errors().find("neurotank: saved generation "), std::string::npos) << app->errors();
        const std::string out = app->output();
        const int ended = summaries(out);
        EXPECT_EQ(out + headless("--load " + path + " --generations " + std::to_string(ended + 2)),
                  headless("--seed 9 --generations " + std::to_string(ended + 2)))
            << "signal " << sig;
        std::remove(path.c_str());
    }
}

// A save on closing that fails keeps the window open and says so in it:
// s saves once the folder is back, and closing then saves again; with
// nothing saved since, a second close quits without saving, status 1.
TEST_F(window, ASaveThatFailsOnClosingKeepsTheWindowOpen)
{
    namespace fs = std::filesystem;
    for (const bool retry : {true, false}) {
        const fs::path folder = fs::path(::testing::TempDir()) / ("watching-" + std::to_string(::getpid()) + "-gone");
        fs::create_directories(folder);
        const std::string path = (folder / "t.tank").string();
        start({"--seed", "4", "--save", path});
        fs::remove_all(folder);  // after the check at start
        x.askclose();
        EXPECT_TRUE(said("neurotank: cannot save " + path)) << app->errors();
        // Still open, with the message at its foot.
        EXPECT_TRUE(waituntil(
            [&] {
                const screenshot s = x.grab();
                return app->running() && s.count(
                                             [](pixel p) {
                                                 return p == pixel{255, 96, 96};
                                             },
                                             0, 580, 799, 599) > 50;
            },
            5s))
            << "no message in the window";
        if (retry) {
            fs::create_directories(folder);
            x.tapkey(savekey);
            EXPECT_TRUE(said("neurotank: saved generation 0")) << app->errors();
            EXPECT_EQ(close(), 0) << app->errors();
            EXPECT_TRUE(fs::exists(path));
        } else {
            EXPECT_EQ(close(), 1) << app->errors();
            EXPECT_FALSE(fs::exists(path));
        }
        fs::remove_all(folder);
    }
}

// Without --save, key s writes a new file in the working folder named after
// what it holds, and names it.
TEST_F(window, KeySWithoutSaveNamesTheFileItWrote)
{
    start({"--seed", "11"});
    x.tapkey(savekey);
    EXPECT_TRUE(said("neurotank: saved generation ")) << app->errors();
    std::smatch m;
    const std::string err = app->errors();
    ASSERT_TRUE(std::regex_search(
        err, m, std::regex("saved generation 0 \\(step [0-9]+\\) to (neurotank-generation-0-step-[0-9]+\\.tank)")))
        << err;
    EXPECT_TRUE(std::filesystem::exists(m[1].str()));
    std::filesystem::remove(m[1].str());
    EXPECT_EQ(close(), 0);
}

// A log that cannot be written is reported once on standard error; the
// window keeps running and exits non-zero when closed.
TEST_F(window, ALogThatCannotBeWrittenIsReportedAndTheExitSaysSo)
{
    struct row {
        program::stdoutto out;
        const char* reason;
    };
    for (const row& r :
         {row{program::stdoutto::full, "No space left on device"},
          row{program::stdoutto::closed, "Bad file descriptor"}, row{program::stdoutto::brokenpipe, "Broken pipe"}}) {
        start({"--seed", "3"}, r.out);
        x.tapkey(spacekey);
        const std::string message = std::string("neurotank: cannot write standard output: ") + r.reason + "\n";
        EXPECT_TRUE(said(message, 20s)) << app->errors();
        // Further generations end, and would be written, with nothing more said.
        const std::regex form("neurotank: generation ([0-9]+), .*");
        std::smatch m;
        EXPECT_TRUE(waituntil(
            [&] {
                const std::string t = x.title();
                return std::regex_match(t, m, form) && std::stoi(m[1].str()) >= 5;
            },
            20s))
            << x.title();
        EXPECT_TRUE(app->running()) << r.reason;
        const std::string err = app->errors();
        EXPECT_EQ(err.find(message), err.rfind(message)) << "reported more than once: " << err;
        EXPECT_EQ(close(), 1) << r.reason;
    }
}

}  // namespace
}  // namespace neurotank::e2e
