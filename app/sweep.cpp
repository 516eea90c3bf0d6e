// neurotank-sweep: an experiment's jobs (every combination of its settings'
// values, for every seed) run by the engines researchers already use: GNU
// parallel on this machine's cores or over ssh, or a Slurm array job. Each
// job is the headless runner with a checkpoint, so running the sweep again
// skips what finished and goes on with what was stopped. `report` turns
// the jobs' data files into one table and one picture.

#include "app/experiment.h"
#include "app/startup.h"
#include "app/sweepreport.h"
#include "base/numbers.h"
#include "platform/files.h"
#include "platform/process.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace neurotank;
namespace fs = std::filesystem;

// Runs an experiment's jobs through GNU parallel or Slurm and sums up what they wrote. The sweep's
// state lives in files under one folder: `runsweep` saves the experiment there, sorts the jobs by
// `stateof`, hands the unfinished names to an engine and then looks at the files again to learn
// what finished. The engines call this same program back as `job DIR NAME`, where `runjob` rereads
// the saved experiment, takes the job's lock and turns into the runner. `report` reads the same
// experiment and the jobs' data files, so a run must have set up the folder first.
constexpr std::string_view usagetext =
    "usage: neurotank-sweep run EXPERIMENT --out DIR [--engine parallel|slurm] [--jobs N]\n"
    "                           [--sshloginfile FILE] [--wait]\n"
    "       neurotank-sweep report DIR\n"
    "       neurotank-sweep job DIR NAME\n"
    "\n"
    "run      runs every job of the experiment file (settings as a settings file\n"
    "         has them, a value or a comma list of values each, plus\n"
    "         'seeds = 1-20' or a list, 'generations = N' and, if not 60,\n"
    "         'every = SECONDS' between checkpoints) in DIR/runs/NAME/:\n"
    "         log.txt, data.csv and the final tank.txt. Run again, it skips the\n"
    "         jobs that finished, goes on with those stopped part way from their\n"
    "         checkpoints and runs the missing ones.\n"
    "  --engine parallel   GNU parallel, N jobs at a time (--jobs, default: the\n"
    "                      cores); --sshloginfile FILE hands it other machines\n"
    "  --engine slurm      one Slurm array job (sbatch), a task a job; --wait\n"
    "                      returns when every task has ended\n"
    "report   writes DIR/summary.csv (medians and quartiles over the seeds, per\n"
    "         combination and generation) and DIR/report.png, and prints the\n"
    "         median generation length over the last tenth of the generations\n"
    "job DIR NAME   one job of DIR's experiment, as the engines run it\n"
    "\n"
    "exit status: 0 done; 1 a job or the engine failed; 2 a wrong command line,\n"
    "experiment or folder\n";

// Flushed at once because standard output is block buffered when it goes to a file or pipe:
// without it these lines could appear after the messages of the programs started next.
void say(const std::string& line)
{
    std::printf("neurotank-sweep: %s\n", line.c_str());
    std::fflush(stdout);
}

// A wrong command line: the reason, and where the usage is.
int wrong(const std::string& why)
{
    std::fprintf(stderr, "neurotank-sweep: %s (neurotank-sweep --help shows the usage)\n", why.c_str());
    return 2;
}

// A wrong experiment file or folder: the reason alone.
int refuse(const std::string& why)
{
    std::fprintf(stderr, "neurotank-sweep: %s\n", why.c_str());
    return 2;
}

// A sweep's folder and the places of its files.
struct sweepdir {
    // `runsweep`, `runjob` and `report` make this absolute, because the paths built on it are also
    // used by processes that work in other folders.
    fs::path root;
    fs::path experimentfile() const { return root / "experiment.txt"; }
    fs::path runs() const { return root / "runs"; }
    // The job's name is also the stem of its error and lock files, so a name must stand for the
    // same job from one run to the next.
    fs::path job(const sweepjob& j) const { return runs() / j.name; }
    fs::path own() const { return root / "sweep"; }  // what the engines read, the jobs' errors and locks
    fs::path errors(const std::string& name) const { return own() / "errors" / (name + ".txt"); }
    fs::path lock(const std::string& name) const { return own() / "locks" / (name + ".lock"); }
};

// In bytes: 1 << 20 is 1048576, one MiB. It holds both for the file the user names and for the
// copy kept in the sweep's folder.
constexpr std::size_t experimentlimit = 1 << 20;

// Both failures name the file, the first when it cannot be read and the second when its text is
// not a valid experiment, so callers can print the error as it stands.
result<experiment> loadexperiment(const fs::path& file)
{
    const auto text = readwholefile(file.string(), experimentlimit);
    if (!text) return failure{"cannot read the experiment " + file.string() + ": " + text.error()};
    auto e = readexperiment(*text);
    if (!e) return failure{file.string() + ": " + e.error()};
    return e;
}

// `runsweep` uses these values as indexes into its four counts: finished 0, running 1, interrupted
// 2, missing 3. A change of order here changes what its summary line says.
enum class jobstate { finished, running, interrupted, missing };

// Nothing is remembered between runs: the state is worked out from the files each time. The order
// of the tests matters, since a job can match several of them. A finished job may still have a
// checkpoint, and so may a running one, so tank.txt is looked for first, then the lock, and the
// checkpoint last. A test that fails with an error counts as "not there".
jobstate stateof(const sweepdir& d, const sweepjob& j)
{
    std::error_code ec;
    if (fs::exists(d.job(j) / "tank.txt", ec)) return jobstate::finished;
    if (locked(d.lock(j.name).string())) return jobstate::running;
    if (fs::exists(d.job(j) / "checkpoint.txt", ec)) return jobstate::interrupted;
    return jobstate::missing;
}

// Why a job that ran did not finish: the last line it said, or its state.
std::string whynot(const sweepdir& d, const sweepjob& j)
{
    // `runjob` adds its own reasons to this file and also hands it to the runner for its messages,
    // so its last line is the latest thing said about the job.
    const auto said = readwholefile(d.errors(j.name).string(), std::size_t{1} << 20);
    if (said && !said->empty()) {
        // Trailing newlines go first, or the last line would be the empty one after them:
        // "a\nb\n\n" becomes "a\nb", and what follows the last newline left is "b". A text without
        // a newline is returned whole.
        std::string_view t = *said;
        while (!t.empty() && t.back() == '\n') t.remove_suffix(1);
        const std::size_t nl = t.rfind('\n');
        return std::string(nl == std::string_view::npos ? t : t.substr(nl + 1));
    }
    std::error_code ec;
    // The job said nothing, so the files tell how far it came: a checkpoint, then a log without
    // one, then neither, which means the runner left no trace in the job's folder.
    if (stateof(d, j) == jobstate::interrupted) return "stopped part way; its checkpoint is kept";
    if (fs::exists(d.job(j) / "log.txt", ec)) return "stopped before its first checkpoint";
    return "it did not start (see the engine's messages)";
}

// Gives the number and the noun: "1 job", "3 jobs" and, for none, "0 jobs". Both forms are passed
// whole, so phrases such as "job has" and "jobs have" work too.
std::string plural(std::size_t n, const std::string& one, const std::string& many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The runner's command for a job, run in its folder.
std::vector<std::string> runnercommand(const std::string& runner, const experiment& e, const sweepjob& j)
{
    std::vector<std::string> cmd{runner};
    // The arguments come as a temporary list, which the loop keeps alive until it ends, so each
    // string can be moved out instead of copied.
    for (std::string& a : j.arguments()) cmd.push_back(std::move(a));
    // These names are relative and land in the job's folder, where the runner is started.
    // `stateof` looks for tank.txt and checkpoint.txt and `report` for data.csv under the same
    // names, so a name changed here must change there too.
    cmd.insert(cmd.end(), {"--generations", std::to_string(e.generations), "--every", e.every, "--log", "log.txt",
                           "--data", "data.csv", "--checkpoint", "checkpoint.txt", "--save", "tank.txt"});
    return cmd;
}

// `neurotank-sweep job DIR NAME`: what the engines run for each job. Takes
// the job's lock and becomes the runner in its folder, its messages kept
// in DIR/sweep/errors/NAME.txt.
int runjob(const std::string& dir, const std::string& name)
{
    const sweepdir d{fs::absolute(dir)};
    // The sweep's saved copy is read, not the file the user named, so `adoptfolder` must have
    // written it before an engine starts a job.
    const auto e = loadexperiment(d.experimentfile());
    if (!e) return refuse(e.error());
    const auto jobs = experimentjobs(*e);
    // The name must be one of the experiment's own jobs before any path is built from it; an
    // unknown one is refused with status 2.
    const auto j = std::find_if(jobs.begin(), jobs.end(), [&](const sweepjob& x) { return x.name == name; });
    if (j == jobs.end()) return refuse("the experiment in " + d.root.string() + " has no job " + name);
    const std::string errors = d.errors(name).string();
    // Said now, and kept as the reason the sweep gives at its end.
    const auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "neurotank-sweep: job %s: %s\n", d.job(*j).c_str(), why.c_str());
        // Opened to append, so earlier lines stay and this reason becomes the last one, the one
        // `whynot` picks. If the file cannot be opened, the reason has still gone to standard
        // error.
        if (FILE* f = std::fopen(errors.c_str(), "a")) {
            std::fprintf(f, "%s\n", why.c_str());
            std::fclose(f);
        }
        return 1;
    };
    std::error_code ec;
    // A job that is already finished counts as success, so an engine that starts it a second time
    // does no harm to its results.
    if (fs::exists(d.job(*j) / "tank.txt", ec)) return 0;
    // Taken before the job's folder is touched, so two processes given the same name do not both
    // write its log, data and checkpoint. `stateof` asks about this same lock file to tell a
    // running job from an interrupted one.
    if (const status lockedhere = takelock(d.lock(name).string()); !lockedhere)
        return fail(lockedhere.error() == "busy" ? "it is running already, in another process" : lockedhere.error());
    fs::create_directories(d.job(*j), ec);
    if (ec) return fail("cannot make its folder: " + ec.message());
    const auto here = programfolder();
    if (!here) return fail(here.error());
    // On success this process becomes the runner and nothing below is run, so the engine sees the
    // runner's exit status as the job's. Coming back from the call at all means that it failed,
    // which is why the next line takes the error without a test.
    const status became = becomeprogram(runnercommand(*here + "/neurotank-headless", *e, *j), d.job(*j).string(), errors);
    return fail(became.error());
}

// What `run` was asked for, with the defaults of options not given. `readrunoptions` refuses
// combinations that the chosen engine has no use for.
struct runoptions {
    std::string experimentfile, out, engine = "parallel", sshloginfile;
    // 0 means that --jobs was not given, which a user cannot ask for since the accepted range
    // starts at 1. GNU parallel then gets "100%", one job per core.
    long jobs = 0;
    bool wait = false;
};

// Options and the experiment file may come in any order. An option given twice keeps its last
// value, while a second experiment file is refused. The checks between options wait until the
// whole line is read, so --jobs before --engine slurm is caught as well as after it.
result<runoptions> readrunoptions(const std::vector<std::string>& args)
{
    runoptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves `i` past it, so the loop does
        // not read it again. With "--out d e.txt", `i` goes from 0 to 1 here and the loop then
        // goes on at 2 with e.txt. The next argument is taken even when it starts with a dash.
        const auto value = [&]() -> result<std::string> {
            if (i + 1 >= args.size()) return failure{a + " needs a value"};
            return args[++i];
        };
        if (a == "--wait") {
            o.wait = true;
        } else if (a == "--out" || a == "--engine" || a == "--jobs" || a == "--sshloginfile") {
            const auto v = value();
            if (!v) return failure{v.error()};
            if (a == "--out") o.out = *v;
            else if (a == "--engine") o.engine = *v;
            else if (a == "--sshloginfile") o.sshloginfile = *v;
            else {
                // The whole text has to be a number in range: "8" is taken, while "8x", "0" and
                // "100001" are refused.
                const auto n = parsewhole<long>(*v);
                if (!n || *n < 1 || *n > 100000) return failure{"--jobs takes a whole number from 1 to 100000, not '" + *v + "'"};
                o.jobs = *n;
            }
        } else if (a.starts_with("-")) {
            return failure{"unknown option " + a};
        } else if (o.experimentfile.empty()) {
            o.experimentfile = a;
        } else {
            return failure{"one experiment file at a time, not also " + a};
        }
    }
    if (o.experimentfile.empty()) return failure{"run needs an experiment file"};
    if (o.out.empty()) return failure{"run needs --out DIR, the folder of the jobs"};
    if (o.engine != "parallel" && o.engine != "slurm") return failure{"--engine is parallel or slurm, not '" + o.engine + "'"};
    if (o.engine == "slurm" && (o.jobs || !o.sshloginfile.empty()))
        return failure{"--jobs and --sshloginfile are GNU parallel's; Slurm decides where and how many"};
    if (o.engine == "parallel" && o.wait) return failure{"--wait is Slurm's: GNU parallel always waits"};
    return o;
}

// One experiment a folder: a folder that holds another experiment's jobs
// (other generations or settings) is not mixed with this one's. More seeds
// or values of the same settings are the same experiment, grown.
status adoptfolder(const sweepdir& d, const experiment& e, const std::string& text)
{
    std::error_code ec;
    // The root comes first and the folders within it after. Folders that exist already are no
    // error, which lets the same command run again.
    for (const fs::path& p : {d.root, d.runs(), d.own(), d.own() / "errors", d.own() / "locks"}) {
        fs::create_directories(p, ec);
        if (ec) return failure{"cannot make " + p.string() + ": " + ec.message()};
    }
    if (fs::exists(d.experimentfile(), ec)) {
        const auto before = loadexperiment(d.experimentfile());
        if (!before) return failure{before.error()};
        std::vector<std::string> was, now;
        for (const auto& s : before->settings) was.push_back(s.name);
        for (const auto& s : e.settings) now.push_back(s.name);
        // The generations and the names of the settings, in sequence, have to match; values, seeds
        // and the checkpoint interval are not compared. Going from seeds 1-10 to 1-20 is accepted,
        // going from 100 generations to 200 is refused.
        if (before->generations != e.generations || was != now)
            return failure{d.root.string() + " holds the jobs of another experiment (" + d.experimentfile().string() +
                           "): other generations or settings; choose another --out"};
    }
    // The new text replaces the old copy even when the experiment is unchanged or grown. From here
    // on `job` and `report` go by this text, so jobs of the earlier text that it no longer lists
    // are not counted, though their folders stay.
    if (const status saved = replacefile(d.experimentfile().string(), text); !saved)
        return failure{"cannot write " + d.experimentfile().string() + ": " + saved.error()};
    return done{};
}

// Makes a string one word for the shell, whatever spaces or signs it holds. Nothing is special
// within single quotes but the quote itself, which closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string shellquoted(const std::string& s)
{
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The batch script of a Slurm task: the job on line TASK + 1 of the list
// given as its argument. Slurm's warning before the time limit, or a
// scancel --full, reaches it as SIGTERM: the runner saves its checkpoint
// and the task is put back in the queue to go on from there.
std::string slurmscript(const sweepdir& d, const std::string& sweep)
{
    // The job runs in the background because bash holds a trap back until a foreground command
    // ends, but lets it interrupt `wait`. The interrupted `wait` returns a status above 128 (143
    // for TERM) while the job is still saving, so the loop waits again until the job is gone and
    // `status` is its own. B:TERM@120 signals the batch shell alone, about 120 seconds before the
    // time limit, so the trap has to pass the signal on. Appended output keeps what a task wrote
    // before it was requeued.
    return "#!/bin/bash\n"
           "#SBATCH --job-name=neurotank-sweep\n"
           "#SBATCH --output=" + (d.own() / "slurm" / "%A_%a.out").string() + "\n"
           "#SBATCH --open-mode=append\n"
           "#SBATCH --requeue\n"
           "#SBATCH --signal=B:TERM@120\n"
           "name=$(sed -n \"$((SLURM_ARRAY_TASK_ID + 1))p\" \"$1\")\n"
           + shellquoted(sweep) + " job " + shellquoted(d.root.string()) + " \"$name\" &\n"
           "child=$!\n"
           "stopped=\n"
           "trap 'stopped=1; kill -TERM \"$child\" 2>/dev/null' TERM INT HUP\n"
           "wait \"$child\"; status=$?\n"
           "while kill -0 \"$child\" 2>/dev/null; do wait \"$child\"; status=$?; done\n"
           "if [ -n \"$stopped\" ] && [ \"$status\" -ne 0 ]; then\n"
           "  echo \"neurotank-sweep: $name stopped (status $status); requeued to go on from its checkpoint\"\n"
           "  scontrol requeue \"$SLURM_JOB_ID\"\n"
           "fi\n"
           "exit \"$status\"\n";
}

// The most tasks one array may have here (Slurm's MaxArraySize, 1001
// unless the cluster says otherwise).
std::size_t slurmarraysize()
{
    const auto config = programoutput({"scontrol", "show", "config"}, std::size_t{1} << 20);
    if (config) {
        const std::size_t at = config->find("MaxArraySize");
        const std::size_t eq = at == std::string::npos ? at : config->find('=', at);
        if (eq != std::string::npos) {
            // From a line such as "MaxArraySize = 1001" this takes the run of digits after the
            // equals sign and its spaces. If the digits reach the end of the text, `to` is npos
            // and the substring simply stops there.
            const std::size_t from = config->find_first_not_of(' ', eq + 1);
            const std::size_t to = config->find_first_not_of("0123456789", from);
            if (const auto n = parsewhole<std::size_t>(std::string_view(*config).substr(from, to - from)); n && *n > 0)
                return *n;
        }
    }
    return 1001;
}

// Submits the jobs as Slurm array jobs, as few as the cluster's array size
// allows; their ids. Each array's tasks read their own list of names when
// they start, perhaps long after.
result<std::vector<std::string>> submittoslurm(const sweepdir& d, const std::string& sweep,
                                               const std::vector<const sweepjob*>& todo)
{
    if (!haveprogram("sbatch")) return failure{"Slurm's sbatch is not on the PATH"};
    const fs::path script = d.own() / "slurm.sh";
    std::error_code ec;
    // Slurm does not make the folder of a task's output file, so it has to exist before the first
    // task starts.
    fs::create_directories(d.own() / "slurm", ec);
    if (const status saved = replacefile(script.string(), slurmscript(d, sweep)); !saved)
        return failure{"cannot write " + script.string() + ": " + saved.error()};
    const std::size_t most = slurmarraysize();
    // The process id and the time set this submission's lists apart from earlier ones, so a later
    // sweep does not rewrite a list that queued tasks have yet to read.
    const std::string stamp = std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr));
    std::vector<std::string> ids;
    // Takes the jobs in slices of at most `most`. With 2500 jobs and a size of 1001 there are
    // three arrays, of 1001, 1001 and 498 tasks.
    for (std::size_t first = 0; first < todo.size(); first += most) {
        const std::size_t n = std::min(most, todo.size() - first);
        std::string names;
        for (std::size_t i = first; i < first + n; ++i) names += todo[i]->name + "\n";
        // The number of ids so far serves as the list's number, so each array of this submission
        // gets its own file: -0, -1, -2.
        const fs::path list = d.own() / ("tasks-" + stamp + "-" + std::to_string(ids.size()) + ".txt");
        if (const status saved = replacefile(list.string(), names); !saved)
            return failure{"cannot write " + list.string() + ": " + saved.error()};
        // Task numbers start at 0 within each array, since the script reads line TASK + 1 of that
        // array's own list. 1001 tasks become 0-1000, which fits because Slurm's highest index is
        // one below MaxArraySize.
        const auto out = programoutput({"sbatch", "--parsable", "--array=0-" + std::to_string(n - 1), script.string(),
                                        list.string()},
                                       4096);
        if (!out) return failure{"cannot submit to Slurm: " + out.error()};
        // With --parsable, sbatch prints the id alone or the id and the cluster's name, so
        // "123;alpha" gives "123".
        const std::string id = out->substr(0, out->find_first_of(";\n"));
        // The id must be digits and nothing else, because `waitforslurm` compares it with whole
        // lines of squeue: any other text would match none, and the wait would end at once.
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            return failure{"sbatch answered '" + *out + "', not a job id"};
        ids.push_back(id);
    }
    return ids;
}

// Until no task of these array jobs is in Slurm's queue: a requeued task
// waits there again, so the sweep waits for it too. Asked of squeue every
// half second at first, then less often, every five seconds at most.
status waitforslurm(const std::vector<std::string>& ids)
{
    auto pause = std::chrono::milliseconds(500);
    for (;;) {
        // %F prints the id of the array as a whole, the same for each of its tasks and the one
        // sbatch gave. The whole queue is listed and searched here, so arrays that have left it
        // need no special case.
        const auto queued = programoutput({"squeue", "--noheader", "--format=%F"}, std::size_t{64} << 20);
        if (!queued) return failure{"cannot ask Slurm how the tasks are: " + queued.error()};
        bool any = false;
        std::string_view rest = *queued;
        while (!rest.empty() && !any) {
            const std::size_t nl = rest.find('\n');
            const std::string_view id = rest.substr(0, nl);
            any = std::find(ids.begin(), ids.end(), id) != ids.end();
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        }
        if (!any) return done{};
        std::this_thread::sleep_for(pause);
        // Doubles up to the limit: 0.5, 1, 2, 4 and then 5 seconds.
        pause = std::min<std::chrono::milliseconds>(pause * 2, std::chrono::seconds(5));
    }
}

// Status 2 stands for a wrong command line, experiment, folder or installation, found before any
// job is started; 1 for an engine that could not do its work or jobs that did not finish. Jobs
// running elsewhere do not change the status.
int runsweep(const std::vector<std::string>& args)
{
    const auto o = readrunoptions(args);
    if (!o) return wrong(o.error());
    // The text itself is kept beside the parsed experiment, because `adoptfolder` saves it
    // unchanged for the jobs to read.
    const auto text = readwholefile(o->experimentfile, experimentlimit);
    if (!text) return refuse("cannot read the experiment " + o->experimentfile + ": " + text.error());
    const auto e = readexperiment(*text);
    if (!e) return refuse(o->experimentfile + ": " + e.error());
    const sweepdir d{fs::absolute(o->out)};
    if (const status adopted = adoptfolder(d, *e, *text); !adopted) return refuse(adopted.error());
    const auto here = programfolder();
    if (!here) return refuse(here.error());
    const std::string sweep = *here + "/neurotank-sweep";
    // Checked once here, so a missing runner gives one message instead of one failure for each
    // job.
    if (access((*here + "/neurotank-headless").c_str(), X_OK) != 0)
        return refuse("the runner " + *here + "/neurotank-headless is missing: build it beside neurotank-sweep");

    const auto jobs = experimentjobs(*e);
    std::size_t counts[4] = {};
    // Points into `jobs`, which therefore has to outlive this list and stay unchanged.
    std::vector<const sweepjob*> todo;
    for (const sweepjob& j : jobs) {
        const jobstate s = stateof(d, j);
        ++counts[static_cast<int>(s)];
        if (s == jobstate::interrupted || s == jobstate::missing) todo.push_back(&j);
    }
    std::string line = plural(jobs.size(), "job", "jobs") + ": " + std::to_string(counts[0]) + " finished (skipped), " +
                       std::to_string(counts[2]) + " interrupted (continued from their checkpoints), " +
                       std::to_string(counts[3]) + " missing (run)";
    if (counts[1]) line += ", " + std::to_string(counts[1]) + " running elsewhere (left to it)";
    say(line);
    if (todo.empty()) {
        say("nothing to run; neurotank-sweep report " + d.root.string() + " summarizes the jobs");
        return 0;
    }

    // A job's reasons are those of this run: what earlier runs said of it
    // has been dealt with, or is said again.
    for (const sweepjob* j : todo) {
        std::error_code ec;
        // A file that is not there is no error. Without this, `whynot` could give a reason left by
        // an earlier run for a job that said nothing this time.
        fs::remove(d.errors(j->name), ec);
    }

    if (o->engine == "parallel") {
        if (!haveprogram("parallel")) return refuse("GNU parallel is not installed (Debian's package parallel)");
        std::string names;
        for (const sweepjob* j : todo) names += j->name + "\n";
        const fs::path list = d.own() / "todo.txt";
        if (const status saved = replacefile(list.string(), names); !saved)
            return refuse("cannot write " + list.string() + ": " + saved.error());
        // Stopped, GNU parallel sends each job SIGTERM and gives it time to
        // save its checkpoint before SIGKILL.
        std::vector<std::string> cmd = {"parallel", "--will-cite", "--quote", "--halt", "never", "--termseq",
                                        "TERM,30000,KILL,25", "--joblog", (d.own() / "joblog.txt").string(), "--jobs",
                                        o->jobs ? std::to_string(o->jobs) : std::string("100%")};
        if (!o->sshloginfile.empty()) {
            cmd.emplace_back("--sshloginfile");
            cmd.push_back(o->sshloginfile);
        }
        // GNU parallel puts a line of the list, a job's name, in place of {} for each job; ::::
        // says that what follows is a file of such lines.
        cmd.insert(cmd.end(), {sweep, "job", d.root.string(), "{}", "::::", list.string()});
        // Failing to run GNU parallel ends the sweep here, but its exit status is not looked at:
        // the jobs' files tell below which of them finished.
        if (const auto ran = runprogram(cmd); !ran) {
            std::fprintf(stderr, "neurotank-sweep: %s\n", ran.error().c_str());
            return 1;
        }
    } else {
        const auto submitted = submittoslurm(d, sweep, todo);
        if (!submitted) {
            std::fprintf(stderr, "neurotank-sweep: %s\n", submitted.error().c_str());
            return 1;
        }
        std::string ids;
        // Several arrays are joined with colons, as in "101:102".
        for (const std::string& id : *submitted) ids += (ids.empty() ? "" : ":") + id;
        if (!o->wait) {
            say("submitted " + plural(todo.size(), "task", "tasks") + " as Slurm job " + ids + "; once they have ended, " +
                "the same command again runs what did not finish, and neurotank-sweep report " + d.root.string() +
                " summarizes");
            return 0;
        }
        say("submitted " + plural(todo.size(), "task", "tasks") + " as Slurm job " + ids + "; waiting for them to end");
        if (const status waited = waitforslurm(*submitted); !waited) {
            std::fprintf(stderr, "neurotank-sweep: %s\n", waited.error().c_str());
            return 1;
        }
    }

    // The states are read afresh from the files, so the count does not depend on which engine ran
    // the jobs. Only the jobs handed out by this run are looked at.
    std::size_t finished = 0;
    std::vector<std::string> failed;
    for (const sweepjob* j : todo) {
        if (stateof(d, *j) == jobstate::finished) ++finished;
        else failed.push_back("job " + d.job(*j).string() + " did not finish: " + whynot(d, *j));
    }
    for (const std::string& f : failed) std::fprintf(stderr, "neurotank-sweep: %s\n", f.c_str());
    std::string next;
    // What to do next, the most pressing first. `counts[1]` dates from before the engine ran, so
    // those jobs may have ended by now, which is why the message says "may not".
    if (!failed.empty())
        next = std::to_string(failed.size()) + " did not: the same command again goes on with them";
    else if (counts[1])  // left to another process, maybe not done: the report would miss them
        next = "the " + plural(counts[1], "job", "jobs") +
               " running elsewhere may not have ended: the same command again counts them";
    else
        next = "neurotank-sweep report " + d.root.string() + " summarizes them";
    say(std::to_string(finished) + " of " + plural(todo.size(), "job", "jobs") + " run finished; " + next);
    return failed.empty() ? 0 : 1;
}

// Works on whatever data there is, also while jobs are unfinished. The table comes before the
// picture, so a failure to draw still leaves summary.csv written and the medians printed, though
// the status is then 1.
int report(const std::string& dir)
{
    const sweepdir d{fs::absolute(dir)};
    const auto e = loadexperiment(d.experimentfile());
    if (!e) return refuse(e.error());
    const auto jobs = experimentjobs(*e);
    std::vector<combinationdata> data;
    // One entry for each combination, in the experiment's order, with no seeds yet. A combination
    // whose jobs wrote no data keeps its entry with an empty list.
    for (const combination& c : experimentcombinations(*e)) data.push_back({c, {}});
    std::size_t unfinished = 0, c = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const sweepjob& j = jobs[i];
        // `c` moves on when the combination differs from the previous job's, so it relies on the
        // jobs of a combination being neighbours and on both lists having the same order. With two
        // combinations and three seeds, jobs 0 to 2 go to entry 0 and jobs 3 to 5 to entry 1. It
        // stands before the `continue` below, since a job without data must still move it.
        if (i > 0 && j.combination != jobs[i - 1].combination) ++c;
        std::error_code ec;
        if (!fs::exists(d.job(j) / "tank.txt", ec)) ++unfinished;
        const fs::path file = d.job(j) / "data.csv";
        // A job that has not started has no data and is passed over, but a data file that cannot
        // be read or understood ends the report, so no summary is made that silently lacks a seed.
        if (!fs::exists(file, ec)) continue;
        const auto text = readwholefile(file.string(), std::size_t{1} << 30);
        if (!text) {
            std::fprintf(stderr, "neurotank-sweep: cannot read %s: %s\n", file.c_str(), text.error().c_str());
            return 1;
        }
        auto rows = readgenerationrows(*text);
        if (!rows) {
            std::fprintf(stderr, "neurotank-sweep: %s: %s\n", file.c_str(), rows.error().c_str());
            return 1;
        }
        data[c].seeds.push_back(std::move(*rows));
    }
    const auto rows = summarize(data);
    const fs::path summary = d.root / "summary.csv", png = d.root / "report.png";
    if (const status saved = replacefile(summary.string(), summarycsv(*e, data, rows)); !saved) {
        std::fprintf(stderr, "neurotank-sweep: cannot write %s: %s\n", summary.c_str(), saved.error().c_str());
        return 1;
    }
    std::fputs(lasttenthtable(*e, data).c_str(), stdout);
    if (unfinished) say(plural(unfinished, "job has", "jobs have") + " not finished: their generations so far are counted");

    // The picture is drawn beside its place and renamed over it, so a
    // failed drawing leaves the previous one.
    const fs::path dat = d.own() / "report.dat", script = d.own() / "report.gp", part = d.own() / "report.png.part";
    std::error_code ec;
    fs::create_directories(d.own(), ec);
    if (const status saved = replacefile(dat.string(), gnuplotdata(rows, data.size())); !saved) {
        std::fprintf(stderr, "neurotank-sweep: cannot write %s: %s\n", dat.c_str(), saved.error().c_str());
        return 1;
    }
    if (const status saved = replacefile(script.string(), gnuplotscript(data, dat.string(), part.string())); !saved) {
        std::fprintf(stderr, "neurotank-sweep: cannot write %s: %s\n", script.c_str(), saved.error().c_str());
        return 1;
    }
    if (!haveprogram("gnuplot")) {
        std::fprintf(stderr, "neurotank-sweep: wrote %s, but cannot draw %s: gnuplot is not installed\n",
                     summary.c_str(), png.c_str());
        return 1;
    }
    const auto drawn = runprogram({"gnuplot", script.string()});
    // Two different failures: gnuplot could not be run, in which case `drawn` holds the reason and
    // it is added to the message, or it ran and ended with a status other than 0.
    if (!drawn || *drawn != 0) {
        std::fprintf(stderr, "neurotank-sweep: wrote %s, but gnuplot could not draw %s%s\n", summary.c_str(), png.c_str(),
                     drawn ? "" : (": " + drawn.error()).c_str());
        return 1;
    }
    fs::rename(part, png, ec);
    if (ec) {
        std::fprintf(stderr, "neurotank-sweep: cannot write %s: %s\n", png.c_str(), ec.message().c_str());
        return 1;
    }
    say("wrote " + summary.string() + " and " + png.string());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The program's own name is left out, so `args[0]` is the command. Help and version are looked
    // for in that place alone: after "run", --help is an unknown option.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return wrong("run or report?");
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(std::string(usagetext).c_str(), stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("neurotank-sweep %s\n", std::string(programversion()).c_str());
        return 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "run") return runsweep(rest);
    if (args[0] == "report") return rest.size() == 1 ? report(rest[0]) : wrong("report takes one folder, the sweep's --out");
    if (args[0] == "job") return rest.size() == 2 ? runjob(rest[0], rest[1]) : wrong("job takes the sweep's folder and a job's name");
    return wrong("unknown command '" + args[0] + "'");
}
