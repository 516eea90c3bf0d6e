#pragma once
// Whole files, read and written safely: a read bounded in size, a write
// that replaces its target only once the new contents are on disk.

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace neurotank {

// The file's contents, or why they cannot be had (the system's reason, or
// "larger than N bytes" past `limit`). Only regular files are read: a
// folder, a FIFO or a device is refused before anything is read from it.
result<std::string> readwholefile(const std::string& path, std::size_t limit);

// The first or last `most` bytes of a regular file (all of it when
// shorter), or why they cannot be had: how a long file begins or ends,
// read without reading it all.
enum class filepart { start, end };
result<std::string> readfilepart(const std::string& path, std::size_t most, filepart part);

// Whether `path` can be replaced by replacefile: after its symbolic links,
// it is a regular file or nothing yet, in a folder that exists and may be
// written. Asked before a long run, so that its end is not lost.
status checkreplaceable(const std::string& path);

// Writes `text` to a temporary file in the target's folder, flushes it to
// disk and renames it over the target, so the previous file stays whole
// until the new one is; the rename reaches the disk with its folder.
// A symbolic link is followed: the file it names is replaced, and the link
// stays. An existing file keeps its mode, and its owner where the system
// allows; other hard links to it keep the previous contents (the name gets
// a new file). Anything but a regular file is refused and left alone.
status replacefile(const std::string& path, std::string_view text);

// Cuts a file back to its first `size` bytes (a job going back to its
// checkpoint); a file shorter than that is an error.
status cutfile(const std::string& path, std::uint64_t size);
// The size of an open stream's file, after flushing it.
result<std::uint64_t> flushedsize(std::FILE* f);

// The path a write to `path` reaches once its symbolic links are followed
// (a dangling link names the file it would create); or why it has none.
result<std::string> followlinks(const std::string& path);

// Whether two paths name one regular file: the same device and inode once
// their links are followed, or, for a file not made yet, the same folder
// and name. Anything else (a device such as /dev/null) is never "one file":
// many outputs may go there.
bool samefile(const std::string& a, const std::string& b);

}  // namespace neurotank
