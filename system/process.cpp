/*
 * Runs other programs, and handles lock files and a few questions about the system. There are
 * three ways to run one: with its input fed through a pipe, in the foreground with signals passed
 * on and standard error copied, or with its output collected. The two that fork themselves learn
 * of a failed exec through a close-on-exec pipe: end of file means the exec worked, and bytes in
 * it are the child's errno. Locks are held by flock on an open descriptor, so they last as long as
 * some process keeps that descriptor open.
 */
#include "system/process.h"

#include <sched.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace neurotank {

namespace {

// The child that the signal handler below passes signals to, or 0 for none. It is a global because
// a handler is given nothing but the signal's number.
std::atomic<pid_t> runningchild{0};

void passon(int sig)
{
    const pid_t child = runningchild.load();
    // The test matters: kill with 0 would signal this process's whole group. A hangup reaches the
    // child as SIGTERM.
    if (child > 0) kill(child, sig == SIGHUP ? SIGTERM : sig);
}

// Waits for the child to end: how it ended, as waitpid says.
int reap(pid_t child)
{
    int wstatus = 0;
    while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {}
    return wstatus;
}

// Its exit status, or 128 + the signal that ended it, as shells say.
int statusof(int wstatus)
{
    // A program ended by SIGTERM (15) gives 143; one that exits with 3 gives 3.
    return WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
}

// The pointers lead into the strings of `argv`, which must outlive the result and stay unchanged.
// The null at the end is what exec needs to find the end of the list.
std::vector<char*> argvof(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

// Returns only once the exec has worked or failed, so a program that cannot be started is a
// failure here and not at the first write.
result<std::unique_ptr<programinput>> programinput::start(const std::vector<std::string>& argv)
{
    auto args = argvof(argv);
    int report[2], input[2];
    if (pipe2(report, O_CLOEXEC) != 0) return failure{"cannot run " + argv[0] + ": " + std::strerror(errno)};
    if (pipe2(input, O_CLOEXEC) != 0) {
        const int err = errno;
        close(report[0]), close(report[1]);
        return failure{"cannot run " + argv[0] + ": " + std::strerror(err)};
    }
    const pid_t child = fork();
    if (child < 0) {
        const int err = errno;
        for (const int fd : {report[0], report[1], input[0], input[1]}) close(fd);
        return failure{"cannot run " + argv[0] + ": " + std::strerror(err)};
    }
    if (child == 0) {
        // In a process group of its own, the program does not get the signals a terminal sends to
        // this one's group, such as Ctrl-C.
        setpgid(0, 0);
        int err = 0;
        // The copy made by dup2 is not closed on exec, while the pipe's own descriptors are. So
        // the program holds no writing end of its own input, and sees its end once this process
        // closes it.
        if (dup2(input[0], STDIN_FILENO) < 0) err = errno;
        if (!err) execvp(args[0], args.data());
        if (!err) err = errno;
        (void)!::write(report[1], &err, sizeof err);
        // Not exit, which would run this process's exit handlers and flush its copied stream
        // buffers a second time.
        _exit(127);
    }
    // As long as this end stayed open here, the read below would not see end of file after a
    // successful exec.
    close(report[1]);
    close(input[0]);
    int execerror = 0;
    ssize_t got = 0;
    while ((got = read(report[0], &execerror, sizeof execerror)) < 0 && errno == EINTR) {}
    close(report[0]);
    if (got > 0) {
        close(input[1]);
        int raw = 0;
        while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {}
        return failure{"cannot run " + argv[0] + ": " + std::strerror(execerror)};
    }
    // Written without blocking, so that a program that stops reading holds
    // up a write no longer than the caller lets it (see write).
    fcntl(input[1], F_SETFL, fcntl(input[1], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<programinput>(new programinput(input[1], child));
}

programinput::~programinput()
{
    finish();
}

void programinput::giveupwhen(std::function<bool()> stopping, std::chrono::milliseconds grace)
{
    stopping_ = std::move(stopping);
    grace_ = grace;
}

bool programinput::givenup()
{
    if (!stopping_) return false;
    const auto now = std::chrono::steady_clock::now();
    // The grace runs from the first call that sees the stop, not from the stop itself, and once
    // seen the stop is not asked about again. Without a `stopping_` function nothing is ever given
    // up.
    if (!stopseen_ && stopping_()) stopseen_ = now;
    return stopseen_ && now - *stopseen_ >= grace_;
}

// True only when all bytes went into the pipe; on false some of them may have gone in already.
// After finish a non-empty write returns false at once, as the descriptor is closed.
bool programinput::write(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0 && !finished_) {
        // A program that stops reading (stopped itself, say) holds the
        // write up only until a stop's grace is over.
        pollfd out{fd_, POLLOUT, 0};
        // With a stop to watch for, the wait wakes every 100 ms to look at it; without one it
        // lasts until the pipe has room or breaks.
        const int ready = ::poll(&out, 1, stopping_ ? 100 : -1);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) {
            if (givenup()) return false;
            continue;
        }
        const ssize_t n = ::write(fd_, p, size);
        // EAGAIN means the pipe filled up again after poll; the loop goes back to waiting.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return size == 0;
}

// The first call closes the input, waits for the program and keeps its status; later calls, the
// destructor's included, return that status without waiting for a process already reaped.
int programinput::finish()
{
    if (finished_) return status_;
    finished_ = true;
    // Closed before the wait: a program that reads to the end of its input would otherwise never
    // end.
    close(fd_);
    int raw = 0;
    if (stopping_) {
        // Asked again every 20 ms: a stop may come, or be over, meanwhile.
        for (;;) {
            const pid_t got = waitpid(pid_, &raw, WNOHANG);
            if (got == pid_ || (got < 0 && errno != EINTR)) break;
            if (givenup()) {
                // SIGKILL works on a stopped program too, so the wait after it ends; the status is
                // then 128 + 9 = 137.
                kill(pid_, SIGKILL);
                while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {}
                break;
            }
            usleep(20000);
        }
    } else {
        while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {}
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
}

// Blocks until the program has ended. A failure means it could not be started; a program that ran
// and failed gives its exit status as the value.
result<int> runprogram(const std::vector<std::string>& argv, const runplace& place)
{
    auto args = argvof(argv);
    // The reason an exec failed comes back through a pipe that the exec
    // itself closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return failure{"cannot run " + argv[0] + ": " + std::strerror(errno)};
    int errors[2] = {-1, -1};
    int copy = -1;
    if (!place.errorcopy.empty()) {
        copy = open(place.errorcopy.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (copy < 0 || pipe2(errors, O_CLOEXEC) != 0) {
            const int err = errno;
            for (const int fd : {report[0], report[1], copy})
                if (fd >= 0) close(fd);
            return failure{"cannot write " + place.errorcopy + ": " + std::strerror(err)};
        }
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        const int err = errno;
        for (const int fd : {report[0], report[1], errors[0], errors[1], copy})
            if (fd >= 0) close(fd);
        return failure{"cannot run " + argv[0] + ": " + std::strerror(err)};
    }
    if (child == 0) {
        // Should this process be killed outright, the program is stopped
        // as by SIGTERM (GNU parallel then stops its jobs, and a job's
        // runner saves its checkpoint) rather than left running on its own.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int err = 0;
        // If the parent died before prctl was called, its death signal would never come, so the
        // child leaves by itself.
        if (getppid() != parent) _exit(127);
        if (!place.folder.empty() && chdir(place.folder.c_str()) != 0) err = errno;
        if (!err && errors[1] >= 0 && dup2(errors[1], STDERR_FILENO) < 0) err = errno;
        if (!err) execvp(args[0], args.data());
        if (!err) err = errno;
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    close(report[1]);
    // The loop that reads the errors ends at end of file, which needs each writing end closed,
    // this one included.
    if (errors[1] >= 0) close(errors[1]);
    // Set before the handlers go in, so that a signal they catch finds a child to go to.
    runningchild = child;
    struct sigaction pass {
    }, old[3]{};
    pass.sa_handler = passon;
    sigemptyset(&pass.sa_mask);
    const int passed[3] = {SIGTERM, SIGHUP, SIGINT};
    // The handlers are set without SA_RESTART, so a signal passed on can interrupt the calls
    // below; that is why they try again on EINTR. The old handlers are kept and put back after the
    // child is reaped.
    for (int i = 0; i < 3; ++i) sigaction(passed[i], &pass, &old[i]);
    int execerror = 0;
    ssize_t got0 = 0;
    while ((got0 = read(report[0], &execerror, sizeof execerror)) < 0 && errno == EINTR) {}
    close(report[0]);
    // What it says on standard error, kept and shown as it comes: a copy
    // that cannot be written (a full disk) still shows it, and what is
    // shown no more (its reader gone) is still kept.
    if (errors[0] >= 0) {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(errors[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            (void)!write(copy, buf, static_cast<std::size_t>(n));
            (void)!write(STDERR_FILENO, buf, static_cast<std::size_t>(n));
        }
        close(errors[0]);
        close(copy);
    }
    const int wstatus = reap(child);
    for (int i = 0; i < 3; ++i) sigaction(passed[i], &old[i], nullptr);
    runningchild = 0;
    if (got0 == static_cast<ssize_t>(sizeof execerror))
        return failure{
            (place.folder.empty() || execerror == ENOENT ? "cannot run " + argv[0] : "cannot enter " + place.folder) +
            ": " + std::strerror(execerror)};
    return statusof(wstatus);
}

result<std::string> programoutput(const std::vector<std::string>& argv, std::size_t limit)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return failure{"cannot run " + argv[0] + ": " + std::strerror(errno)};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is caught; standard error and input stay those of this process.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    auto args = argvof(argv);
    pid_t child = 0;
    const int err = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closed here so that the read below can reach end of file once the program has closed its
    // side.
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return failure{"cannot run " + argv[0] + ": " + std::strerror(err)};
    }
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Past the limit it is read and dropped, so the program can end.
        out.append(buf, std::min(static_cast<std::size_t>(n), limit - std::min(limit, out.size())));
    }
    // Everything has been read by now, so the program was not left blocked on a full pipe while
    // this process waits for it.
    close(fds[0]);
    if (const int ended = statusof(reap(child)); ended != 0)
        return failure{argv[0] + " failed (status " + std::to_string(ended) + ")"};
    return out;
}

// Looks through PATH in order. An empty entry stands for the current folder: "/a::/b" tries "/a",
// "." and "/b".
bool haveprogram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) return false;
        rest = rest.substr(colon + 1);
    }
}

// Waits until the lock is free. On success the descriptor is left open on purpose and not handed
// back, as closing it could give up the lock; the system drops it when the last process holding it
// ends.
status takelock(const std::string& path)
{
    // Not closed on exec: the programs this process runs hold it on.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
    if (fd < 0) return failure{"cannot open the lock " + path + ": " + std::strerror(errno)};
    int got = 0;
    while ((got = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
    if (got != 0) {
        const int err = errno;
        close(fd);
        return failure{"cannot lock " + path + ": " + std::strerror(err)};
    }
    return done{};
}

// Takes the lock only to learn that it was free, and closing gives it up, so nothing is held on
// return. A file that cannot be opened is not waited for.
void waitforlock(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    close(fd);
}

bool locked(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // Only EWOULDBLOCK means another holder. As flock goes by the open file and this is a fresh
    // open, a lock held by this very process counts as busy too.
    const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return busy;
}

result<std::string> programfolder()
{
    char buf[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return failure{std::string("cannot find this program's folder: ") + std::strerror(errno)};
    // readlink puts no null at the end, so the length comes from `n`. "/x/bin/prog" gives
    // "/x/bin".
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// Counts the cores this process may run on, which can be fewer than the machine has; 1 when the
// system will not say.
int usablecores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace neurotank
