// neurotank-sweep: an experiment's jobs (every combination of its settings'
// values, for every seed) run by the engines researchers already use: GNU
// parallel on this machine's cores or over ssh, or a Slurm array job. Each
// job is the headless runner with a checkpoint, so running the sweep again
// skips what finished and goes on with what was stopped. `report` turns
// the jobs' data files into one table and one picture.

#include "app/startup.h"
#include "base/exitstatus.h"
#include "study/engines.h"
#include "study/experiment.h"
#include "study/lineages.h"
#include "study/comparisons.h"
#include "study/report.h"
#include "study/reportgp.h"  // study/report.gp, made at build time
#include "study/sweepfolder.h"
#include "base/numbers.h"
#include "base/text.h"
#include "system/files.h"
#include "system/process.h"
#include "system/statusline.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace neurotank;
namespace fs = std::filesystem;

// What the commands do, after the usage lines and the options.
constexpr std::string_view commandstext =
    "commands:\n"
    "run      runs every job of the experiment file (settings as a settings file\n"
    "         has them, a value or a comma list of values each, plus\n"
    "         'seeds = 1-20' or a list, 'generations = N' and, if not 60,\n"
    "         'every = SECONDS' between checkpoints) in DIR/runs/NAME/:\n"
    "         log.txt, data.csv, phylogeny.csv and the final tank.txt. Run again,\n"
    "         it skips the\n"
    "         jobs that finished, goes on with those stopped part way from their\n"
    "         checkpoints and runs the missing ones.\n"
    "report   writes DIR/summary.csv (medians and quartiles over the seeds, per\n"
    "         combination and generation) and DIR/report.png, and prints the\n"
    "         median generation length over the last tenth of the generations;\n"
    "         each finished job's Muller plot in DIR/muller/NAME.svg\n"
    "job DIR NAME   one job of DIR's experiment, as the engines run it\n"
    "\n"
    "exit status: 0 every job finished (Slurm without --wait: submitted); 1 a job\n"
    "or the engine failed, or jobs are left to do; 2 a wrong command line,\n"
    "experiment or folder\n";

void say(const std::string& line)
{
    std::printf("neurotank-sweep: %s\n", line.c_str());
    std::fflush(stdout);
}

// A wrong command line: the reason, and where the usage is.
int wrong(const std::string& why)
{
    return refused(sweepprogram, why + " (neurotank-sweep --help shows the usage)");
}
int refuse(const std::string& why)
{
    return refused(sweepprogram, why);
}
int fail(const std::string& why)
{
    return failed(sweepprogram, why);
}

std::string plural(std::size_t n, const std::string& one, const std::string& many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The runner's command for a job, run in its folder.
std::vector<std::string> runnercommand(const std::string& runner, const experiment& e, const sweepjob& j, long threads)
{
    std::vector<std::string> cmd{runner, "--threads", std::to_string(threads)};
    for (std::string& a : j.arguments()) cmd.push_back(std::move(a));
    cmd.insert(cmd.end(), {"--generations", std::to_string(e.generations), "--every", e.every, "--log", jobfile::log,
                           "--data", jobfile::data, "--phylogeny", jobfile::phylogeny, "--checkpoint",
                           jobfile::checkpoint, "--save", jobfile::tank});
    return cmd;
}

// `neurotank-sweep job DIR NAME`: what the engines run for each job. Waits
// for the job's lock (another sweep may be running it, or a stopped one's
// runner saving), then runs the runner in its folder unless it has
// finished, holding the lock; what the runner says is shown and kept in
// DIR/sweep/errors/NAME.txt. Its status is the runner's.
int runjob(const std::string& dir, const std::string& name, long threads)
{
    // Its engine gone (GNU parallel killed outright, or the shell that GNU
    // parallel's ssh wrapper runs it in), the job stops as if stopped by
    // it, and its runner saves its checkpoint. In a process group of its
    // own: the wrapper follows its TERM with KILL to its group as soon as
    // the shell has died, which would end the runner mid-save.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    setpgid(0, 0);
    // Its standard error may be a connection that is gone by then: the
    // runner's last words are still kept in its errors file.
    std::signal(SIGPIPE, SIG_IGN);
    const sweepdir d{fs::absolute(dir)};
    const auto e = loadexperiment(d.experimentfile());
    if (!e) return refuse(e.error());
    const auto jobs = experimentjobs(*e);
    const auto j = std::find_if(jobs.begin(), jobs.end(), [&](const sweepjob& x) { return x.name == name; });
    if (j == jobs.end()) return refuse("the experiment in " + d.root.string() + " has no job " + name);
    const fs::path errors = d.errors(name);
    // Said now, and kept as the reason the sweep gives at its end.
    const auto jobfailed = [&](const std::string& why) {
        complain(sweepprogram, "job " + d.job(name).string() + ": " + why);
        if (ownfile(errors))
            if (const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
                fd >= 0) {
                const std::string line = why + "\n";
                (void)!write(fd, line.data(), line.size());
                close(fd);
            }
        return exitstatus::failed;
    };
    for (const fs::path& p : {d.runs(), d.own(), d.own() / "errors", d.own() / "locks"})
        if (const status own = ownfolder(p); !own) return jobfailed(own.error());
    if (const status own = ownfile(errors); !own) return jobfailed(own.error());
    if (const status lockedhere = takelock(d.lock(name).string()); !lockedhere) return jobfailed(lockedhere.error());
    if (jobfinished(d, *j, e->generations)) return exitstatus::done;
    if (const status own = ownfolder(d.job(name)); !own) return jobfailed(own.error());
    if (const status own = ownjobfiles(d, *j); !own) return jobfailed(own.error());
    const auto here = programfolder();
    if (!here) return jobfailed(here.error());
    const auto ran = runprogram(runnercommand(*here + "/neurotank-headless", *e, *j, threads),
                                {d.job(name).string(), errors.string()});
    if (!ran) return jobfailed(ran.error());
    return *ran;
}

struct runoptions {
    std::string experimentfile, out, engine, sshloginfile;
    long jobs = 0;
    bool wait = false;
    long threads = 1;  // each job's: no part of its name
};

// Which command takes each of the sweep's options (--help and --version
// stand alone).
constexpr std::pair<std::string_view, std::string_view> commandof[] = {
    {"out", "run"},  {"engine", "run"},     {"jobs", "run"},   {"sshloginfile", "run"},
    {"wait", "run"}, {"measure", "report"}, {"threads", "run"}};

// Whether every option given is the command's own.
status ownoptions(const std::string& command, const std::vector<givenoption>& given)
{
    for (const givenoption& g : given) {
        const auto owner =
            std::find_if(std::begin(commandof), std::end(commandof), [&](const auto& c) { return c.first == g.name; });
        if (owner == std::end(commandof) || owner->second == command) continue;
        if (g.name == "threads" && command == "job") continue;  // what run gives its jobs
        if (command == "run")
            return failure{"--" + g.name + " is " + std::string(owner->second) + "'s option, not run's"};
        return failure{command + " takes no options" + (command == "report" ? " but --measure" : "")};
    }
    return done{};
}

// `run`'s options, from the command line's options and the words after
// `run`; or what is wrong with them.
result<runoptions> runoptionsof(const options& opt, const std::vector<std::string>& words)
{
    if (words.empty()) return failure{"run needs an experiment file"};
    if (words.size() > 1) return failure{"one experiment file at a time, not also " + shown(words[1])};
    runoptions o{words[0],
                 opt.out,
                 opt.engine,
                 opt.sshloginfile,
                 static_cast<long>(opt.jobs),
                 opt.wait,
                 opt.threads > 0 ? static_cast<long>(opt.threads) : 1};
    if (o.out.empty()) return failure{"run needs --out DIR, the folder of the jobs"};
    if (o.engine == "slurm" && (o.jobs || !o.sshloginfile.empty()))
        return failure{"--jobs and --sshloginfile are GNU parallel's; Slurm decides where and how many"};
    if (o.engine == "parallel" && o.wait) return failure{"--wait is Slurm's: GNU parallel always waits"};
    return o;
}

// Waits, saying so, for the jobs another process holds (another sweep, or
// the runners of a stopped one still saving), so that each is then taken
// up as its files say.
void waitforheld(const sweepdir& d, const std::vector<sweepjob>& jobs)
{
    std::vector<const sweepjob*> held;
    for (const sweepjob& j : jobs)
        if (locked(d.lock(j.name).string())) held.push_back(&j);
    if (held.empty()) return;
    say("waiting for " + plural(held.size(), "job", "jobs") +
        " that another process holds (another sweep, or a stopped one's runners saving)");
    for (const sweepjob* j : held) waitforlock(d.lock(j->name).string());
}

// The jobs left to run, once those another process holds are let go: the
// counts of each state said first.
std::vector<const sweepjob*> jobstorun(const sweepdir& d, const experiment& e, const std::vector<sweepjob>& jobs)
{
    waitforheld(d, jobs);
    std::size_t counts[4] = {};
    std::vector<const sweepjob*> todo;
    for (const sweepjob& j : jobs) {
        const jobstate s = stateof(d, j, e.generations);
        ++counts[static_cast<int>(s)];
        if (s != jobstate::finished) todo.push_back(&j);
    }
    std::string line = plural(jobs.size(), "job", "jobs") + ": " + std::to_string(counts[0]) + " finished (skipped), " +
                       std::to_string(counts[2]) + " interrupted (continued from their checkpoints), " +
                       std::to_string(counts[3]) + " missing (run)";
    // Taken by another process since the wait: each waits for it again.
    if (counts[1]) line += ", " + std::to_string(counts[1]) + " running elsewhere (waited for)";
    say(line);
    return todo;
}

// The engine the options name, run: nothing when it ran and the jobs'
// ends are to be read, or the sweep's exit status now (a failure, or
// Slurm's tasks submitted without --wait).
std::optional<int> runengine(engine& e, const sweepdir& d, const std::string& sweep,
                             const std::vector<const sweepjob*>& todo)
{
    const auto ran = e.run(d, sweep, todo);
    if (!ran) return fail(ran.error());
    return *ran;
}

// What the sweep's jobs have come to while the engine runs them: on a
// terminal one line, drawn again each second; otherwise a line when a job
// has ended, at most one every 5 seconds, and the last state at the end.
// A job counts as finished once its final tank is there and nobody holds
// it (the tally reads its files in full afterwards).
class progress {
public:
    progress(const sweepdir& d, const std::vector<const sweepjob*>& todo)
        : d_(d),
          todo_(todo),
          line_("neurotank-sweep", stdout, std::chrono::seconds(5)),
          done_(todo.size(), false),
          watcher_([this] { watch(); })
    {
    }
    ~progress()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        watcher_.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_);
        std::size_t shownfinished = 0;
        for (bool last = false; !last;) {
            last = cv_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
            std::size_t finished = 0, running = 0;
            for (std::size_t i = 0; i < todo_.size(); ++i) {
                const sweepjob& j = *todo_[i];
                const bool held = locked(d_.lock(j.name).string());
                if (!done_[i] && !held && fs::exists(d_.tank(j.name))) done_[i] = true;
                finished += done_[i];
                running += held && !done_[i];
            }
            if (!line_.due(last)) continue;
            const double seconds = line_.seconds();
            const std::size_t left = todo_.size() - finished - running;
            std::string line = std::to_string(finished) + " of " + std::to_string(todo_.size()) + " jobs finished, " +
                               std::to_string(running) + " running, " + std::to_string(left) + " left; " +
                               durationtext(seconds) + " so far";
            if (finished > 0 && finished < todo_.size())
                line += ", about " +
                        durationtext(seconds / static_cast<double>(finished) *
                                     static_cast<double>(todo_.size() - finished)) +
                        " to go";
            line_.show("progress: " + line, last, finished != shownfinished);
            shownfinished = finished;
        }
    }

    const sweepdir& d_;
    const std::vector<const sweepjob*>& todo_;
    statusline line_;
    std::vector<bool> done_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread watcher_;
};

// Done means every job run has finished, as its files say, whatever the
// engine reported: each that has not is named with its reason. A job whose
// runner is still ending (over ssh it may outlive the engine, saving its
// checkpoint) is waited for first, so that its files are its last.
int tally(const sweepdir& d, const experiment& e, const std::vector<const sweepjob*>& todo)
{
    std::size_t finished = 0;
    std::vector<std::string> failed;
    for (const sweepjob* j : todo) {
        waitforlock(d.lock(j->name).string());
        if (jobfinished(d, *j, e.generations))
            ++finished;
        else
            failed.push_back("job " + d.job(j->name).string() + " did not finish: " + whynot(d, *j, e.generations));
    }
    for (const std::string& f : failed) complain(sweepprogram, f);
    const std::string next = failed.empty()
                                 ? "neurotank-sweep report " + d.root.string() + " summarizes them"
                                 : std::to_string(failed.size()) + " did not: the same command again goes on with them";
    say(std::to_string(finished) + " of " + plural(todo.size(), "job", "jobs") + " run finished; " + next);
    return failed.empty() ? exitstatus::done : exitstatus::failed;
}

int runsweep(const runoptions& o)
{
    const auto text = readwholefile(o.experimentfile, experimentlimit);
    if (!text) return refuse("cannot read the experiment " + o.experimentfile + ": " + text.error());
    const auto e = readexperiment(*text);
    if (!e) return refuse(e.within(o.experimentfile).error);
    const sweepdir d{fs::absolute(o.out)};
    if (o.engine == "slurm")
        if (const std::string unfit = slurmunfit(d.root.string()); !unfit.empty())
            return refuse("Slurm cannot carry " + unfit + " in the folder's path " + d.root.string() +
                          ": choose another --out");
    const auto here = programfolder();
    if (!here) return refuse(here.error());
    if (access((*here + "/neurotank-headless").c_str(), X_OK) != 0)
        return refuse("the runner " + *here + "/neurotank-headless is missing: build it beside neurotank-sweep");
    if (const status adopted = adoptfolder(d, *e, *text); !adopted) return refuse(adopted.error());

    const auto jobs = experimentjobs(*e);
    const auto todo = jobstorun(d, *e, jobs);
    if (todo.empty()) {
        say("all " + plural(jobs.size(), "job has", "jobs have") +
            " finished: nothing to run; neurotank-sweep report " + d.root.string() + " summarizes them");
        return exitstatus::done;
    }
    // A job's reasons are those of this run: what earlier runs said of it
    // has been dealt with, or is said again.
    const std::unique_ptr<engine> engine = o.engine == "parallel" ? parallelengine(o.jobs, o.sshloginfile, o.threads)
                                                                  : slurmengine(o.wait, o.threads, say);
    for (const std::string& file : engine->ownfiles())
        if (const status own = ownfile(d.own() / file); !own) return refuse(own.error());
    for (const sweepjob* j : todo) {
        std::error_code ec;
        if (const status own = ownfile(d.errors(j->name)); !own) return refuse(own.error());
        if (!fs::remove(d.errors(j->name), ec) && ec)
            return refuse("cannot clear the old reasons in " + d.errors(j->name).string() + ": " + ec.message());
    }
    std::optional<int> ended;
    {
        const progress shown(d, todo);
        ended = runengine(*engine, d, *here + "/neurotank-sweep", todo);
    }
    if (ended) return *ended;
    return tally(d, *e, todo);
}

// Up to a few of a list's items, and how many more there are.
std::string some(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < 10; ++i) out += (i ? "; " : "") + items[i];
    if (items.size() > 10) out += "; and " + std::to_string(items.size() - 10) + " more";
    return out;
}

// What a report reads: each combination's finished jobs' rows, and the
// jobs left out (not finished, with why; or their data unreadable).
struct reportdata {
    std::vector<combinationdata> combinations;
    std::size_t finished = 0;
    std::vector<std::string> unfinished, unreadable;
    std::vector<std::string> finishedjobs;  // their names, in the experiment's order
};

reportdata gather(const sweepdir& d, const experiment& e)
{
    reportdata r;
    for (const combination& c : experimentcombinations(e)) r.combinations.push_back({c, {}, {}});
    const auto jobs = experimentjobs(e);
    std::size_t c = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const sweepjob& j = jobs[i];
        if (i > 0 && j.combination != jobs[i - 1].combination) ++c;
        if (locked(d.lock(j.name).string())) {
            r.unfinished.push_back(j.name + " (running)");
            continue;
        }
        if (!jobfinished(d, j, e.generations)) {
            r.unfinished.push_back(j.name + " (" + whynot(d, j, e.generations) + ")");
            continue;
        }
        const fs::path file = d.data(j.name);
        const auto text = readwholefile(file.string(), std::size_t{1} << 30);
        if (!text) {
            r.unreadable.push_back(file.string() + ": " + text.error());
            continue;
        }
        auto rows = readgenerationrows(*text);
        if (!rows) {
            r.unreadable.push_back(rows.error().in(file.string()));
            continue;
        }
        r.combinations[c].seeds.push_back(std::move(*rows));
        r.combinations[c].seedids.push_back(j.seed);
        r.finishedjobs.push_back(j.name);
        ++r.finished;
    }
    return r;
}

// report.png and report.svg, drawn by gnuplot in the sweep's own folder
// (gnuplot reads no path the user gave) as .part files, which the report
// renames into place with its other files once all of them are made. The
// panel of each seed's outcome is left out when no seed has a value of
// the measure.
status drawreport(const sweepdir& d, const experiment& e, const reportdata& r, const std::vector<summaryrow>& rows,
                  const std::string& measure, bool outcomepanel, const std::string& picture)
{
    const fs::path dat = d.own() / "report.dat", script = d.own() / "report.gp";
    const fs::path seeds = d.own() / "report-outcomes.dat", labels = d.own() / "report-labels.gp";
    std::vector<double> values;
    for (const outcomes& o : outcomesof(e, r.combinations, measure))
        values.insert(values.end(), o.values.begin(), o.values.end());
    if (const status saved = replacefile(labels.string(), picturesettings(e, r.combinations, rows, values)); !saved)
        return saved.within("cannot write " + labels.string());
    if (const status saved = replacefile(dat.string(), gnuplotdata(rows, r.combinations.size())); !saved)
        return saved.within("cannot write " + dat.string());
    if (const status saved = replacefile(seeds.string(), outcomedata(e, r.combinations, measure)); !saved)
        return saved.within("cannot write " + seeds.string());
    if (const status saved = replacefile(script.string(), reportgnuplot); !saved)
        return saved.within("cannot write " + script.string());
    if (!haveprogram("gnuplot")) return failure{std::string("gnuplot is not installed")};
    for (const std::string format : {"png", "svg"}) {
        const fs::path part = d.own() / (picture + "." + format + ".part");
        const auto drawn = runprogram({"gnuplot", "-c", "report.gp", "report.dat", part.filename().string(),
                                       std::to_string(mostseeds(r.combinations)), "report-labels.gp", format,
                                       "report-outcomes.dat", measure, outcomepanel ? "1" : "0"},
                                      {d.own().string(), {}});
        if (!drawn) return drawn.passon();
        if (*drawn != 0) return failure{"gnuplot ended with status " + std::to_string(*drawn)};
    }
    return done{};
}

// Each finished job's Muller plot, from its phylogeny file, in
// DIR/muller/NAME.svg; false if one could not be read or written (each
// said).
bool drawmullers(const sweepdir& d, const reportdata& r)
{
    const fs::path folder = d.root / "muller";
    std::size_t drawn = 0;
    bool whole = true;
    for (const std::string& name : r.finishedjobs) {
        const fs::path tree = d.phylogeny(name);
        std::error_code ec;
        if (!fs::exists(tree, ec)) continue;
        const auto text = readwholefile(tree.string(), std::size_t{1} << 32);
        const auto rows = text ? readphylogeny(*text) : result<std::vector<phylogenyfish>>(failure{text.error()});
        if (!rows) {
            complain(sweepprogram, "no Muller plot of " + name + ": " + tree.string() + ": " + rows.error());
            whole = false;
            continue;
        }
        fs::create_directories(folder, ec);
        const fs::path svg = folder / (name + ".svg");
        if (const status saved = replacefile(svg.string(), mullersvg(foundershares(*rows), name)); !saved) {
            complain(sweepprogram, "cannot write " + svg.string() + ": " + saved.error());
            whole = false;
            continue;
        }
        ++drawn;
    }
    if (drawn)
        say("drew " + plural(drawn, "Muller plot", "Muller plots") + " of the founders' shares in " + folder.string());
    return whole;
}

int report(const std::string& dir, const std::string& measure)
{
    const sweepdir d{fs::absolute(dir)};
    const auto e = loadexperiment(d.experimentfile());
    if (!e) return refuse(e.error());
    const reportdata r = gather(d, *e);
    if (!r.unfinished.empty())
        say(plural(r.unfinished.size(), "job has", "jobs have") + " not finished and " +
            (r.unfinished.size() == 1 ? "is" : "are") + " left out: " + some(r.unfinished));
    for (const std::string& u : r.unreadable) complain(sweepprogram, "left out, unreadable: " + u);
    if (r.finished == 0) return fail("no job of " + d.root.string() + " has finished yet: nothing to summarize");
    // The default measure's files keep their names; another's are named by
    // it, so that several live side by side.
    const std::string suffix = measure == "length" ? std::string() : "-" + measure;
    const std::string picture = "report" + suffix;
    const fs::path summary = d.root / "summary.csv", png = d.root / (picture + ".png"),
                   comparisons = d.root / ("comparisons" + suffix + ".csv"), svg = d.root / (picture + ".svg");
    const fs::path pngpart = d.own() / (picture + ".png.part"), svgpart = d.own() / (picture + ".svg.part");
    for (const fs::path& p : {summary, png, svg, comparisons, d.own() / "report.dat", d.own() / "report.gp",
                              d.own() / "report-outcomes.dat", d.own() / "report-labels.gp", pngpart, svgpart})
        if (const status own = ownfile(p); !own) return refuse(own.error());
    // Everything is made before anything is put in place: a report that
    // fails leaves the previous one whole, never half of each.
    const auto rows = summarize(r.combinations);
    const std::string summarytext = summarycsv(*e, r.combinations, rows);
    const comparisonset compared = compare(*e, r.combinations, measure);
    const std::string comparisonstext = comparisonscsv(*e, r.combinations, compared);
    bool anyvalue = false;
    for (const outcomes& o : outcomesof(*e, r.combinations, measure)) anyvalue = anyvalue || !o.values.empty();
    std::fputs(outcometable(*e, r.combinations, measure).c_str(), stdout);
    std::fputs(comparisonlines(*e, r.combinations, compared).c_str(), stdout);
    if (!anyvalue)
        say("no finished seed has a value of " + measure + " yet (" + measure +
            " is empty in every row of its last tenth of generations): nothing to compare, and the picture has "
            "no panel of it");
    if (const status drawn = drawreport(d, *e, r, rows, measure, anyvalue, picture); !drawn)
        return fail("cannot draw " + png.string() + ": " + drawn.error() + "; the report's files are as they were");
    for (const auto& [file, text] : {std::pair{&summary, &summarytext}, std::pair{&comparisons, &comparisonstext}})
        if (const status saved = replacefile(file->string(), *text); !saved)
            return fail("cannot write " + file->string() + ": " + saved.error());
    for (const auto& [part, file] : {std::pair{pngpart, png}, std::pair{svgpart, svg}}) {
        std::error_code ec;
        fs::rename(part, file, ec);
        if (ec) return fail("cannot rename " + part.string() + " to " + file.string() + ": " + ec.message());
    }
    say("wrote " + summary.string() + ", " + comparisons.string() + ", " + png.string() + " and " + svg.string());
    const bool mullers = drawmullers(d, r);
    return r.unreadable.empty() && mullers ? exitstatus::done : exitstatus::failed;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words;
    const auto given = readcommandline(sweepprogram, argc, argv, &words);
    if (!given) return wrong(given.error());
    const auto opt = readoptions(sweepprogram, *given);
    if (!opt) return wrong(opt.error());
    if (const auto status = answered(sweepprogram, *opt, commandstext)) return *status;
    if (words.empty()) return wrong("run, report or job?");
    const std::string command = words[0];
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (command != "run" && command != "report" && command != "job")
        return wrong("unknown command '" + shown(command) + "'");
    if (const status own = ownoptions(command, *given); !own) return wrong(own.error());
    if (command == "run") {
        const auto o = runoptionsof(*opt, rest);
        return o ? runsweep(*o) : wrong(o.error());
    }
    if (command == "report") {
        if (!knownmeasure(opt->measure))
            return wrong("--measure takes a column of the data file (" + measurelist() + "), not '" +
                         shown(opt->measure) + "'");
        return rest.size() == 1 ? report(rest[0], opt->measure) : wrong("report takes one folder, the sweep's --out");
    }
    return rest.size() == 2 ? runjob(rest[0], rest[1], opt->threads > 0 ? static_cast<long>(opt->threads) : 1)
                            : wrong("job takes the sweep's folder and a job's name");
}
