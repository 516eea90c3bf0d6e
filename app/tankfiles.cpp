#include "app/tankfiles.h"

#include "system/files.h"
#include "tank/tankfile.h"

#include <cstddef>

namespace neurotank {

namespace {

// Tank files are small (a few hundred kilobytes); anything far larger is
// not one, and is not read into memory.
constexpr std::size_t largesttank = 256 * 1024 * 1024;

}  // namespace

status savetank(const world& w, const std::string& path)
{
    const result<std::string> text = writetank(w);
    if (!text) return text.within("cannot save " + path);
    if (const status saved = replacefile(path, *text); !saved) return saved.within("cannot save " + path);
    return done{};
}

status loadtank(const std::string& path, world& w)
{
    const result<std::string> text = readwholefile(path, largesttank);
    if (!text) return text.within("cannot load " + path);
    if (const auto read = readtank(*text, w); !read) return read.within(path);
    return done{};
}

}  // namespace neurotank
