/*
 * Judges from the files on disk how far a sweep's jobs have come, and prepares a folder to hold an
 * experiment. adoptfolder makes the folders, compares the experiment stored there with the new one
 * and saves the new text last. stateof, jobfinished and whynot then look at the locks and at the
 * heads and tails of the jobs' files. Nothing is remembered between calls, so an answer holds for
 * the moment it was asked. Paths inside the folder are checked with lstat, which refuses symbolic
 * links instead of following them.
 */
#include "study/sweepfolder.h"

#include "base/numbers.h"
#include "system/files.h"
#include "system/process.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>

namespace neurotank {

namespace fs = std::filesystem;

namespace {

// The last line of `text` that starts with a generation number followed
// by `after` ("  length: " in a log, "," in a data file): that number.
std::optional<std::int64_t> lastgenerationin(std::string_view text, std::string_view after)
{
    // Walks back from the end a line at a time. Lines without a number before `after`, such as a
    // header, fail to parse and are passed over, so "5,a\n6,b\n" with "," gives 6.
    while (!text.empty()) {
        // Without this the final line break would make the last line look empty.
        if (text.back() == '\n') text.remove_suffix(1);
        const std::size_t nl = text.rfind('\n');
        const std::string_view line = nl == std::string_view::npos ? text : text.substr(nl + 1);
        const std::size_t at = line.find(after);
        if (at != std::string_view::npos && at > 0)
            if (const auto g = parsewhole<std::int64_t>(line.substr(0, at))) return g;
        if (nl == std::string_view::npos) break;
        // Keeps the line break before the line just tried; the next round strips it, so the text
        // shrinks until the loop ends.
        text = text.substr(0, nl + 1);
    }
    return std::nullopt;
}

// What a file says it has reached, or why it says nothing.
result<std::string> jobfileend(const fs::path& file, std::size_t most)
{
    // Comes before the read, since opening a FIFO could block.
    if (const status own = ownfile(file); !own) return own.passon();
    auto end = readfilepart(file.string(), most, filepart::end);
    if (!end) return end.within(file.filename().string());
    return end;
}

}  // namespace

result<experiment> loadexperiment(const fs::path& file)
{
    const auto text = readwholefile(file.string(), experimentlimit);
    if (!text) return text.within("cannot read the experiment " + file.string());
    auto e = readexperiment(*text);
    if (!e) return e.within(file.string());
    return std::move(*e);
}

status ownfile(const fs::path& p)
{
    struct stat st {};
    // Nothing there is fine, as the sweep may still create the file. So done does not mean that
    // the file exists.
    if (::lstat(p.c_str(), &st) != 0) return done{};
    if (S_ISREG(st.st_mode)) return done{};
    return failure{p.string() + " is " +
                   (S_ISLNK(st.st_mode)   ? "a symbolic link"
                    : S_ISDIR(st.st_mode) ? "a folder"
                                          : "not a regular file (a FIFO, a device or a socket)") +
                   ", not a file of the sweep's own: it is left alone; remove it to go on"};
}

status ownfolder(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return done{};
        return failure{p.string() + " is " + (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder") +
                       ", not a folder of the sweep's own: it is left alone; remove it to go on"};
    }
    // Makes one level only, so the parent folder must exist already.
    std::error_code ec;
    fs::create_directory(p, ec);
    if (ec) return failure{"cannot make " + p.string() + ": " + ec.message()};
    return done{};
}

status ownjobfiles(const sweepdir& d, const sweepjob& j)
{
    struct stat st {};
    const fs::path folder = d.job(j.name);
    // Without a folder the job has no files to object to.
    if (::lstat(folder.c_str(), &st) != 0) return done{};
    // Called for its message: the path exists and is no folder, so ownfolder returns the failure
    // that says what it is.
    if (!S_ISDIR(st.st_mode)) return ownfolder(folder);
    for (const fs::path& f : {d.log(j.name), d.data(j.name), d.phylogeny(j.name), d.checkpoint(j.name), d.tank(j.name)})
        if (const status own = ownfile(f); !own) return own;
    return done{};
}

// Requires three files to agree. For 500 generations the tank must stand at 500 while the log and
// the data file end with 499, as generations count from 0. The failure names the first file that
// does not fit.
status jobfinished(const sweepdir& d, const sweepjob& j, std::int32_t generations)
{
    std::error_code ec;
    if (!fs::exists(d.tank(j.name), ec)) return failure{"it has no final tank"};
    // The tank: whole to its last line, and at the last generation.
    const auto tank = jobfileend(d.tank(j.name), 1 << 12);
    if (!tank) return tank.passon();
    // The closing line is written at the tank's end, so a file broken off earlier lacks it.
    if (!tank->ends_with("\nend\n")) return failure{"its tank.txt is cut short"};
    const auto head = readfilepart((d.tank(j.name)).string(), 1 << 12, filepart::start);
    if (!head) return failure{"tank.txt: " + head.error()};
    // The 12 skipped below is the length of this search text. In "\ngeneration 500\n" the number
    // starts at at + 12, and the search for its end starts at at + 1 to step over the leading line
    // break.
    const std::size_t at = head->find("\ngeneration ");
    const auto reached =
        at == std::string::npos
            ? std::nullopt
            : parsewhole<std::int64_t>(std::string_view(*head).substr(at + 12, head->find('\n', at + 1) - at - 12));
    if (!reached || *reached != generations)
        return failure{"its tank.txt is not at generation " + std::to_string(generations)};
    // The log and the data file: through the generation before it. A
    // generation's lines in the log are its summary and a line a fish.
    const std::int64_t last = generations - 1;
    // Reads far more than of the data file, because the lines for the fish can put the last
    // summary a long way from the end.
    const auto log = jobfileend(d.log(j.name), std::size_t{16} << 20);
    if (!log) return log.passon();
    // If no summary was found the optional is empty, which compares unequal to last, so that fails
    // as well.
    if (lastgenerationin(*log, "  length: ") != last)
        return failure{"its log.txt does not end with generation " + std::to_string(last)};
    const auto data = jobfileend(d.data(j.name), 1 << 16);
    if (!data) return data.passon();
    // The final line break is required too, since a row cut off half way could still begin with
    // the right number.
    if (!data->ends_with('\n') || lastgenerationin(*data, ",") != last)
        return failure{"its data.csv does not end with generation " + std::to_string(last)};
    return done{};
}

jobstate stateof(const sweepdir& d, const sweepjob& j, std::int32_t generations)
{
    // Asked first because a running job may still be changing the files that the later tests read.
    if (locked(d.lock(j.name).string())) return jobstate::running;
    if (jobfinished(d, j, generations)) return jobstate::finished;
    std::error_code ec;
    // Reached only when the job is not finished, so a checkpoint lying beside a complete tank does
    // not make it interrupted.
    if (fs::exists(d.checkpoint(j.name), ec)) return jobstate::interrupted;
    return jobstate::missing;
}

// Goes from the most telling source to the least: the job's own error output, files that are not
// the sweep's, then whichever of tank, checkpoint and log exists.
std::string whynot(const sweepdir& d, const sweepjob& j, std::int32_t generations)
{
    const auto said = readfilepart(d.errors(j.name).string(), 1 << 16, filepart::end);
    if (said && !said->empty()) {
        std::string_view t = *said;
        while (!t.empty() && t.back() == '\n') t.remove_suffix(1);
        // Just the last line of the error output is passed on, once the line breaks after it are
        // gone.
        const std::size_t nl = t.rfind('\n');
        return std::string(nl == std::string_view::npos ? t : t.substr(nl + 1));
    }
    if (const status own = ownjobfiles(d, j); !own) return own.error();
    std::error_code ec;
    // Takes the error without testing for one, so this function is meant for a job that
    // jobfinished turns down.
    if (fs::exists(d.tank(j.name), ec)) return jobfinished(d, j, generations).error();
    if (fs::exists(d.checkpoint(j.name), ec)) return "stopped part way; its checkpoint is kept";
    if (fs::exists(d.log(j.name), ec)) return "stopped before its first checkpoint";
    return "not started yet: queued, or, if the sweep has ended, not started (see the engine's messages)";
}

namespace {

// The seeds and values of `before` that `now` leaves out, in words
// ("seed 5", "pellets 60"); empty when `now` holds all of `before`.
std::string dropped(const experiment& before, const experiment& now)
{
    std::string out;
    // Stops adding once the text has 200 bytes, which keeps the message short; whether anything
    // was dropped still shows, as the text is not empty by then.
    const auto add = [&](const std::string& what) {
        if (out.size() < 200) out += (out.empty() ? "" : ", ") + what;
    };
    const std::set<std::uint32_t> seeds(now.seeds.begin(), now.seeds.end());
    for (const std::uint32_t s : before.seeds)
        if (!seeds.contains(s)) add("seed " + std::to_string(s));
    // Pairs settings by index, so both experiments must name the same settings in the same order.
    // adoptfolder checks that before it calls. Values are compared as text.
    for (std::size_t i = 0; i < before.settings.size(); ++i) {
        const std::set<std::string> values(now.settings[i].values.begin(), now.settings[i].values.end());
        for (const std::string& v : before.settings[i].values)
            if (!values.contains(v)) add(before.settings[i].name + " " + v);
    }
    return out;
}

}  // namespace

status adoptfolder(const sweepdir& d, const experiment& e, const std::string& text)
{
    // The folder the user named may be new, within folders that are too.
    std::error_code ec;
    fs::create_directories(d.root, ec);
    if (ec) return failure{"cannot make " + d.root.string() + ": " + ec.message()};
    // The order matters: ownfolder makes a single level, so d.own() has to come before the folders
    // inside it.
    for (const fs::path& p : {d.runs(), d.own(), d.own() / "errors", d.own() / "locks"})
        if (const status made = ownfolder(p); !made) return made;
    if (const status own = ownfile(d.experimentfile()); !own) return own;
    // Names are checked before the experiment is saved, so one that is too long is refused here
    // and not when its job starts.
    for (const sweepjob& j : experimentjobs(e))
        if (j.name.size() > longestjobname)
            return failure{"the job name " + j.name.substr(0, 60) + "... is longer than a folder's name may be (" +
                           std::to_string(longestjobname) + " bytes)"};
    if (fs::exists(d.experimentfile(), ec)) {
        const auto before = loadexperiment(d.experimentfile());
        if (!before) return before.passon();
        // Names must match in order as well as in content. Seeds and values are left to dropped,
        // which lets them grow.
        std::vector<std::string> was, now;
        for (const auto& s : before->settings) was.push_back(s.name);
        for (const auto& s : e.settings) now.push_back(s.name);
        if (before->generations != e.generations || was != now)
            return failure{d.root.string() + " holds the jobs of another experiment (" + d.experimentfile().string() +
                           "): other generations or settings; choose another --out"};
        if (const std::string gone = dropped(*before, e); !gone.empty())
            return failure{
                d.root.string() + " holds jobs that this experiment leaves out (" + gone +
                "): an experiment may grow in its folder, never shrink; list them again or choose another --out"};
        // Folders named by values as an older version wrote them go on
        // under today's names, once nothing runs in them.
        const auto today = experimentjobs(*before), written = experimentjobs(*before, true);
        // Both lists come from the same stored experiment, so index i is one job under its two
        // names.
        for (std::size_t i = 0; i < today.size(); ++i) {
            const std::string &was1 = written[i].name, &is = today[i].name;
            // Skips a job whose name is unchanged, whose old folder is absent or whose new folder
            // exists already, so no folder is renamed onto another and a repeated call finds
            // nothing left to do.
            if (was1 == is || !fs::exists(d.job(was1), ec) || fs::exists(d.job(is), ec)) continue;
            // A job still running under the old name would lose its paths if the folder moved, so
            // its lock is waited for first.
            waitforlock(d.lock(was1).string());
            fs::rename(d.job(was1), d.job(is), ec);
            if (ec) return failure{"cannot rename " + d.job(was1).string() + " to " + is + ": " + ec.message()};
        }
    }
    // Saved after the checks and renames, so a refusal above leaves the stored experiment as it
    // was, and renames that failed part way are tried again by the next call.
    if (const status saved = replacefile(d.experimentfile().string(), text); !saved)
        return saved.within("cannot write " + d.experimentfile().string());
    return done{};
}

}  // namespace neurotank
