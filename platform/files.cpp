/*
 * Both operations work on raw descriptors and close them before each return. Reading checks the
 * opened descriptor rather than the path, so the check and the reads concern the same file, then
 * loops to end of file. Writing is a chain of steps in which the first failure skips the rest,
 * keeps its errno for the message and has the temporary file removed.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace neurotank {

namespace {

std::string reason(int err)
{
    return std::strerror(err);
}

// One write may take only part of the data, so the loop goes on from where it stopped; an
// interrupted call is repeated.
bool writeall(int fd, std::string_view data, int& err)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

result<std::string> readwholefile(const std::string& path, std::size_t limit)
{
    // Non-blocking, so that opening a FIFO with no writer does not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return failure{reason(errno)};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Kept first, since close may change errno.
        const int err = errno;
        ::close(fd);
        return failure{reason(err)};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure{S_ISDIR(st.st_mode) ? reason(EISDIR) : std::string("not a regular file")};
    }
    // A file of exactly `limit` bytes passes.
    if (static_cast<std::size_t>(st.st_size) > limit) {
        ::close(fd);
        return failure{"larger than " + std::to_string(limit) + " bytes"};
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return failure{reason(err)};
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > limit) {  // grew while being read
            ::close(fd);
            return failure{"larger than " + std::to_string(limit) + " bytes"};
        }
    }
    ::close(fd);
    return text;
}

status replacefile(const std::string& path, std::string_view text)
{
    // The same folder keeps both names on one filesystem, which rename needs.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return failure{reason(errno)};
    int err = 0;
    bool ok = writeall(fd, text, err);
    // mkstemp creates the file readable by its owner alone.
    if (ok && ::fchmod(fd, 0644) != 0) ok = false, err = errno;
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    // Closes even after a failure, but does not overwrite the earlier error.
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        return failure{reason(err)};
    }
    // The rename itself reaches the disk with its folder.
    const std::size_t slash = path.rfind('/');
    // "tank" gives ".", "/tank" gives "/", "a/b/tank" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return done{};
}

}  // namespace neurotank
