#pragma once
// Other programs: run and waited for (GNU parallel, sbatch, gnuplot), or
// taking this process's place (a sweep's job becoming the runner); and
// locks that say a job is running.

#include "base/result.h"

#include <string>
#include <vector>

namespace neurotank {

// Runs argv[0] (looked up in PATH) with the rest as its arguments and waits
// for it: its exit status, or 128 + the signal that ended it. SIGTERM and
// SIGHUP that reach this process meanwhile are passed on to it, and should
// this process be killed outright it gets SIGTERM. An error only when it
// cannot be started ("cannot run parallel: No such file ...").
result<int> runprogram(const std::vector<std::string>& argv);

// The same, with its standard output kept (up to `limit` bytes) rather than
// shown: what it printed, or why it could not run or what status it ended
// with.
result<std::string> programoutput(const std::vector<std::string>& argv, std::size_t limit);

// Whether a program of that name is on the PATH.
bool haveprogram(const std::string& name);

// Becomes argv[0] (a path) in `folder`, its standard error appended to
// `errors`; returns only with the reason it could not.
status becomeprogram(const std::vector<std::string>& argv, const std::string& folder, const std::string& errors);

// Takes the lock of `path` (creating the file) for as long as this process
// and the program it becomes live; "busy" when another process holds it.
status takelock(const std::string& path);
// Whether some process holds the lock of `path` now.
bool locked(const std::string& path);

// The folder of this process's own program, to find its neighbours.
result<std::string> programfolder();

}  // namespace neurotank
