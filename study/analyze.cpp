// neurotank-analyze: what evolution found, asked of saved tanks. Assays
// (how long a tank's fish, or copies of one fish, live in fresh tanks),
// competitions (which of two tanks' fish take over a shared tank),
// knockouts (which parts of a brain matter), and a run's lines of descent
// (a Muller plot, one fish's line). Each fresh tank is one run on one
// thread; the runs share the cores, and their results are put together in
// the order of the seeds, so the files are the same bytes on any number of
// threads.

#include "app/startup.h"
#include "app/tankfiles.h"
#include "base/exitstatus.h"
#include "base/numbers.h"
#include "base/sharing.h"
#include "base/text.h"
#include "study/analyses.h"
#include "study/comparisons.h"
#include "study/lineages.h"
#include "study/statistics.h"
#include "system/files.h"
#include "system/process.h"
#include "system/signals.h"
#include "system/statusline.h"
#include "tank/brainview.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace neurotank;
namespace fs = std::filesystem;

// The file names and exit statuses listed here repeat what the commands below do, so a change to
// one needs the same change to the other.
constexpr std::string_view commandstext =
    "commands:\n"
    "assay     the fish of TANK (and of TANK2, compared) in fresh tanks, one a seed,\n"
    "          each through one generation with no turnover; --fish ID: copies of\n"
    "          that fish, as many as the settings' fish. DIR/assay.csv has every\n"
    "          fish's lifetime and pellets, DIR/assay-summary.csv the medians and\n"
    "          a bootstrap interval, DIR/assay-comparison.csv the test of two tanks\n"
    "compete   half the settings' fish from TANK_A, half from TANK_B, in pairs,\n"
    "          then G generations of evolution: DIR/shares.csv has each seed's\n"
    "          share of fish descended from A by generation, DIR/compete-summary.csv\n"
    "          the median share after G with the Wilcoxon signed-rank test of 1/2\n"
    "knockout  each connection of a fish's brain set to zero and each neuron\n"
    "          silenced, one at a time, each assayed as copies against the intact\n"
    "          brain: DIR/knockouts.csv and DIR/knockouts.svg\n"
    "muller    a run's phylogeny file as a Muller plot of the founders' shares\n"
    "          (with --generations G, of its generations 0 to G)\n"
    "descent   the line of descent of fish --fish, from its founder, as CSV\n"
    "\n"
    "A fresh tank takes the tank's settings (A's for compete) and --set's, and\n"
    "draws its pellets and places from its seed as start-up does. Ctrl-C stops\n"
    "an analysis and writes none of its files.\n"
    "\n"
    "exit status: 0 done; 1 a file could not be written; 2 a wrong command line,\n"
    "tank or file; 128 + the signal when stopped\n";

// For a command line at fault: adds the pointer to --help, which refuse leaves out because there
// the tank or file is at fault and the usage would not help.
int wrong(const std::string& why)
{
    return refused(analyzeprogram, why + " (neurotank-analyze --help shows the usage)");
}
int refuse(const std::string& why)
{
    return refused(analyzeprogram, why);
}
// For output that could not be written, which has an exit status of its own, apart from that of
// wrong and refuse.
int fail(const std::string& why)
{
    return failed(analyzeprogram, why);
}
void say(const std::string& line)
{
    std::printf("neurotank-analyze: %s\n", line.c_str());
    // Flushed at once, so that a line said before long runs shows even where stdout is a pipe or a
    // file.
    std::fflush(stdout);
}

// Which command each option belongs to, beyond those all take.
struct ownership {
    // The commands are parted by one space each; ownoptions splits them there.
    std::string_view option, commands;
};
// An option without an entry here passes ownoptions for any command, so a new option that suits
// just some commands has to be added.
constexpr ownership owners[] = {
    {"seed", "assay compete knockout"}, {"seeds", "assay compete knockout"}, {"cap", "assay knockout"},
    {"set", "assay compete knockout"},  {"generations", "compete muller"},   {"swap", "compete"},
    {"phylogenies", "compete"},         {"fish", "assay knockout descent"},
};

// Looks up each given option among the owners and fails at the first that does not list the
// command. main calls it before it knows whether the command exists, so an unknown command with,
// say, --seed is reported here as not owning the option.
status ownoptions(const std::string& command, const std::vector<givenoption>& given)
{
    for (const givenoption& g : given)
        for (const ownership& o : owners) {
            if (g.name != o.option) continue;
            bool mine = false;
            for (std::size_t at = 0; at < o.commands.size();) {
                // After the last word find gives npos, which min brings back to the size. "compete
                // muller" gives 0 to 7, then 8 to 14, and at = 15 ends the loop. Whole words are
                // compared, so a part of a command's name does not match.
                const std::size_t end = std::min(o.commands.find(' ', at), o.commands.size());
                mine = mine || o.commands.substr(at, end - at) == command;
                at = end + 1;
            }
            if (!mine) return failure{"--" + g.name + " is not " + command + "'s option"};
        }
    return done{};
}

// A field of a CSV row: quoted where it holds a comma, a quote or a line's end.
std::string csvfield(const std::string& s)
{
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    // A quote inside the field is doubled, as CSV readers expect: a"b,c becomes "a""b,c".
    for (const char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A tank to analyse: its file, its settings and its fish.
struct sourcetank {
    std::string file;
    tanksettings settings;
    // ids, brains and lives run in step: index i is the same fish in all three, in the order of
    // the world's allfish. fishindex relies on this, as its result is used on brains and ids
    // alike.
    std::vector<std::int64_t> ids;
    std::vector<brainvalues> brains;
    std::vector<std::int64_t> lives;  // each fish's last death step
};

// Loads the file into a world that is dropped on return and copies out just what the analyses use.
// A tank without fish is a failure, which lets compete take a remainder by the number of brains
// and knockout start from index 0 without checks of their own.
result<sourcetank> readtank(const std::string& file)
{
    world w(0);
    if (const status loaded = loadtank(file, w); !loaded) return loaded.passon();
    sourcetank t{file, w.settings, {}, {}, {}};
    for (const auto& f : w.allfish) {
        t.ids.push_back(f->id);
        t.brains.push_back(valuesof(f->brain));
        t.lives.push_back(f->life);
    }
    if (t.ids.empty()) return failure{file + " holds no fish"};
    return t;
}

// The fresh tanks' settings: `base` with --set's.
result<tanksettings> freshsettings(tanksettings base, const options& opt)
{
    // settingsgiven has the names that were given on the command line and opt.settings their
    // values, so a setting not named keeps the tank's value. Each step starts from the result of
    // the one before, and base stays as it was if a step fails.
    for (const std::string& name : opt.settingsgiven) {
        auto next = withsetting(base, name, settingvalue(opt.settings, name));
        if (!next) return next.passon();
        base = *next;
    }
    // Checked once all the changes are in, so that what is judged is the combination the fresh
    // tanks will run with.
    if (const status ok = checksettings(base); !ok) return ok.passon();
    return base;
}

// The index of fish `id` in the tank, or why not (the ids it holds named).
result<std::size_t> fishindex(const sourcetank& t, std::int64_t id)
{
    const auto at = std::find(t.ids.begin(), t.ids.end(), id);
    if (at != t.ids.end()) return static_cast<std::size_t>(at - t.ids.begin());
    std::string some;
    // Names at most 12 ids, to keep the message short: a tank of 40 fish lists 12 and then "and 28
    // more".
    for (std::size_t i = 0; i < t.ids.size() && i < 12; ++i) some += (i ? ", " : "") + std::to_string(t.ids[i]);
    if (t.ids.size() > 12) some += " and " + std::to_string(t.ids.size() - 12) + " more";
    return failure{"fish " + std::to_string(id) + " is not in " + t.file + ", which holds " + some};
}

// The output folder, made if missing; or why it cannot be used.
status outfolder(const std::string& dir)
{
    std::error_code ec;
    // The error of making the folder is not looked at, since the question is whether a folder is
    // there afterwards. That covers one that existed already as well as a path where a plain file
    // stands in the way.
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return failure{"--out " + dir + " is not a folder that can be made"};
    return done{};
}

// The runs of an analysis, shared among the threads, with a progress line
// on standard error; false when a stop signal came.
struct runner {
    // How many runs may go on at once; commonof sets it to at least 1 where the cores decide.
    int threads;
    std::string what;
    bool progress;

    // Each run asks to go on every 256 frames: then the line may show the
    // frames run so far, so that a few long runs show progress too.
    template <class Run>
    bool run(std::int64_t count, Run&& one) const
    {
        statusline line("neurotank-analyze", stderr, std::chrono::seconds(30));
        // Guards finished and the status line. frames is atomic instead, because runs add to it
        // while another thread may hold the lock.
        std::mutex m;
        std::int64_t finished = 0;
        std::atomic<std::int64_t> frames{0};
        // To be called with m held, as it reads finished and writes the line. `end` marks the
        // closing line, which is shown when the last run is done.
        const auto show = [&](bool end) {
            if (progress && line.due(end))
                line.show(what + ": " + std::to_string(finished) + " of " + std::to_string(count) + " runs, " +
                              std::to_string(frames.load() / 1000) + " k frames, " + durationtext(line.seconds()),
                          end);
        };
        const goonfunction goon = [&] {
            // Each ask is counted as 256 frames, so the total is a round figure for the progress
            // line and goes into no result.
            frames += 256;
            // Only tries the lock: where another thread is showing progress or finishing a run,
            // this one skips its turn and goes on computing, without waiting for a line of text.
            if (const std::unique_lock<std::mutex> hold(m, std::try_to_lock); hold) show(false);
            return stopsignals::caught() == 0;
        };
        sharedruns(threads, count, [&](std::int64_t i) {
            // After a signal the runs not yet begun return here at once, while those under way end
            // when goon next answers false. Such results are partial, and the false returned below
            // tells the caller to drop them.
            if (stopsignals::caught()) return;
            // Called without the lock, so runs truly go side by side. `one` must therefore write
            // to nothing but what belongs to its own index i.
            one(i, goon);
            const std::lock_guard<std::mutex> hold(m);
            // Counted and compared under one lock, so exactly one run sees finished == count and
            // shows the closing line.
            ++finished;
            show(finished == count);
        });
        // Asked again at the end, so a signal that arrives after the last run still stops the
        // analysis before its files are written.
        return stopsignals::caught() == 0;
    }
};

int stopped()
{
    // Called after runner::run has returned false, so a signal has been caught and the status is
    // 128 plus its number: 130 for SIGINT, which is 2.
    const int sig = stopsignals::caught();
    say("stopped: none of the analysis' files was written");
    return exitstatus::stoppedby(sig);
}

// Writes each file whole, in order; or the exit status of the first that
// could not be.
int writeall(const std::vector<std::pair<fs::path, std::string>>& files)
{
    // Stops at the first failure; the files before it in the list have been replaced by then and
    // stay.
    for (const auto& [path, text] : files)
        if (const status saved = replacefile(path.string(), text); !saved)
            return fail("cannot write " + path.string() + ": " + saved.error());
    // Joins the names as a sentence would: "a", "a and b", or "a, b and c".
    std::string names;
    for (std::size_t i = 0; i < files.size(); ++i)
        names += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i].first.string();
    say("wrote " + names);
    return exitstatus::done;
}

// What assay, compete and knockout take alike from the options. Seeds run from firstseed to
// firstseed + seeds - 1.
struct common {
    std::uint32_t firstseed;
    std::int64_t seeds;
    runner runs;
    fs::path out;
};

result<common> commonof(const options& opt, const std::string& command)
{
    // The 1 for threads just fills the place until the line below the seed check sets it.
    common c{opt.seed.value_or(1), opt.seeds, {1, command, true}, opt.out};
    // Summed in 64 bits, since in 32 the sum would wrap and pass. Seed 4294967295 with one seed is
    // accepted, with two it is refused. Because of this check the commands can add a seed's index
    // to firstseed in 32 bits.
    if (std::uint64_t{c.firstseed} + static_cast<std::uint64_t>(c.seeds) - 1 > UINT32_MAX)
        return failure{"--seed " + std::to_string(c.firstseed) + " with --seeds " + std::to_string(c.seeds) +
                       " goes past the last seed, 4294967295"};
    // No positive --threads means the usable cores, and one thread where that count comes out
    // below 1.
    c.runs.threads = opt.threads > 0 ? static_cast<int>(opt.threads) : std::max(1, usablecores());
    if (c.out.empty()) return failure{command + " needs --out DIR, the folder of its files"};
    return c;
}

// A whole run's outcome in numbers: each seed's median lifetime.
std::vector<double> seedmedians(const std::vector<assayrun>& runs)
{
    // Keeps the order of the runs, so element s belongs to seed firstseed + s.
    std::vector<double> out;
    for (const assayrun& r : runs) out.push_back(medianlife(r));
    return out;
}

// Reads the tanks and works out what fills each fresh tank, runs tanks times seeds as one batch,
// then builds all the tables from the stored runs. Nothing is written until the whole batch is
// done, and the tables are built in order of tank and seed, so the order in which threads finish
// does not show in them.
int assay(const options& opt, const std::vector<std::string>& files)
{
    if (files.empty() || files.size() > 2) return wrong("assay takes one tank, or two to compare");
    // A brainfish of 0 stands for no --fish, here and in the other commands.
    if (opt.brainfish && files.size() == 2) return wrong("--fish assays one fish of one tank");
    if (!opt.brainfish &&
        std::find(opt.settingsgiven.begin(), opt.settingsgiven.end(), "fish") != opt.settingsgiven.end())
        return wrong("--set fish: a population assay takes every fish of its tank; with --fish ID, fish copies of one");
    const auto c = commonof(opt, "assay");
    if (!c) return wrong(c.error());
    std::vector<sourcetank> tanks;
    std::vector<tanksettings> settings;
    // What fills each fresh tank: the tank's fish, or copies of one.
    std::vector<std::vector<brainvalues>> fill;
    std::vector<std::vector<std::int64_t>> fillids;
    for (const std::string& file : files) {
        auto t = readtank(file);
        if (!t) return refuse(t.error());
        auto s = freshsettings(t->settings, opt);
        if (!s) return wrong(s.error());
        if (opt.brainfish) {
            const auto at = fishindex(*t, opt.brainfish);
            if (!at) return refuse(at.error());
            fill.emplace_back(static_cast<std::size_t>(s->fish), t->brains[*at]);
            fillids.emplace_back(static_cast<std::size_t>(s->fish), opt.brainfish);
        } else {
            fill.push_back(t->brains);
            fillids.push_back(t->ids);
        }
        // Moved last, after its brains, ids and settings have been used; `t` is not to be read
        // below this.
        tanks.push_back(std::move(*t));
        settings.push_back(*s);
    }
    // Two tanks of other settings meet other conditions: said, since the
    // difference then is not the brains' alone.
    if (settings.size() == 2)
        for (const auto& [name, value] : settingvalues(settings[1]))
            if (settingvalue(settings[0], name) != value)
                say("the fresh tanks differ in " + name + ": " + settingvalue(settings[0], name) + " for " + files[0] +
                    ", " + value + " for " + files[1] + " (--set " + name + "=VALUE gives both the same)");
    // Done once all input has been accepted, so a wrong command makes no folder, and before the
    // runs, so a folder that cannot be used is found before the long work.
    if (const status ok = outfolder(c->out.string()); !ok) return refuse(ok.error());
    const auto k = static_cast<std::size_t>(c->seeds);
    // Every slot exists before the threads start. Each run fills its own, so no lock or resizing
    // is needed.
    std::vector<std::vector<assayrun>> runs(tanks.size(), std::vector<assayrun>(k));
    if (!c->runs.run(static_cast<std::int64_t>(tanks.size() * k), [&](std::int64_t i, const goonfunction& goon) {
            // Runs are numbered tank by tank: with 10 seeds, i = 13 is the second tank on
            // firstseed + 3. Both tanks of a comparison are thus run on the same seeds.
            const std::size_t t = static_cast<std::size_t>(i) / k, s = static_cast<std::size_t>(i) % k;
            runs[t][s] = assaytank(settings[t], fill[t], fillids[t], c->firstseed + static_cast<std::uint32_t>(s),
                                   opt.cap, goon);
        }))
        return stopped();

    std::string fishcsv = "tank,seed,fish,id,lifetime,eaten,censored\n";
    std::string summary =
        "tank,file,kind,fish,seeds,censored,median_life,q1_life,q3_life,seed_median_life,seed_median_low,"
        "seed_median_high,median_eaten\n";
    for (std::size_t t = 0; t < tanks.size(); ++t) {
        // These pool the fish of all seeds, for the quartiles and the pellets. The medians further
        // down hold one value a seed, for the interval.
        std::vector<double> lives, eaten;
        std::int64_t censored = 0;
        for (std::size_t s = 0; s < k; ++s)
            for (std::size_t f = 0; f < runs[t][s].fish.size(); ++f) {
                const assayfish& a = runs[t][s].fish[f];
                // Tanks and fish are counted from 1 in the file. The id is that of the fish in its
                // saved tank, so with --fish it is the same in every row.
                fishcsv += std::to_string(t + 1) + "," + std::to_string(c->firstseed + s) + "," +
                           std::to_string(f + 1) + "," + std::to_string(a.source) + "," + std::to_string(a.life) + "," +
                           std::to_string(a.eaten) + "," + (a.censored ? "1" : "0") + "\n";
                lives.push_back(static_cast<double>(a.life));
                eaten.push_back(static_cast<double>(a.eaten));
                censored += a.censored;
            }
        const std::vector<double> medians = seedmedians(runs[t]);
        // Resamples the seeds' medians and not the single fish, since fish of one tank share their
        // conditions: 10 seeds of 40 fish count as 10 measurements, not 400. The fixed
        // bootstrapseed makes the interval come out the same when the command is repeated.
        const interval ci = bootstrapmedian(medians, resamples, bootstrapseed);
        const std::string kind = opt.brainfish ? "genotype " + std::to_string(opt.brainfish) : "population";
        summary += std::to_string(t + 1) + "," + csvfield(tanks[t].file) + "," + kind + "," +
                   std::to_string(fill[t].size()) + "," + std::to_string(k) + "," + std::to_string(censored) + "," +
                   exactnumber(quantileof(lives, 0.5)) + "," + exactnumber(quantileof(lives, 0.25)) + "," +
                   exactnumber(quantileof(lives, 0.75)) + "," + exactnumber(quantileof(medians, 0.5)) + "," +
                   exactnumber(ci.low) + "," + exactnumber(ci.high) + "," + exactnumber(quantileof(eaten, 0.5)) + "\n";
        // The strings made inside the call live until printf returns, so their c_str() pointers
        // are good for its whole length, the one in the conditional included.
        std::printf(
            "%s (%s, %zu fish, %zu seeds): median lifetime %s steps [quartiles %s, %s]; a seed's median "
            "%s, 95 %% interval %s to %s%s\n",
            tanks[t].file.c_str(), kind.c_str(), fill[t].size(), k, readable(quantileof(lives, 0.5)).c_str(),
            readable(quantileof(lives, 0.25)).c_str(), readable(quantileof(lives, 0.75)).c_str(),
            readable(quantileof(medians, 0.5)).c_str(), readable(ci.low).c_str(), readable(ci.high).c_str(),
            censored
                ? (", " + std::to_string(censored) + " fish alive at step " + std::to_string(opt.cap) + " (censored)")
                      .c_str()
                : "");
    }
    std::vector<std::pair<fs::path, std::string>> out = {{c->out / "assay.csv", fishcsv},
                                                         {c->out / "assay-summary.csv", summary}};
    if (tanks.size() == 2) {
        // Each seed's tank one measurement: tank 2 against tank 1.
        const std::vector<double> x = seedmedians(runs[1]), y = seedmedians(runs[0]);
        const mannwhitney m = mannwhitneyu(x, y);
        const interval ci = bootstrapmedians(x, y, resamples, bootstrapseed);
        const double difference = quantileof(x, 0.5) - quantileof(y, 0.5);
        // The columns go by tank number, so y, which is tank 1, is written before x.
        out.push_back(
            {c->out / "assay-comparison.csv",
             "measure,median_1,median_2,difference,difference_low,difference_high,u,p,a12\nseed_median_life," +
                 exactnumber(quantileof(y, 0.5)) + "," + exactnumber(quantileof(x, 0.5)) + "," +
                 exactnumber(difference) + "," + exactnumber(ci.low) + "," + exactnumber(ci.high) + "," +
                 exactnumber(m.u) + "," + exactnumber(m.p) + "," + exactnumber(a12(x, y)) + "\n"});
        std::printf(
            "tank 2 against tank 1: a seed's median lifetime %s vs %s, difference %s (95 %% interval %s to "
            "%s), Mann-Whitney p %s, A12 %.2f\n",
            readable(quantileof(x, 0.5)).c_str(), readable(quantileof(y, 0.5)).c_str(), readable(difference).c_str(),
            readable(ci.low).c_str(), readable(ci.high).c_str(), pvaluetext(m.p).c_str(), a12(x, y));
    }
    std::fflush(stdout);
    return writeall(out);
}

// Lines to a file of their own, written as they come; failed once a write
// failed.
class linefile final : public console {
public:
    // A file that cannot be opened leaves f_ null. The constructor does not report it; failed()
    // and close() do.
    explicit linefile(const std::string& path) : f_(std::fopen(path.c_str(), "w")) {}
    // Closes what a caller left open. After an explicit close() f_ is null and this does nothing.
    ~linefile() override { close(); }
    // The object owns its FILE; a copy would close the same one a second time.
    linefile(const linefile&) = delete;
    linefile& operator=(const linefile&) = delete;
    bool open() const { return f_ != nullptr; }
    void writeline(std::string_view line) override
    {
        // Once a write has failed no more are tried, so a later success cannot overwrite bad_,
        // which the next line assigns anew.
        if (!f_ || bad_) return;
        bad_ = std::fwrite(line.data(), 1, line.size(), f_) != line.size() || std::fputc('\n', f_) == EOF;
    }
    bool failed() const override { return !f_ || bad_; }
    // Whether every line reached the file.
    bool close()
    {
        // Also false on a second call or where the file did not open, so the answer counts the
        // first time it is asked.
        if (!f_) return false;
        // Buffered lines may fail only when they are flushed, so the result is not known before
        // this. The calls stand left of the || so that they run even when bad_ is already set;
        // otherwise the file would stay open.
        bad_ = (std::fflush(f_) != 0) || bad_;
        bad_ = (std::fclose(f_) != 0) || bad_;
        f_ = nullptr;
        return !bad_;
    }

private:
    std::FILE* f_;
    bool bad_ = false;
};

// Puts n fish of each tank into one shared tank a seed and tests the share of A's descendants at
// the end. Phylogenies are too long to hold back, so they go to .part files during the runs and
// are renamed at the end, or removed if the analysis stops or a write fails.
int compete(const options& opt, const std::vector<std::string>& files)
{
    if (files.size() != 2) return wrong("compete takes two tanks, A and B");
    const auto c = commonof(opt, "compete");
    if (!c) return wrong(c.error());
    std::vector<sourcetank> tanks;
    for (const std::string& file : files) {
        auto t = readtank(file);
        if (!t) return refuse(t.error());
        tanks.push_back(std::move(*t));
    }
    // The shared tank takes A's settings, so B's fish have to come from one of the same size. The
    // sizes compared are the saved ones, before any --set.
    if (tanks[0].settings.width != tanks[1].settings.width || tanks[0].settings.height != tanks[1].settings.height)
        return refuse("the tanks do not fit together: " + files[0] + " is " + std::to_string(tanks[0].settings.width) +
                      " by " + std::to_string(tanks[0].settings.height) + ", " + files[1] + " " +
                      std::to_string(tanks[1].settings.width) + " by " + std::to_string(tanks[1].settings.height));
    const auto s = freshsettings(tanks[0].settings, opt);
    if (!s) return wrong(s.error());
    // Whole pairs: an odd fish=41 gives 20 a side, and the tank starts with 40.
    const auto n = static_cast<std::size_t>(s->fish / 2);
    if (n == 0) return wrong("a competition needs fish=2 or more, a fish a side");
    // Each side's first n fish in registry order, again from the first
    // where a tank has fewer.
    std::vector<brainvalues> sides[2];
    // A tank of 3 fish that must fill 5 places gives fish 0, 1, 2, 0, 1. The remainder is defined
    // because readtank refuses a tank without fish.
    for (std::size_t t = 0; t < 2; ++t)
        for (std::size_t i = 0; i < n; ++i) sides[t].push_back(tanks[t].brains[i % tanks[t].brains.size()]);
    if (const status ok = outfolder(c->out.string()); !ok) return refuse(ok.error());
    const auto k = static_cast<std::size_t>(c->seeds);
    // The final name. The runs write to this with .part added, and dropparts and the renaming
    // below must build the same name.
    const auto phylogenyof = [&](std::size_t seed) {
        return c->out / ("phylogeny-" + std::to_string(c->firstseed + seed) + ".csv");
    };
    std::vector<competition> runs(k);
    // One slot a seed, so that threads can report without a lock; it stays empty where the file
    // was written in full.
    std::vector<std::string> broken(k);
    const bool went = c->runs.run(static_cast<std::int64_t>(k), [&](std::int64_t i, const goonfunction& goon) {
        const auto seed = static_cast<std::size_t>(i);
        std::unique_ptr<linefile> file;
        // Without --phylogenies file stays null, which competetanks takes as no phylogeny wanted.
        if (opt.phylogenies) {
            file = std::make_unique<linefile>(phylogenyof(seed).string() + ".part");
            file->writeline(sidedphylogenyheader());
        }
        runs[seed] = competetanks(*s, sides[0], sides[1], c->firstseed + static_cast<std::uint32_t>(seed),
                                  opt.generations, opt.swap, file.get(), goon);
        // Closed here by the run itself, so that a failed flush is noticed and a run's file does
        // not stay open while others go on.
        if (file && !file->close()) broken[seed] = phylogenyof(seed).string() + ".part";
    });
    const auto dropparts = [&] {
        if (!opt.phylogenies) return;
        std::error_code ec;
        // Goes through all seeds, begun or not; removing a file that is not there is no error, and
        // other errors are passed over.
        for (std::size_t seed = 0; seed < k; ++seed) fs::remove(phylogenyof(seed).string() + ".part", ec);
    };
    // The comma runs dropparts first, then returns the status from stopped().
    if (!went) return dropparts(), stopped();
    for (const std::string& b : broken)
        if (!b.empty()) return dropparts(), fail("cannot write " + b);

    std::string shares = "seed,generation,fish,from_a,share\n";
    std::vector<double> last;
    for (std::size_t seed = 0; seed < k; ++seed) {
        // One row a generation, from 0. Where no fish are left the share is written as 0, which
        // avoids dividing by zero.
        for (const sharerow& r : runs[seed].shares)
            shares += std::to_string(c->firstseed + seed) + "," + std::to_string(r.generation) + "," +
                      std::to_string(r.fish) + "," + std::to_string(r.froma) + "," +
                      exactnumber(r.fish ? static_cast<double>(r.froma) / static_cast<double>(r.fish) : 0.0) + "\n";
        // There is a last row to take, since competetanks adds generation 0's before it runs the
        // tank.
        const sharerow& end = runs[seed].shares.back();
        // 30 of 40 fish descended from A give 0.75. This one number a seed is what the median, the
        // interval and the test use.
        last.push_back(end.fish ? static_cast<double>(end.froma) / static_cast<double>(end.fish) : 0.0);
    }
    std::vector<double> fromhalf;
    // The signed-rank test asks whether values lie around 0, so the even share of one half is
    // taken off first: 0.75 becomes 0.25 and 0.4 becomes -0.1.
    for (const double v : last) fromhalf.push_back(v - 0.5);
    const wilcoxon w = wilcoxonsignedrank(fromhalf);
    const interval ci = bootstrapmedian(last, resamples, bootstrapseed);
    const double median = quantileof(last, 0.5);
    const std::string summary =
        "a,b,fish_a_side,seeds,generations,swap,median_share,share_low,share_high,wilcoxon_t,p,exact\n" +
        csvfield(files[0]) + "," + csvfield(files[1]) + "," + std::to_string(n) + "," + std::to_string(k) + "," +
        std::to_string(opt.generations) + "," + (opt.swap ? "1" : "0") + "," + exactnumber(median) + "," +
        exactnumber(ci.low) + "," + exactnumber(ci.high) + "," + exactnumber(w.t) + "," + exactnumber(w.p) + "," +
        (w.exact ? "1" : "0") + "\n";
    std::printf(
        "%zu fish a side (A: %s, B: %s), %lld generations, %zu seeds: A's median share %s (95 %% interval "
        "%s to %s), Wilcoxon signed-rank of 1/2: p %s\n",
        n, files[0].c_str(), files[1].c_str(), static_cast<long long>(opt.generations), k, readable(median).c_str(),
        readable(ci.low).c_str(), readable(ci.high).c_str(),
        std::isnan(w.p) ? "- (every share is 1/2)" : pvaluetext(w.p).c_str());
    std::fflush(stdout);
    // Reached only when every run went through and every .part file closed well. A file of the
    // final name from an earlier analysis is replaced by the renaming.
    if (opt.phylogenies)
        for (std::size_t seed = 0; seed < k; ++seed) {
            std::error_code ec;
            fs::rename(phylogenyof(seed).string() + ".part", phylogenyof(seed), ec);
            if (ec) return fail("cannot rename " + phylogenyof(seed).string() + ".part: " + ec.message());
        }
    return writeall({{c->out / "shares.csv", shares}, {c->out / "compete-summary.csv", summary}});
}

// Assays the intact brain and each knocked-out one as tanks full of copies, on the same seeds, and
// measures each knockout by how far its median lifetime lies from the intact one's.
int knockout(const options& opt, const std::vector<std::string>& files)
{
    if (files.size() != 1) return wrong("knockout takes one tank");
    const auto c = commonof(opt, "knockout");
    if (!c) return wrong(c.error());
    auto t = readtank(files[0]);
    if (!t) return refuse(t.error());
    const auto s = freshsettings(t->settings, opt);
    if (!s) return wrong(s.error());
    // The fish asked for, or the one that died last in the tank's last
    // generation (the first of those in registry order).
    std::size_t target = 0;
    if (opt.brainfish) {
        const auto at = fishindex(*t, opt.brainfish);
        if (!at) return refuse(at.error());
        target = *at;
    } else {
        // Strictly greater, so the first of equals is kept: lives of 500, 800, 800 choose index 1.
        for (std::size_t i = 1; i < t->lives.size(); ++i)
            if (t->lives[i] > t->lives[target]) target = i;
    }
    if (const status ok = outfolder(c->out.string()); !ok) return refuse(ok.error());
    const brainvalues intact = t->brains[target];
    const std::int64_t id = t->ids[target];
    // One more than the knockouts, for the intact brain. With 23 connections and 10 neurons that
    // is 34 variants, so 10 seeds make 340 runs.
    const auto k = static_cast<std::size_t>(c->seeds), variants = static_cast<std::size_t>(knockoutcount) + 1;
    // The intact brain is variant 0, which puts knockout `what` at index what + 1. The loops below
    // undo this shift with v - 1.
    std::vector<brainvalues> brains{intact};
    for (int what = 0; what < knockoutcount; ++what) brains.push_back(knockedout(intact, what));
    // Of each run only what the tables need: memory stays at a few numbers
    // a run however many seeds.
    struct outcome {
        double median = 0;
        std::int64_t censored = 0, steps = 0;
    };
    std::vector<std::vector<outcome>> runs(variants, std::vector<outcome>(k));
    // All copies come from one fish, so its id stands for each. The list is read by all the runs
    // and changed by none.
    const std::vector<std::int64_t> ids(static_cast<std::size_t>(s->fish), id);
    if (!c->runs.run(static_cast<std::int64_t>(variants * k), [&](std::int64_t i, const goonfunction& goon) {
            // With 10 seeds, i = 57 is variant 5, which is knockout 4, on firstseed + 7.
            const std::size_t v = static_cast<std::size_t>(i) / k, seed = static_cast<std::size_t>(i) % k;
            // Filled inside the run, so that copies exist just for the runs under way and not for
            // all variants at once.
            const std::vector<brainvalues> fill(static_cast<std::size_t>(s->fish), brains[v]);
            const assayrun run =
                assaytank(*s, fill, ids, c->firstseed + static_cast<std::uint32_t>(seed), opt.cap, goon);
            outcome& o = runs[v][seed];
            o.median = medianlife(run);
            // steps adds up the lives of all the fish, a censored one with the cap.
            for (const assayfish& f : run.fish) o.censored += f.censored, o.steps += f.life;
        }))
        return stopped();
    // One value a seed, in the order of the seeds, for the variant asked for.
    const auto mediansof = [&runs](std::size_t v) {
        std::vector<double> out;
        for (const outcome& o : runs[v]) out.push_back(o.median);
        return out;
    };

    // The intact brain's medians, against which each knockout is compared below.
    const std::vector<double> base = mediansof(0);
    const double basemedian = quantileof(base, 0.5);
    std::string table = "knockout,kind,value,median_intact,median_knocked_out,effect,effect_low,effect_high,p,a12\n";
    std::string lifetimes = "knockout,seed,median_life,censored,fish_steps\n";
    std::vector<double> connectioneffects, neuroneffects;
    std::vector<std::pair<double, std::string>> ranked;
    for (std::size_t v = 0; v < variants; ++v) {
        const std::string name = v == 0 ? "intact" : knockoutname(static_cast<int>(v - 1));
        for (std::size_t seed = 0; seed < k; ++seed)
            lifetimes += name + "," + std::to_string(c->firstseed + seed) + "," + exactnumber(runs[v][seed].median) +
                         "," + std::to_string(runs[v][seed].censored) + "," + std::to_string(runs[v][seed].steps) +
                         "\n";
        // The intact brain has its lifetimes in the file but no row in the table, as it would be
        // compared with itself.
        if (v == 0) continue;
        const int what = static_cast<int>(v - 1);
        const bool connection = what < static_cast<int>(templatewiring.size());
        const std::vector<double> x = mediansof(v);
        // Negative where the fish die sooner without the piece: a median of 600 against an intact
        // 900 gives -300.
        const double effect = quantileof(x, 0.5) - basemedian;
        const mannwhitney m = mannwhitneyu(x, base);
        const interval ci = bootstrapmedians(x, base, resamples, bootstrapseed);
        // The value the piece had before it was knocked out. Numbers past the connections are
        // neurons: with 23 connections, 25 reads threshold 2, the same split that knockedout
        // makes.
        const float value = connection ? intact.weights[static_cast<std::size_t>(what)]
                                       : intact.thresholds[static_cast<std::size_t>(what) - templatewiring.size()];
        std::string valuetext;
        appendfloat(valuetext, value);
        table += name + "," + (connection ? "connection" : "neuron") + "," + valuetext + "," + exactnumber(basemedian) +
                 "," + exactnumber(quantileof(x, 0.5)) + "," + exactnumber(effect) + "," + exactnumber(ci.low) + "," +
                 exactnumber(ci.high) + "," + exactnumber(m.p) + "," + exactnumber(a12(x, base)) + "\n";
        (connection ? connectioneffects : neuroneffects).push_back(effect);
        // The number is kept beside its finished text, so that the lines can be sorted by effect
        // once all are known.
        ranked.emplace_back(effect, name + ": " + readable(effect) + " steps (95 % interval " + readable(ci.low) +
                                        " to " + readable(ci.high) + ", p " + pvaluetext(m.p) + ")");
    }
    // The picture: the brain in a tank of its own, to draw it.
    world w(0, *s);
    const neuralnet brain = brainof(w, intact);
    // The loop above met the neurons in the order of their numbers, so the i-th neuron effect
    // belongs to neuron i.
    std::vector<double> byname(brainnames::count);
    for (std::size_t i = 0; i < neuroneffects.size(); ++i) byname[i] = neuroneffects[i];
    const std::string svg = brainsvg(
        effectview(brain, "fish " + std::to_string(id) + ": effect of each knockout", connectioneffects, byname));
    std::printf(
        "fish %lld of %s, %zu copies, %zu seeds: a seed's median lifetime %s steps intact; the largest "
        "effects:\n",
        static_cast<long long>(id), files[0].c_str(), static_cast<std::size_t>(s->fish), k,
        readable(basemedian).c_str());
    // By size whatever the sign, so -300 comes before 120, and equal sizes stay in knockout order.
    // The table was built before this and keeps its own order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return std::fabs(a.first) > std::fabs(b.first); });
    // Just the eight largest are printed; knockouts.csv has them all.
    for (std::size_t i = 0; i < ranked.size() && i < 8; ++i) std::printf("  %s\n", ranked[i].second.c_str());
    std::fflush(stdout);
    return writeall({{c->out / "knockouts.csv", table},
                     {c->out / "knockout-lifetimes.csv", lifetimes},
                     {c->out / "knockouts.svg", svg}});
}

// A phylogeny file read whole (at most 4 GiB) and checked.
result<std::vector<phylogenyfish>> phylogenyfile(const std::string& file)
{
    const auto text = readwholefile(file, std::size_t{1} << 32);
    if (!text) return failure{file + ": " + text.error()};
    auto rows = readphylogeny(*text);
    if (!rows) return failure{file + " " + rows.error()};
    return rows;
}

// Serves both muller and descent, which turn one phylogeny file into one output file. They run no
// tanks, so --out is a file here and not a folder.
int lines(const options& opt, const std::string& command, const std::vector<std::string>& files, bool upto)
{
    if (files.size() != 1) return wrong(command + " takes one phylogeny file");
    if (opt.out.empty()) return wrong(command + " needs --out FILE");
    if (command == "descent" && !opt.brainfish) return wrong("descent needs --fish ID, the fish whose line it traces");
    // Asked before the phylogeny is read, which can be a large file, so that a path that cannot be
    // written is refused without that wait.
    if (const status ok = checkreplaceable(opt.out); !ok) return refuse("cannot write " + opt.out + ": " + ok.error());
    const auto rows = phylogenyfile(files[0]);
    if (!rows) return refuse(rows.error());
    std::string text;
    if (command == "muller") {
        // opt.generations holds a number even when the option was not given, so upto says whether
        // to use it. INT32_MAX otherwise sets no limit.
        text = mullersvg(foundershares(*rows, 1000, upto ? static_cast<std::int32_t>(opt.generations) : INT32_MAX),
                         "founders' shares: " + fs::path(files[0]).filename().string());
    } else {
        auto csv = descentcsv(*rows, opt.brainfish);
        if (!csv) return refuse(files[0] + ": " + csv.error());
        text = *csv;
    }
    return writeall({{opt.out, text}});
}

}  // namespace

// Settles the command line in full before any work: words that are not options land in words, the
// first of them the command and the rest its files. What the command returns becomes the exit
// status.
int main(int argc, char** argv)
{
    std::vector<std::string> words;
    const auto given = readcommandline(analyzeprogram, argc, argv, &words);
    if (!given) return wrong(given.error());
    const auto opt = readoptions(analyzeprogram, *given);
    if (!opt) return wrong(opt.error());
    // Comes before the check for a command, so that --help works without one.
    if (const auto status = answered(analyzeprogram, *opt, commandstext)) return *status;
    if (words.empty()) return wrong("assay, compete, knockout, muller or descent?");
    const std::string command = words[0];
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (const status own = ownoptions(command, *given); !own) return wrong(own.error());
    // From here on these signals are noted and not fatal at once; the runs ask for them between
    // frames, and stopped() turns the one caught into the exit status.
    stopsignals::catchsignals({SIGINT, SIGTERM, SIGHUP});
    if (command == "assay") return assay(*opt, rest);
    if (command == "compete") return compete(*opt, rest);
    if (command == "knockout") return knockout(*opt, rest);
    if (command == "muller" || command == "descent")
        return lines(*opt, command, rest, std::any_of(given->begin(), given->end(), [](const givenoption& g) {
            return g.name == "generations";
        }));
    return wrong("unknown command '" + shown(command) + "'");
}
