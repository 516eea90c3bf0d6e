// neurotank-headless: the simulation without a window, from a chosen seed or
// a saved tank, as fast as the processor allows. Prints exactly the lines the
// program would print, so a run can be replayed and compared.

#include "app/startup.h"
#include "platform/null_platform.h"
#include "tank/frame.h"
#include "tank/tankfile.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    using namespace neurotank;
    const bool stdoutclosed = securestandardstreams();
    const auto opt = commandline(runnerprogram, argc, argv);
    if (!opt) return opt.error();
    auto started = starttank(*opt, nullptr);
    if (!started) {
        complain(runnerprogram, started.error());
        return 2;
    }
    world& w = **started;
    w.drawing = 0;
    nullplatform p{stdoutlines(std::string(runnerprogram.name), stdoutclosed)};

    const auto start = std::chrono::steady_clock::now();
    const std::int64_t frames = runfor(w, p, opt->generations, opt->steps);
    if (opt->bench) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "%s rss_kb=%ld\n", benchline(frames, seconds, w).c_str(), usage.ru_maxrss);
    }
    if (p.failed()) return 1;
    if (!opt->save.empty()) {
        if (const status saved = savetank(w, opt->save); !saved) {
            complain(runnerprogram, saved.error());
            return 1;
        }
    }
    return 0;
}
