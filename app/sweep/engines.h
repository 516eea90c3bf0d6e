#pragma once
// The engines that run a sweep's jobs, each job as `neurotank-sweep job DIR
// NAME` on some machine: GNU parallel here or over ssh, or a Slurm array.
// Every name a user gives (the folder above all) reaches them as data: in
// files of the sweep's own that they read, or as arguments, never spliced
// into a command or a script.

#include "app/sweep/sweepfolder.h"
#include "base/result.h"

#include <string>
#include <vector>

namespace neurotank {

struct parallelrequest {
    long jobs = 0;             // at a time; 0 for one per core
    std::string sshloginfile;  // other machines, in GNU parallel's form
};

// Runs the jobs on GNU parallel and waits for it. A failure only when it
// could not run; the jobs' ends are read from their folders.
status runonparallel(const sweepdir& d, const std::string& sweep, const std::vector<const sweepjob*>& todo,
                     const parallelrequest& how);

// What Slurm cannot carry in a path given to sbatch (its patterns: '%'
// and '\'; a line break); empty when the path is fine.
std::string slurmunfit(const std::string& path);

// Submits the jobs as Slurm array jobs, as few as the cluster's array size
// allows: their ids.
result<std::vector<std::string>> submittoslurm(const sweepdir& d, const std::string& sweep,
                                               const std::vector<const sweepjob*>& todo);
// Until no task of these array jobs is in Slurm's queue (a requeued task
// waits there again).
status waitforslurm(const std::vector<std::string>& ids);

}  // namespace neurotank
