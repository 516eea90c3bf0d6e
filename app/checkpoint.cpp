#include "app/checkpoint.h"

#include "app/startup.h"
#include "base/numbers.h"
#include "system/files.h"
#include "tank/tankfile.h"

#include <string_view>
#include <utility>

namespace neurotank {

namespace {

// The first line says how long the log and the data file were when it
// was taken; the tank follows.
constexpr std::string_view checkpointformat = "neurotank-checkpoint 1";

}  // namespace

result<checkpointed> readcheckpoint(const std::string& path, const options& opt)
{
    const auto text = readwholefile(path, std::size_t{256} << 20);
    if (!text) return text.within("cannot read the checkpoint " + path);
    const std::size_t eol = text->find('\n');
    const std::string first = text->substr(0, eol);
    // "<format> log N data M", each length a whole number of bytes.
    std::uint64_t logbytes = 0, databytes = 0;
    bool ok = eol != std::string::npos && first.starts_with(std::string(checkpointformat) + " log ");
    if (ok) {
        std::string_view rest = std::string_view(first).substr(checkpointformat.size() + 5);
        const std::size_t mid = rest.find(" data ");
        const auto log = parsewhole<std::uint64_t>(rest.substr(0, mid));
        const auto data = mid == std::string_view::npos ? log : parsewhole<std::uint64_t>(rest.substr(mid + 6));
        ok = mid != std::string_view::npos && log && data;
        if (ok) logbytes = *log, databytes = *data;
    }
    if (!ok)
        return failure{path + ":1: not a checkpoint (it should begin with '" + std::string(checkpointformat) +
                       " log BYTES data BYTES')"};
    checkpointed c{std::make_unique<world>(0u), logbytes, databytes};
    if (const auto read = readtank(std::string_view(*text).substr(eol + 1), *c.w); !read)
        return failure{path + ":" + std::to_string(read.error().line + 1) + ": " + read.error().what};
    if (c.w->startseed != opt.seed || !(c.w->settings == opt.settings))
        return failure{"the checkpoint " + path + " is of another job (seed " +
                       (c.w->startseed ? std::to_string(*c.w->startseed) : std::string("unknown")) + ", " +
                       (changedsettings(c.w->settings).empty() ? std::string("default settings")
                                                               : "settings " + changedsettings(c.w->settings)) +
                       "); remove it to start this one"};
    return c;
}

status writecheckpoint(const std::string& path, const world& w, std::uint64_t logbytes, std::uint64_t databytes)
{
    const auto tank = writetank(w);
    if (!tank) return tank.passon();
    const std::string text = std::string(checkpointformat) + " log " + std::to_string(logbytes) + " data " +
                             std::to_string(databytes) + "\n" + *tank;
    if (const status saved = replacefile(path, text); !saved) return saved.within("cannot save " + path);
    return done{};
}

status cutback(const options& opt, const checkpointed& c)
{
    for (const auto& [file, bytes] : {std::pair{opt.log, c.logbytes}, std::pair{opt.data, c.databytes}}) {
        if (file.empty()) continue;
        if (const status cut = cutfile(file, bytes); !cut)
            return cut.within("cannot go back to the checkpoint in " + file);
    }
    return done{};
}

}  // namespace neurotank
