// neurotank-headless: the simulation without a window, from a chosen seed or
// a saved tank, as fast as the processor allows. Prints exactly the lines the
// program would print, so a run can be replayed and compared. As a job
// (--checkpoint), it saves its tank now and then and when stopped, and run
// again goes on from there: its files end as those of a job never stopped.

#include "app/checkpoint.h"
#include "app/outputs.h"
#include "base/exitstatus.h"
#include "app/video.h"
#include "app/startup.h"
#include "system/datafile.h"
#include "system/files.h"
#include "platform/null_platform.h"
#include "system/signals.h"
#include "system/statusline.h"
#include "tank/frame.h"
#include "app/tankfiles.h"
#include "tank/tankfile.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace {

using namespace neurotank;

// Nothing drawn; a stop signal caught asks it to close, so the run ends
// after its frame.
class runnerplatform final : public nullplatform {
public:
    bool closerequested() override { return stopsignals::caught() != 0; }
};

// The tank a run starts from: a job's checkpoint when it has one (its log
// and data cut back to it), or the one the options ask for. `resumed` says
// which: a resumed job's files are its own.
struct start {
    std::unique_ptr<world> w;
    bool resumed = false;
};

result<start> starting(const options& opt)
{
    const bool job = !opt.checkpoint.empty();
    if (job && std::filesystem::exists(opt.checkpoint)) {
        auto c = readcheckpoint(opt.checkpoint, opt);
        if (!c) return c.passon();
        if (const status cut = cutback(opt, *c); !cut) return cut.passon();
        return start{std::move(c->w), true};
    }
    auto s = starttank(opt, nullptr);
    if (!s) return s.passon();
    // A job with no checkpoint starts its log and data file anew.
    if (job)
        for (const std::string* file : {&opt.log, &opt.data, &opt.phylogeny})
            if (!file->empty()) std::filesystem::remove(*file);
    return start{std::move(*s), false};
}

// Where the run's lines and rows go: a resumed job's files are its own, a
// loaded tank's are continued, and a new run's are started anew.
result<std::unique_ptr<outputs>> runoutputs(const options& opt, const start& s, bool stdoutclosed)
{
    const datastart how = s.resumed ? datastart::resumed : opt.load.empty() ? datastart::anew : datastart::continued;
    return openoutputs(opt, *s.w, runnerprogram, how, stdoutclosed);
}

// A checkpoint now, with the lengths the log and the data file have.
status checkpoint(const options& opt, const world& w, outputs& p)
{
    std::uint64_t logbytes = 0, databytes = 0, phylogenybytes = 0;
    if (!opt.log.empty()) {
        const auto size = flushedsize(stdout);
        if (!size) return size.passon();
        logbytes = *size;
    }
    if (p.data) {
        const auto size = p.data->size();
        if (!size) return size.passon();
        databytes = *size;
    }
    if (p.phylogeny) phylogenybytes = p.phylogeny->rowsize();
    return writecheckpoint(opt.checkpoint, w, logbytes, databytes, phylogenybytes);
}

// The generation, the speed and the time to go, on standard error: on a
// terminal drawn again each second, with --progress elsewhere a line every
// 10 seconds.
class progressline {
public:
    progressline(const options& opt, const world& w)
        : on_(opt.progress || isatty(STDERR_FILENO) == 1),
          line_(std::string(runnerprogram.name), stderr, std::chrono::seconds(10)),
          target_(opt.generations),
          firstgeneration_(w.generation)
    {
    }
    void show(const world& w, std::int64_t frames, bool end)
    {
        if (!on_ || !line_.due(end)) return;
        const double seconds = line_.seconds();
        const double rate =
            seconds > secondsthen_ ? static_cast<double>(frames - framesthen_) / (seconds - secondsthen_) : 0;
        secondsthen_ = seconds;
        framesthen_ = frames;
        std::string line = "generation " + std::to_string(w.generation) +
                           (target_ < lastgeneration ? " of " + std::to_string(target_) : std::string()) + ", " +
                           speedtext(rate);
        const std::int64_t done = w.generation - firstgeneration_;
        if (done > 0 && w.generation < target_ && target_ < lastgeneration)
            line += ", about " +
                    durationtext(seconds / static_cast<double>(done) * static_cast<double>(target_ - w.generation)) +
                    " to go";
        line_.show(line, end);
    }

private:
    bool on_;
    statusline line_;
    std::int64_t target_;
    std::int32_t firstgeneration_;
    double secondsthen_ = 0;
    std::int64_t framesthen_ = 0;
};

// Runs to the options' end (or a stop signal, or a failure): the frames
// run, or why a checkpoint could not be saved. In stretches of 10 to 40 ms
// whatever a frame costs, so that the clock and the stop signals are
// looked at often in a tank of 10,000 fish and seldom enough to cost
// nothing in a small one. A job takes a checkpoint after each stretch that
// ends past its time, and never once the log or the data file has failed:
// it would hold generations that never reached them.
result<std::int64_t> run(const options& opt, world& w, outputs& p, film* movie)
{
    const bool job = !opt.checkpoint.empty();
    const auto duration = [](double s) {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
    };
    auto checkpointdue = std::chrono::steady_clock::now() + duration(opt.every);
    std::int64_t frames = 0, stretch = 1;
    progressline shown(opt, w);
    runnerplatform drawn;
    for (;;) {
        const auto began = std::chrono::steady_clock::now();
        const std::int64_t want = std::min(stretch, opt.steps - frames);
        const std::int64_t ran =
            movie ? movie->runfor(w, p, opt.generations, want) : runfor(w, drawn, p, opt.generations, want);
        frames += ran;
        const auto now = std::chrono::steady_clock::now();
        if (now - began < std::chrono::milliseconds(10) && stretch < (std::int64_t{1} << 24))
            stretch *= 2;
        else if (now - began > std::chrono::milliseconds(40) && stretch > 1)
            stretch /= 2;
        const bool over =
            ran < want || frames >= opt.steps || w.generation >= opt.generations || stopsignals::caught() != 0;
        if (job && !p.failed() && (over || now >= checkpointdue)) {
            if (const status saved = checkpoint(opt, w, p); !saved) return saved.passon();
            checkpointdue = std::chrono::steady_clock::now() + duration(opt.every);
        }
        shown.show(w, frames, over);
        if (over) return frames;
    }
}

// The run's end: why it stopped short, if it did, and its tank saved where
// --save asks. The exit status.
int finish(const options& opt, const world& w, const outputs& p, std::int64_t frames)
{
    const bool job = !opt.checkpoint.empty();
    int ending = p.failed() ? exitstatus::failed : exitstatus::done;
    if (atlimit(w) && w.generation < opt.generations && frames < opt.steps) {
        complain(runnerprogram, "stopped at generation " + std::to_string(w.generation) + ", step " +
                                    std::to_string(w.simstep) + ": the counters go no further");
        ending = exitstatus::failed;
    }
    if (const int sig = stopsignals::caught()) {
        ending = exitstatus::stoppedby(sig);
        if (job)
            complain(runnerprogram, "stopped by signal " + std::to_string(sig) + "; " + opt.checkpoint +
                                        " holds generation " + std::to_string(w.generation) + ", step " +
                                        std::to_string(w.simstep) + ": run the same command again to go on");
    }
    // A job's tank is its last: a stopped job saves only its checkpoint,
    // and one whose log or data file failed saves nothing, so that it is
    // never taken for finished; run again, it goes on from its checkpoint.
    if (job && p.failed())
        complain(runnerprogram, "the job's output failed; " + opt.checkpoint +
                                    " holds what reached it: run the same command again to go on");
    // The brains' files after the tank: a fish not found loses no work.
    const auto brainfiles = [&](int sofar) {
        if (const status drawn = writebrainfiles(opt, w); !drawn) {
            complain(runnerprogram, drawn.error());
            return sofar == exitstatus::done ? exitstatus::refused : sofar;
        }
        return sofar;
    };
    if (opt.save.empty() || (job && (stopsignals::caught() || p.failed()))) return brainfiles(ending);
    if (const status saved = savetank(w, opt.save); !saved) {
        complain(runnerprogram, saved.error());
        return brainfiles(exitstatus::failed);
    }
    if (ending != exitstatus::done) complain(runnerprogram, savednote(w, opt.save));
    return brainfiles(ending);
}

// The film --video asks for, started (none without --video); or why not:
// only of generations the run reaches, and through a symbolic link as a
// save goes (the film and its .part beside the file the link names).
result<std::unique_ptr<film>> startfilm(const options& opt, const world& w)
{
    if (opt.video.empty()) return std::unique_ptr<film>();
    if (w.generation >= opt.generations || opt.steps == 0)
        return failure{"--video " + opt.video + ": the run takes no step (the tank is at generation " +
                       std::to_string(w.generation) + "), so no frame would be filmed"};
    videooptions v{filmtarget(opt.video), opt.videoevery, std::nullopt, static_cast<std::int32_t>(opt.videofrom),
                   opt.videochart};
    if (opt.videosize) v.size = shownsize{opt.videosize->first, opt.videosize->second};
    auto started = film::start(v, w);
    if (!started) return failure{"cannot film to " + opt.video + ": " + started.error()};
    // A stop ends the run within its frame and five seconds, even with
    // ffmpeg stopped: the film then stays as its .part.
    (*started)->giveupwhen([] { return stopsignals::caught() != 0; }, std::chrono::seconds(5));
    return std::move(*started);
}

// The film ends whatever ended the run (a caught signal too), its frames so
// far kept. Whether it failed, which fails the run, its other outputs kept.
bool endfilm(film* movie)
{
    if (!movie) return false;
    const bool broke = movie->broken();
    if (const status ended = movie->finish(); !ended) {
        complain(runnerprogram, ended.error());
        return true;
    }
    return broke;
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
    if (!opt->save.empty() || !opt->checkpoint.empty() || !opt->video.empty())
        stopsignals::catchsignals({SIGINT, SIGTERM, SIGHUP});

    auto s = starting(*opt);
    if (!s) {
        complain(runnerprogram, s.error());
        return exitstatus::refused;
    }
    world& w = *s->w;
    w.drawing = 0;
    w.threads = threadsfor(*opt);
    const auto p = runoutputs(*opt, *s, stdoutclosed);
    if (!p) {
        complain(runnerprogram, p.error());
        return exitstatus::refused;
    }

    auto movie = startfilm(*opt, w);
    if (!movie) {
        complain(runnerprogram, movie.error());
        return exitstatus::refused;
    }

    const auto began = std::chrono::steady_clock::now();
    const auto frames = run(*opt, w, **p, movie->get());
    const bool filmfailed = endfilm(movie->get());
    // The fish still in the tank close the phylogeny, whatever ended the run.
    closephylogeny(w, **p);
    if (!frames) {
        complain(runnerprogram, frames.error());
        return exitstatus::failed;
    }
    if (opt->bench) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "%s rss_kb=%ld\n", benchline(*frames, seconds, w).c_str(), usage.ru_maxrss);
    }
    const int ending = finish(*opt, w, **p, *frames);
    return ending == exitstatus::done && filmfailed ? exitstatus::failed : ending;
}
