#pragma once
// Whole files, read and written safely: a read bounded in size, a write
// that replaces its target only once the new contents are on disk.

#include "base/result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace neurotank {

// The file's contents, or why they cannot be had (the system's reason, or
// "too large" past `limit` bytes). Only regular files are read: a folder,
// a FIFO or a device is refused before anything is read from it.
result<std::string> readwholefile(const std::string& path, std::size_t limit);

// Writes `text` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`, so the previous file stays whole until the new
// one is; the rename reaches the disk with its folder.
status replacefile(const std::string& path, std::string_view text);

}  // namespace neurotank
