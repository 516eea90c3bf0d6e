// neurotank-windowbench: the window program's speed, measured as a user
// meets it, next to the headless runner's on the same seed.
//
//   neurotank-windowbench PROGRAM HEADLESS SEED GENERATIONS [chart]
//   neurotank-windowbench PROGRAM --tank NAME=VALUE...
//
// With "chart" the evolution chart is on during the flat-out run (it then
// refreshes once a second over the frozen tank).
//
// Flat out: Space at once, then the time until GENERATIONS generations have
// ended, against the headless runner over the same generations. With
// drawing on: the share of one core the program uses over ten seconds at
// 60 frames a second.
//
// With --tank: a new tank of those settings (say fish=10000), its frames a
// second with drawing on, read off the status text's step counter over ten
// seconds, and its steps a second with drawing off, over five.

#include "tankview.h"
#include "xsession.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <optional>

namespace {

using namespace neurotank::e2e;
using namespace std::chrono_literals;
using clk = std::chrono::steady_clock;

// Steps and generations in a log: the sum of the summary lines' lengths.
long long steps(const std::string& log, int& generations)
{
    static const std::regex summary("(^|\n)[0-9]+  length: ([0-9]+)");
    long long total = 0;
    generations = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), summary); it != std::sregex_iterator(); ++it)
        total += std::stoll((*it)[2].str()), ++generations;
    return total;
}

// CPU time used by `pid`, in seconds.
double cputime(int pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream in(s.substr(s.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The step counter as the window shows it, asked until it can be read.
std::optional<long> counter(xsession& x, clk::time_point& when)
{
    for (int tries = 0; tries < 50; ++tries) {
        when = clk::now();
        if (const auto n = stepcounter(x.grab())) return n;
        sleepms(20);
    }
    return std::nullopt;
}

int bigtank(const std::string& programpath, const std::vector<std::string>& settings)
{
    xsession x;
    if (!x.open()) {
        std::fprintf(stderr, "neurotank-windowbench: no X display (run it under xvfb-run)\n");
        return 1;
    }
    std::vector<std::string> args{"--seed", "1"};
    for (const std::string& s : settings) args.push_back("--set"), args.push_back(s);
    program app(programpath, args);
    if (!x.findwindow("neurotank", app, 60s)) return 1;
    x.movepointer(100, 100);
    sleepms(2000);
    clk::time_point t0, t1;
    const auto first = counter(x, t0);
    sleepms(10000);
    const auto last = counter(x, t1);
    if (!first || !last) {
        std::fprintf(stderr, "neurotank-windowbench: the step counter cannot be read\n");
        return 1;
    }
    const double drawn = static_cast<double>(*last - *first) / std::chrono::duration<double>(t1 - t0).count();
    // Drawing off: the picture stays, the counter with it; the log's lines
    // say nothing before a generation ends, so the title's speed is read.
    x.tapkey(spacekey);
    sleepms(5000);
    const std::string title = x.title();
    x.askclose();
    app.wait(30s);
    std::printf(
        "window at %s: drawing on %.1f frames per second; drawing off, the title says: %s\n",
        [&] {
            std::string all;
            for (const std::string& s : settings) all += (all.empty() ? "" : " ") + s;
            return all;
        }()
            .c_str(),
        drawn, title.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[2]) == "--tank") return bigtank(argv[1], {argv + 3, argv + argc});
    if (argc != 5 && !(argc == 6 && std::string(argv[5]) == "chart")) {
        std::fprintf(stderr, "usage: neurotank-windowbench PROGRAM HEADLESS SEED GENERATIONS [chart]\n");
        return 2;
    }
    const std::string programpath = argv[1], headless = argv[2], seed = argv[3];
    const int generations = std::stoi(argv[4]);
    xsession x;
    if (!x.open()) {
        std::fprintf(stderr, "neurotank-windowbench: no X display (run it under xvfb-run)\n");
        return 1;
    }

    // Flat out in the window.
    double windowrate = 0;
    long long windowsteps = 0;
    {
        program app(programpath, {"--seed", seed});
        if (!x.findwindow("neurotank", app, 10s)) return 1;
        x.movepointer(400, 300);
        sleepms(300);
        if (argc == 6) x.tapkey(chartkey), sleepms(100);
        x.tapkey(spacekey);
        const auto start = clk::now();
        int ended = 0;
        while (ended < generations && clk::now() - start < 600s) {
            windowsteps = steps(app.output(), ended);
            sleepms(2);
        }
        const double seconds = std::chrono::duration<double>(clk::now() - start).count();
        windowrate = static_cast<double>(windowsteps) / seconds;
        x.askclose();
        app.wait(10s);
    }

    // The headless runner over the same generations.
    const auto start = clk::now();
    std::FILE* run =
        ::popen((headless + " --seed " + seed + " --generations " + std::to_string(generations)).c_str(), "r");
    std::string log;
    for (char buf[4096]; std::fgets(buf, sizeof buf, run);) log += buf;
    ::pclose(run);
    const double seconds = std::chrono::duration<double>(clk::now() - start).count();
    int ended = 0;
    const double headlessrate = static_cast<double>(steps(log, ended)) / seconds;

    // Drawing on, 60 frames a second.
    double share = 0;
    {
        program app(programpath, {"--seed", seed});
        if (!x.findwindow("neurotank", app, 10s)) return 1;
        sleepms(2000);
        const double c0 = cputime(app.pid());
        sleepms(10000);
        share = (cputime(app.pid()) - c0) / 10.0;
        x.askclose();
        app.wait(10s);
    }

    std::printf(
        "seed %s, %d generations: window flat out%s %.0f steps/s, headless %.0f steps/s (%.2fx); "
        "drawing on: %.1f%% of a core\n",
        seed.c_str(), generations, argc == 6 ? " with the chart" : "", windowrate, headlessrate,
        windowrate / headlessrate, share * 100.0);
    return 0;
}
