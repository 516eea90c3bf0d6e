/*
 * Reads, cuts, compares and replaces files through POSIX calls, turning errno into a message where
 * a step fails. The two readers check the type and size on the open descriptor, not on the path,
 * so what was checked is what is read. The functions that replace a file or compare paths share
 * one link resolver, which yields the final path and what stands there. A replacement then goes to
 * a temporary file beside that path, is flushed to disk and is renamed over it.
 */
#include "system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace neurotank {

namespace {

std::string reason(int err)
{
    return std::strerror(err);
}

// Loops because one write may take only part of the data; `err` is set only when it returns false.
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
        const int err = errno;
        ::close(fd);
        return failure{reason(err)};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure{S_ISDIR(st.st_mode) ? reason(EISDIR) : std::string("not a regular file")};
    }
    // Refused before reading when the size already shows it; the check in the loop below catches a
    // file that grows after this.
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

result<std::string> readfilepart(const std::string& path, std::size_t most, filepart part)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return failure{reason(errno)};
    struct stat st {};
    // `st` starts zeroed, so after a failed fstat its mode is still 0, and the message below falls
    // through to errno. A non-zero mode means fstat worked and the type is what was wrong.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        return failure{S_ISDIR(st.st_mode) ? reason(EISDIR)
                       : st.st_mode        ? std::string("not a regular file")
                                           : reason(err)};
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // For a file of 10 bytes and `most` 4, the end part starts at 6 and the start part at 0, 4
    // bytes each. A file of 3 bytes is read whole from 0 either way.
    const std::size_t from = part == filepart::end && size > most ? size - most : 0;
    std::string text(std::min(size - from, most), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return failure{reason(err)};
        }
        if (n == 0) break;  // cut while being read
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Drops the zero bytes left at the end when the file was cut short during the read.
    text.resize(got);
    return text;
}

namespace {

// The file a path names once its symbolic links are followed (a dangling
// link names the file it would create), and whether it exists; or why not.
struct target {
    std::string path;
    bool exists = false;
    struct stat st {};
};

// "a" gives ".", "/a" gives "/" and "x/a" gives "x", so the result can be opened as a folder in
// each case.
std::string folderof(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Follows links by hand, one lstat at a time, because a dangling link must still yield the path it
// names, which a plain stat would not tell. When nothing is there, `exists` stays false and `st`
// holds nothing of use.
result<target> resolve(const std::string& path)
{
    target t{path};
    for (int links = 0;; ++links) {
        if (::lstat(t.path.c_str(), &t.st) != 0) {
            if (errno != ENOENT) return failure{reason(errno)};
            return t;  // nothing there yet
        }
        if (!S_ISLNK(t.st.st_mode)) break;
        // Up to 40 links are followed; one more is taken for a loop, which would otherwise never
        // end.
        if (links == 40) return failure{reason(ELOOP)};
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(t.path.c_str(), link.data(), link.size());
        if (n < 0) return failure{reason(errno)};
        link.resize(static_cast<std::size_t>(n));
        // A relative link counts from the folder of the link itself: "d/a" pointing to "b" becomes
        // "d/b".
        t.path = link.starts_with('/') ? link : folderof(t.path) + "/" + link;
    }
    t.exists = true;
    if (S_ISDIR(t.st.st_mode)) return failure{reason(EISDIR)};
    if (!S_ISREG(t.st.st_mode)) return failure{std::string("not a regular file (a device, a FIFO or a socket)")};
    return t;
}

}  // namespace

status cutfile(const std::string& path, std::uint64_t size)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failure{reason(errno)};
    // Checked first, since truncate would lengthen a short file with zero bytes instead of
    // failing.
    if (static_cast<std::uint64_t>(st.st_size) < size)
        return failure{"shorter (" + std::to_string(st.st_size) + " bytes) than its checkpoint says (" +
                       std::to_string(size) + ")"};
    if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) return failure{reason(errno)};
    return done{};
}

result<std::uint64_t> flushedsize(std::FILE* f)
{
    // Bytes still in the stream's buffer are not in the file yet, and fstat would leave them out.
    if (std::fflush(f) != 0) return failure{reason(errno)};
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0) return failure{reason(errno)};
    return static_cast<std::uint64_t>(st.st_size);
}

status checkreplaceable(const std::string& path)
{
    const result<target> t = resolve(path);
    if (!t) return t.passon();
    const std::string folder = folderof(t->path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return failure{reason(errno)};
    if (!S_ISDIR(st.st_mode)) return failure{reason(ENOTDIR)};
    // A replacement makes a new file in the folder and renames it, so the folder's permissions
    // count here, not those of the file.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return failure{reason(errno)};
    return done{};
}

result<std::string> followlinks(const std::string& path)
{
    const result<target> t = resolve(path);
    if (!t) return t.passon();
    return t->path;
}

bool samefile(const std::string& a, const std::string& b)
{
    const result<target> ta = resolve(a), tb = resolve(b);
    if (!ta || !tb || ta->exists != tb->exists) return false;
    if (ta->exists) return ta->st.st_dev == tb->st.st_dev && ta->st.st_ino == tb->st.st_ino;
    // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    const auto name = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
    if (name(ta->path) != name(tb->path)) return false;
    struct stat fa {
    }, fb{};
    // Neither file exists, so there is no inode to compare; the folders' inodes are compared
    // instead, which sees through different spellings such as "x/f" and "./x/f".
    return ::stat(folderof(ta->path).c_str(), &fa) == 0 && ::stat(folderof(tb->path).c_str(), &fb) == 0 &&
           fa.st_dev == fb.st_dev && fa.st_ino == fb.st_ino;
}

status replacefile(const std::string& path, std::string_view text)
{
    const result<target> t = resolve(path);
    if (!t) return t.passon();
    // A short name of its own in the same folder: beside a name of the
    // longest length a folder allows, the target's name and a suffix would
    // be too long.
    std::string temp = folderof(t->path) + "/.neurotank-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return failure{reason(errno)};
    mode_t mode = 0;
    if (t->exists) {
        mode = t->st.st_mode & 07777;
    } else {
        mode = ::umask(0);  // the mode a new file gets: 0666 less the umask
        ::umask(mode);
        // With a umask of 022 this gives 0644. It has to be worked out because mkstemp makes its
        // file with mode 0600.
        mode = 0666 & ~mode;
    }
    int err = 0;
    bool ok = writeall(fd, text, err);
    // The owner comes before the mode, because changing the owner can clear the set-user-ID and
    // set-group-ID bits that fchmod then puts back. EPERM is let pass: an ordinary user may not
    // give files away, and the new file then keeps this user as its owner.
    if (ok && t->exists && ::fchown(fd, t->st.st_uid, t->st.st_gid) != 0 && errno != EPERM) ok = false, err = errno;
    if (ok && ::fchmod(fd, mode) != 0) ok = false, err = errno;
    // The contents must be on disk before the rename, or a crash could leave the name on a file
    // that is empty or half written.
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    // The descriptor is closed even after a failure, but `err` keeps the first reason.
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(temp.c_str(), t->path.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        return failure{reason(err)};
    }
    // The rename itself reaches the disk with its folder.
    if (const int dfd = ::open(folderof(t->path).c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return done{};
}

}  // namespace neurotank
