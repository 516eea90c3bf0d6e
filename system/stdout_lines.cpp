#include "system/stdout_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace neurotank {

stdoutlines::stdoutlines(std::string program, bool closed, std::string name)
    : closed_(closed), failure_(std::move(program), std::move(name))
{
}

void stdoutlines::writeline(std::string_view line)
{
    if (failure_.failed()) return;
    if (closed_) return fail(EBADF);
    errno = 0;
    const bool ok = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
                    std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    if (!ok) fail(errno ? errno : EIO);
}

void stdoutlines::fail(int err)
{
    failure_.fail(err);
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
