#pragma once
// A tank saved to a file and loaded from one. A save writes a temporary
// file beside `path`, flushes it to disk and renames it over `path`: the
// previous file stays whole until the new one is. Errors name the file (and
// for a load the line).

#include "base/result.h"
#include "tank/world.h"

#include <string>

namespace neurotank {

status savetank(const world& w, const std::string& path);
status loadtank(const std::string& path, world& w);

}  // namespace neurotank
