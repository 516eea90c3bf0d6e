// neurotank-screenshot: the README's pictures, taken from real runs.
//
//   neurotank-screenshot PROGRAM OUT.ppm [--chart] [ARG...]
//
// Runs PROGRAM (with ARGs) on the current X display, waits for the tank to
// fill with motion, clicks a fish that stands clear and saves the window.
// With --chart it first lets evolution run at 1024 steps a frame for half a
// minute and then shows the evolution chart instead.

#include "tankview.h"
#include "xsession.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace neurotank::e2e;
    using namespace std::chrono_literals;
    if (argc < 3) {
        std::fprintf(stderr, "usage: neurotank-screenshot PROGRAM OUT.ppm [ARG...]\n");
        return 2;
    }
    xsession x;
    if (!x.open()) {
        std::fprintf(stderr, "neurotank-screenshot: no X display (run it under xvfb-run)\n");
        return 1;
    }
    const bool chart = argc > 3 && std::string(argv[3]) == "--chart";
    program app(argv[1], std::vector<std::string>(argv + (chart ? 4 : 3), argv + argc));
    if (!x.findwindow("neurotank", app, 10s)) {
        std::fprintf(stderr, "neurotank-screenshot: the window did not appear\n%s", app.errors().c_str());
        return 1;
    }
    x.movepointer(400, 300);
    sleepms(chart ? 500 : 4000);
    if (chart) {
        for (int i = 0; i < 10; ++i) x.tapkey(equalkey), sleepms(60);
        sleepms(30000);
        for (int i = 0; i < 10; ++i) x.tapkey(minuskey), sleepms(60);
        x.tapkey(chartkey);
        sleepms(1000);
        x.movepointer(799, 599);
        sleepms(100);
        const bool saved = x.grab().save(argv[2]);
        x.askclose();
        app.wait(5s);
        return saved ? 0 : 1;
    }
    for (int tries = 0; tries < 10; ++tries) {
        const auto target = clearfish(x.grab());
        if (!target) {
            sleepms(300);
            continue;
        }
        x.click(target->x, target->y);
        sleepms(700);
        if (panelshown(x.grab())) {
            x.movepointer(799, 599);
            sleepms(100);
            const bool saved = x.grab().save(argv[2]);
            x.askclose();
            app.wait(5s);
            if (!saved) {
                std::fprintf(stderr, "neurotank-screenshot: cannot write %s\n", argv[2]);
                return 1;
            }
            return 0;
        }
    }
    std::fprintf(stderr, "neurotank-screenshot: could not select a fish\n");
    return 1;
}
