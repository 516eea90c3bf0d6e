/*
 * Keeps a file as finished rows followed by a replaceable tail, writing at explicit offsets rather
 * than at a file position. rows_ is where the rows end and the tail begins, and tail_ is the
 * tail's length. append() writes over the tail and moves rows_ on, while settail() leaves rows_
 * alone.
 */
#include "system/tailedfile.h"

#include "system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace neurotank {

result<std::unique_ptr<tailedfile>> tailedfile::open(const std::string& path, bool anew,
                                                     std::optional<std::uint64_t> keep, std::string_view head,
                                                     std::string program)
{
    if (const status ok = checkreplaceable(path); !ok) return ok.passon();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (anew ? O_TRUNC : 0), 0666);
    if (fd < 0) return failure{std::string(std::strerror(errno))};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, since close() may change errno.
        const int err = errno;
        ::close(fd);
        return failure{std::string(std::strerror(err))};
    }
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // A `keep` at or beyond the file's end cuts nothing.
    if (keep && *keep < size) {
        if (::ftruncate(fd, static_cast<off_t>(*keep)) != 0) {
            const int err = errno;
            ::close(fd);
            return failure{std::string(std::strerror(err))};
        }
        size = *keep;
    }
    auto f = std::unique_ptr<tailedfile>(new tailedfile(fd, size, path, std::move(program)));
    // append() adds a line feed itself, so one at the head's end is taken off first.
    if (size == 0 && !head.empty()) f->append(head.substr(0, head.size() - (head.back() == '\n')));
    if (f->failed()) return failure{std::string("cannot write the head")};
    return f;
}

tailedfile::tailedfile(int fd, std::uint64_t rows, std::string path, std::string program)
    : fd_(fd), rows_(rows), failure_(std::move(program), std::move(path))
{
}

tailedfile::~tailedfile()
{
    ::close(fd_);
}

// Repeats after a short write or an interruption; a write of 0 bytes counts as EIO, so the loop
// cannot spin.
bool tailedfile::writeat(std::uint64_t at, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::pwrite(fd_, text.data(), text.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

void tailedfile::append(std::string_view row)
{
    if (failed()) return;
    const std::string line = std::string(row) + "\n";
    if (!writeat(rows_, line)) return;
    rows_ += line.size();
    // What was left of the tail beyond the new row.
    if (tail_ > 0) {
        // With rows to 100 and a tail of 30, a 9-character row ends at 110, and the cut there
        // removes the old tail's last 20 bytes.
        tail_ = 0;
        if (::ftruncate(fd_, static_cast<off_t>(rows_)) != 0) fail(errno);
    }
}

void tailedfile::settail(std::string_view text)
{
    if (failed()) return;
    if (!writeat(rows_, text)) return;
    // Only a shorter tail needs the cut, as a longer one covers the old.
    if (text.size() < tail_ && ::ftruncate(fd_, static_cast<off_t>(rows_ + text.size())) != 0) return fail(errno);
    tail_ = text.size();
}

}  // namespace neurotank
