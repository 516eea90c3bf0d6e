#pragma once
// The engines that run a sweep's jobs, each job as `neurotank-sweep job DIR
// NAME` on some machine: GNU parallel here or over ssh, or a Slurm array.
// Every name a user gives (the folder above all) reaches them as data: in
// files of the sweep's own that they read, or as arguments, never spliced
// into a command or a script.

#include "study/sweepfolder.h"
#include "base/result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace neurotank {

// An engine: runs a sweep's jobs, or hands them to something that will.
class engine {
public:
    virtual ~engine() = default;
    // Runs the jobs `todo` of the sweep in `d`, each as `sweep job DIR
    // NAME`. Nothing when they have run and their ends are to be read from
    // their folders; the sweep's exit status when it ends here without
    // that (Slurm's tasks submitted, not waited for); or why it could not.
    virtual result<std::optional<int>> run(const sweepdir& d, const std::string& sweep,
                                           const std::vector<const sweepjob*>& todo) = 0;
    // The files of the sweep's own folder that it writes (by their names
    // there): checked before any job runs, as the other files of a folder.
    virtual std::vector<std::string> ownfiles() const = 0;
};

// GNU parallel, `jobs` at a time (0: one per core), on this machine or on
// those of `sshloginfile` (its form). Waits for them.
// Each job on `threads` threads: GNU parallel runs one for every `threads`
// cores of a machine (unless `jobs` says how many).
std::unique_ptr<engine> parallelengine(long jobs, std::string sshloginfile, long threads = 1);

// A Slurm array job (as few as the cluster's array size allows); with
// `wait`, until no task is in the queue any more, requeued ones included.
// `say` hears what was submitted.
// Each task asks for `threads` cores (--cpus-per-task) and its job runs on
// as many threads.
std::unique_ptr<engine> slurmengine(bool wait, long threads, std::function<void(const std::string&)> say);

// What Slurm cannot carry in a path given to sbatch (its patterns: '%'
// and '\'; a line break); empty when the path is fine.
std::string slurmunfit(const std::string& path);

}  // namespace neurotank
