#pragma once
// A sweep's folder: where each job's files and the sweep's own go, what
// state each job is in, why one did not finish, and the one experiment the
// folder holds (which may grow, but never changes or shrinks).

#include "study/experiment.h"
#include "base/result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace neurotank {

// The names of the files a job's runner writes in its folder.
namespace jobfile {
inline constexpr const char* log = "log.txt";
inline constexpr const char* data = "data.csv";
inline constexpr const char* phylogeny = "phylogeny.csv";
inline constexpr const char* checkpoint = "checkpoint.txt";
inline constexpr const char* tank = "tank.txt";
}  // namespace jobfile

struct sweepdir {
    std::filesystem::path root;
    std::filesystem::path experimentfile() const { return root / "experiment.txt"; }
    std::filesystem::path runs() const { return root / "runs"; }
    std::filesystem::path job(const std::string& name) const { return runs() / name; }
    // The files a job's runner writes in its folder (jobfile's names).
    std::filesystem::path log(const std::string& name) const;
    std::filesystem::path data(const std::string& name) const;
    std::filesystem::path phylogeny(const std::string& name) const;
    std::filesystem::path checkpoint(const std::string& name) const;
    std::filesystem::path tank(const std::string& name) const;
    // What the engines read, the jobs' errors and locks, the report's drafts.
    std::filesystem::path own() const { return root / "sweep"; }
    std::filesystem::path errors(const std::string& name) const { return own() / "errors" / (name + ".txt"); }
    std::filesystem::path lock(const std::string& name) const { return own() / "locks" / (name + ".lock"); }
};

// The largest experiment file read.
inline constexpr std::size_t experimentlimit = 1 << 20;

// The experiment file at `file`, read and checked.
result<experiment> loadexperiment(const std::filesystem::path& file);

// Whether a job has finished: its tank is whole (it ends with its last
// line) and at the experiment's last generation, and its log and data file
// end with the generation before it. Or why not, in a few words.
status jobfinished(const sweepdir& d, const sweepjob& j, std::int32_t generations);

enum class jobstate { finished, running, interrupted, missing };
// What a job is now: finished; running (another process holds its lock);
// interrupted (a checkpoint to go on from); or missing.
jobstate stateof(const sweepdir& d, const sweepjob& j, std::int32_t generations);

// Why a job that ran has not finished: the last line it said, or what its
// files say.
std::string whynot(const sweepdir& d, const sweepjob& j, std::int32_t generations);

// A file of the sweep's own may be written: it is a regular file or not
// there yet. A symbolic link, a folder, a FIFO or a device in its place is
// refused, so that nothing planted in the folder is written through.
status ownfile(const std::filesystem::path& p);
// A folder of the sweep's own: made if missing, refused if anything else
// (a symbolic link included) stands in its place.
status ownfolder(const std::filesystem::path& p);
// A job's folder and its files are the sweep's own (or not there yet).
status ownjobfiles(const sweepdir& d, const sweepjob& j);

inline std::filesystem::path sweepdir::log(const std::string& name) const
{
    return job(name) / jobfile::log;
}
inline std::filesystem::path sweepdir::data(const std::string& name) const
{
    return job(name) / jobfile::data;
}
inline std::filesystem::path sweepdir::phylogeny(const std::string& name) const
{
    return job(name) / jobfile::phylogeny;
}
inline std::filesystem::path sweepdir::checkpoint(const std::string& name) const
{
    return job(name) / jobfile::checkpoint;
}
inline std::filesystem::path sweepdir::tank(const std::string& name) const
{
    return job(name) / jobfile::tank;
}

// Takes the folder for experiment `e` (its text `text`): makes its folders,
// refuses one that holds another experiment (other generations or
// settings) or more of this one (jobs the new file drops), and keeps the
// work of jobs an older version named by their values as written ("021"
// for 21), renaming their folders to today's names. The failure says why.
status adoptfolder(const sweepdir& d, const experiment& e, const std::string& text);

// The longest job name a folder takes: its lock and errors file add a
// suffix to it, and a file name has at most 255 bytes.
inline constexpr std::size_t longestjobname = 250;

}  // namespace neurotank
