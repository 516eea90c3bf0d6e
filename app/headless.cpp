// neurotank-headless: the simulation without a window, from a chosen seed or
// a saved tank, as fast as the processor allows. Prints exactly the lines the
// program would print, so a run can be replayed and compared. As a job
// (--checkpoint), it saves its tank now and then and when stopped, and run
// again goes on from there: its files end as those of a job never stopped.

#include "app/startup.h"
#include "base/numbers.h"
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
#include <filesystem>
#include <string>
#include <utility>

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

// A checkpoint: the first line says how long the log and the data file
// were when it was taken; the tank follows.
constexpr std::string_view checkpointformat = "neurotank-checkpoint 1";

struct checkpointed {
    std::unique_ptr<world> w;
    std::uint64_t logbytes = 0, databytes = 0;
};

result<checkpointed> readcheckpoint(const std::string& path, const options& opt)
{
    const auto text = readwholefile(path, std::size_t{256} << 20);
    if (!text) return failure{"cannot read the checkpoint " + path + ": " + text.error()};
    const std::size_t eol = text->find('\n');
    const std::string first = text->substr(0, eol);
    // "<format> log N data M", each length a whole number of bytes.
    std::uint64_t logbytes = 0, databytes = 0;
    bool ok = eol != std::string::npos && first.starts_with(std::string(checkpointformat) + " log ");
    if (ok) {
        std::string_view rest = std::string_view(first).substr(checkpointformat.size() + 5);
        const std::size_t mid = rest.find(" data ");
        const auto log = parsewhole<std::uint64_t>(rest.substr(0, mid));
        const auto data = mid == std::string_view::npos ? log : parsewhole<std::uint64_t>(rest.substr(mid + 6));
        ok = mid != std::string_view::npos && log && data;
        if (ok) logbytes = *log, databytes = *data;
    }
    if (!ok)
        return failure{path + ":1: not a checkpoint (it should begin with '" + std::string(checkpointformat) +
                       " log BYTES data BYTES')"};
    checkpointed c{std::make_unique<world>(0u), logbytes, databytes};
    if (const auto read = readtank(std::string_view(*text).substr(eol + 1), *c.w); !read)
        return failure{path + ":" + std::to_string(read.error().line + 1) + ": " + read.error().what};
    const auto wanted = resolvesettings(opt.settings);
    if (c.w->startseed != opt.seed || !wanted || !(c.w->settings == *wanted))
        return failure{"the checkpoint " + path + " is of another job (seed " +
                       (c.w->startseed ? std::to_string(*c.w->startseed) : std::string("unknown")) + ", " +
                       (changedsettings(c.w->settings).empty() ? std::string("default settings")
                                                               : "settings " + changedsettings(c.w->settings)) +
                       "); remove it to start this one"};
    return c;
}

status writecheckpoint(const std::string& path, const world& w, runnerplatform& p, bool tofile)
{
    std::uint64_t logbytes = 0, databytes = 0;
    if (tofile) {
        const auto size = flushedsize(stdout);
        if (!size) return failure{size.error()};
        logbytes = *size;
    }
    if (p.data) {
        const auto size = p.data->size();
        if (!size) return failure{size.error()};
        databytes = *size;
    }
    const auto tank = writetank(w);
    if (!tank) return failure{tank.error()};
    const std::string text = std::string(checkpointformat) + " log " + std::to_string(logbytes) + " data " +
                             std::to_string(databytes) + "\n" + *tank;
    if (const status saved = replacefile(path, text); !saved) return failure{"cannot save " + path + ": " + saved.error()};
    return done{};
}

}  // namespace

int main(int argc, char** argv)
{
    const bool stdoutclosed = securestandardstreams();
    // A reader that has gone is a log that cannot be written: said, and the
    // tank still saved.
    std::signal(SIGPIPE, SIG_IGN);
    const auto opt = commandline(runnerprogram, argc, argv);
    if (!opt) return opt.error();
    if (!opt->save.empty() || !opt->checkpoint.empty()) stopsignals::catchsignals({SIGINT, SIGTERM, SIGHUP});

    // A job that has a checkpoint goes on from it, its log and data cut back
    // to what they were then; one that has none starts them anew.
    const bool job = !opt->checkpoint.empty();
    const bool resume = job && std::filesystem::exists(opt->checkpoint);
    std::unique_ptr<world> started;
    if (resume) {
        auto c = readcheckpoint(opt->checkpoint, *opt);
        if (!c) {
            complain(runnerprogram, c.error());
            return 2;
        }
        for (const auto& [file, bytes] : {std::pair{opt->log, c->logbytes}, std::pair{opt->data, c->databytes}}) {
            if (file.empty()) continue;
            if (const status cut = cutfile(file, bytes); !cut) {
                complain(runnerprogram, "cannot go back to the checkpoint in " + file + ": " + cut.error());
                return 2;
            }
        }
        started = std::move(c->w);
    } else {
        auto s = starttank(*opt, nullptr);
        if (!s) {
            complain(runnerprogram, s.error());
            return 2;
        }
        started = std::move(*s);
        if (job)
            for (const std::string* file : {&opt->log, &opt->data})
                if (!file->empty()) std::filesystem::remove(*file);
    }
    world& w = *started;
    w.drawing = 0;
    if (!opt->log.empty() && !std::freopen(opt->log.c_str(), "a", stdout)) {
        complain(runnerprogram, "cannot write " + opt->log);
        return 2;
    }
    runnerplatform p{stdoutlines(std::string(runnerprogram.name), stdoutclosed && opt->log.empty(),
                                 opt->log.empty() ? "standard output" : opt->log)};
    if (!opt->data.empty()) {
        // A resumed job's data file was cut back to its checkpoint: its own.
        auto data = resume ? datafile::open(opt->data, datahead(w), std::string(runnerprogram.name), false)
                           : opendatafile(opt->data, w, runnerprogram, !opt->load.empty());
        if (!data) {
            complain(runnerprogram, resume ? "cannot write " + opt->data + ": " + data.error() : data.error());
            return 2;
        }
        p.data = std::move(*data);
    }

    // Runs in stretches of 10 to 40 ms whatever a frame costs, so that the
    // clock and the stop signals are looked at often in a tank of 10,000
    // fish and seldom enough to cost nothing in a small one. A checkpoint
    // is taken after each stretch that ends past its time, and never once
    // the log or the data file has failed: it would hold generations that
    // never reached them.
    const auto start = std::chrono::steady_clock::now();
    const auto duration = [](double s) {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
    };
    auto checkpointdue = start + duration(opt->every);
    std::int64_t frames = 0, stretch = 1;
    for (;;) {
        const auto began = std::chrono::steady_clock::now();
        const std::int64_t want = std::min(stretch, opt->steps - frames);
        const std::int64_t ran = runfor(w, p, opt->generations, want);
        frames += ran;
        const auto now = std::chrono::steady_clock::now();
        if (now - began < std::chrono::milliseconds(10) && stretch < (std::int64_t{1} << 24)) stretch *= 2;
        else if (now - began > std::chrono::milliseconds(40) && stretch > 1) stretch /= 2;
        const bool over = ran < want || frames >= opt->steps || w.generation >= opt->generations ||
                          stopsignals::caught() != 0;
        if (job && !p.failed() && (over || now >= checkpointdue)) {
            if (const status saved = writecheckpoint(opt->checkpoint, w, p, !opt->log.empty()); !saved) {
                complain(runnerprogram, saved.error());
                return 1;
            }
            checkpointdue = std::chrono::steady_clock::now() + duration(opt->every);
        }
        if (over) break;
    }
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
    if (const int sig = stopsignals::caught()) {
        exitstatus = 128 + sig;
        if (job) complain(runnerprogram, "stopped by signal " + std::to_string(sig) + "; " + opt->checkpoint +
                                             " holds generation " + std::to_string(w.generation) + ", step " +
                                             std::to_string(w.simstep) + ": run the same command again to go on");
    }
    // A job's tank is its last: a stopped job saves only its checkpoint,
    // and one whose log or data file failed saves nothing, so that it is
    // never taken for finished; run again, it goes on from its checkpoint.
    if (job && p.failed())
        complain(runnerprogram, "the job's output failed; " + opt->checkpoint +
                                    " holds what reached it: run the same command again to go on");
    if (!opt->save.empty() && !(job && (stopsignals::caught() || p.failed()))) {
        if (const status saved = savetank(w, opt->save); !saved) {
            complain(runnerprogram, saved.error());
            return 1;
        }
        if (exitstatus != 0) complain(runnerprogram, savednote(w, opt->save));
    }
    return exitstatus;
}
