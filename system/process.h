#pragma once
// Other programs: run and waited for (GNU parallel, sbatch, gnuplot), or
// taking this process's place (a sweep's job becoming the runner); and
// locks that say a job is running.

#include "base/result.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace neurotank {

// Where and how runprogram runs a program: in `folder` (this process's
// own when empty), and with its standard error also appended to the file
// `errorcopy` (when given), so that what it says is both shown and kept.
struct runplace {
    std::string folder;
    std::string errorcopy;
};

// Runs argv[0] (looked up in PATH) with the rest as its arguments and waits
// for it: its exit status, or 128 + the signal that ended it. SIGINT and
// SIGTERM that reach this process meanwhile are passed on to it, SIGHUP
// as SIGTERM (a stop, whoever asks), and should this process be killed
// outright it gets SIGTERM. An error only when it cannot be started
// ("cannot run parallel: No such file ...").
result<int> runprogram(const std::vector<std::string>& argv, const runplace& place = {});

// The same, with its standard output kept (up to `limit` bytes) rather than
// shown: what it printed, or why it could not run or what status it ended
// with.
result<std::string> programoutput(const std::vector<std::string>& argv, std::size_t limit);

// A program that reads what this process writes to it: started with its
// standard input a pipe from here, in a process group of its own (a
// terminal's Ctrl-C is for this process, which ends the program's input in
// its own time), and ended when this process is (its input then ends).
class programinput {
public:
    static result<std::unique_ptr<programinput>> start(const std::vector<std::string>& argv);
    ~programinput();
    programinput(const programinput&) = delete;
    programinput& operator=(const programinput&) = delete;
    // All of `data`, or false once the program no longer reads (it ended),
    // or it has not read for `grace` since `stopping` first said yes.
    bool write(const void* data, std::size_t size);
    // Ends its input and waits for it: its exit status, or 128 + a signal.
    // Once `stopping` has said yes, it waits `grace` at the most and then
    // kills the program (a stopped one too): 128 + SIGKILL.
    int finish();
    // Asked while a write or the wait for the end is held up: a stop
    // (a caught signal) waits for the program no longer than `grace`.
    void giveupwhen(std::function<bool()> stopping, std::chrono::milliseconds grace);

private:
    programinput(int fd, int pid) : fd_(fd), pid_(pid) {}
    // Whether the stop's grace is over.
    bool givenup();
    int fd_;
    int pid_;
    bool finished_ = false;
    int status_ = 0;
    std::function<bool()> stopping_;
    std::chrono::milliseconds grace_{0};
    std::optional<std::chrono::steady_clock::time_point> stopseen_;
};

// Whether a program of that name is on the PATH.
bool haveprogram(const std::string& name);

// The cores this process may run on (its CPU affinity), at least 1.
int usablecores();

// Takes the lock of `path` (creating the file, never through a symbolic
// link), waiting while another process holds it, for as long as this
// process and the programs it runs live.
status takelock(const std::string& path);
// Waits until no other process holds the lock of `path` (if any), without
// keeping it: a job that another process was running can then be looked at.
void waitforlock(const std::string& path);
// Whether some process holds the lock of `path` now.
bool locked(const std::string& path);

// The folder of this process's own program, to find its neighbours.
result<std::string> programfolder();

}  // namespace neurotank
