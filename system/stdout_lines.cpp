#include "system/stdout_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace neurotank {

stdoutlines::stdoutlines(std::string program, bool closed, std::string name)
    : program_(std::move(program)), closed_(closed), name_(std::move(name))
{
}

void stdoutlines::writeline(std::string_view line)
{
    if (failed_) return;
    if (closed_) return fail(EBADF);
    errno = 0;
    const bool ok = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
                    std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    if (!ok) fail(errno ? errno : EIO);
}

void stdoutlines::fail(int err)
{
    failed_ = true;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program_.c_str(), name_.c_str(), std::strerror(err));
    // What could not be written is dropped, not retried at the next line.
    std::clearerr(stdout);
}

bool securestandardstreams()
{
    bool stdoutclosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        if (fd == 1) stdoutclosed = true;
        // open() takes the lowest free descriptor: this very one.
        const int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) close(got);
    }
    return stdoutclosed;
}

}  // namespace neurotank
