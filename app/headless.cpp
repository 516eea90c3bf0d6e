// neurotank-headless: the simulation without a window, from a chosen seed or
// a saved tank, as fast as the processor allows. Prints exactly the lines the
// program would print, so a run can be replayed and compared.

#include "app/startup.h"
#include "platform/datafile.h"
#include "platform/files.h"
#include "platform/null_platform.h"
#include "platform/signals.h"
#include "tank/frame.h"
#include "tank/tankfile.h"

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

using namespace neurotank;

// Lines to standard output; a stop signal caught asks it to close, so the
// run ends after its frame.
class runnerplatform final : public nullplatform {
public:
    using nullplatform::nullplatform;
    bool closerequested() override { return stopsignals::caught() != 0; }
    void writedata(std::string_view row) override
    {
        if (data) data->writerow(row);
    }
    bool failed() const override { return nullplatform::failed() || (data && data->failed()); }

    std::unique_ptr<datafile> data;  // with --data
};

}  // namespace

int main(int argc, char** argv)
{
    const bool stdoutclosed = securestandardstreams();
    // A reader that has gone is a log that cannot be written: said, and the
    // tank still saved.
    std::signal(SIGPIPE, SIG_IGN);
    const auto opt = commandline(runnerprogram, argc, argv);
    if (!opt) return opt.error();
    // Where the tank goes is known good before the work starts.
    if (!opt->save.empty()) {
        if (const status ok = checkreplaceable(opt->save); !ok) {
            complain(runnerprogram, "cannot save " + opt->save + ": " + ok.error());
            return 2;
        }
        stopsignals::catchsignals({SIGINT, SIGTERM, SIGHUP});
    }
    auto started = starttank(*opt, nullptr);
    if (!started) {
        complain(runnerprogram, started.error());
        return 2;
    }
    world& w = **started;
    w.drawing = 0;
    runnerplatform p{stdoutlines(std::string(runnerprogram.name), stdoutclosed)};
    if (!opt->data.empty()) {
        auto data = datafile::open(opt->data, datahead(w), std::string(runnerprogram.name));
        if (!data) {
            complain(runnerprogram, "cannot write " + opt->data + ": " + data.error());
            return 2;
        }
        p.data = std::move(*data);
    }

    const auto start = std::chrono::steady_clock::now();
    const std::int64_t frames = runfor(w, p, opt->generations, opt->steps);
    if (opt->bench) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "%s rss_kb=%ld\n", benchline(frames, seconds, w).c_str(), usage.ru_maxrss);
    }

    // Why the run stopped short, if it did: the status says so.
    int exitstatus = 0;
    if (p.failed()) exitstatus = 1;
    if (atlimit(w) && w.generation < opt->generations && frames < opt->steps) {
        complain(runnerprogram, "stopped at generation " + std::to_string(w.generation) + ", step " +
                                    std::to_string(w.simstep) + ": the counters go no further");
        exitstatus = 1;
    }
    if (const int sig = stopsignals::caught()) exitstatus = 128 + sig;
    if (!opt->save.empty()) {
        if (const status saved = savetank(w, opt->save); !saved) {
            complain(runnerprogram, saved.error());
            return 1;
        }
        if (exitstatus != 0) complain(runnerprogram, savednote(w, opt->save));
    }
    return exitstatus;
}
