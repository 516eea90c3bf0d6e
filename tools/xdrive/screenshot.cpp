// neurotank-screenshot: the picture at the top of the README, taken from a
// real run: a live generation with one fish's brain panel showing.
//
//   neurotank-screenshot PROGRAM OUT.ppm [ARG...]
//
// Runs PROGRAM (with ARGs) on the current X display, waits for the tank to
// fill with motion, clicks a fish that stands clear and saves the window.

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
    program app(argv[1], std::vector<std::string>(argv + 3, argv + argc));
    if (!x.findwindow("neurotank", 10s)) {
        std::fprintf(stderr, "neurotank-screenshot: the window did not appear\n%s", app.errors().c_str());
        return 1;
    }
    x.movepointer(400, 300);
    sleepms(4000);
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
