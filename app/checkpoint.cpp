/*
 * Turns a job's tank and the lengths of its output files into one text file and back. Reading
 * checks the first line, then the tank, then that the tank has the seed and settings asked for,
 * and hands out nothing unless all three hold. The lengths it hands out go to cutback, which
 * shortens the outputs to them, so that rows written after the checkpoint are not there twice once
 * the job has run on.
 */
#include "app/checkpoint.h"

#include "app/startup.h"
#include "base/numbers.h"
#include "system/files.h"
#include "tank/tankfile.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>
#include <utility>

namespace neurotank {

namespace {

// The first line says how long the log, the data file and the phylogeny's
// rows were when it was taken; the tank follows. Version 1 had no
// phylogeny.
constexpr std::string_view checkpointformat = "neurotank-checkpoint 2";
// Must stay as long as checkpointformat: the reader skips either one by the length of the newer.
constexpr std::string_view checkpointformat1 = "neurotank-checkpoint 1";

}  // namespace

result<checkpointed> readcheckpoint(const std::string& path, const options& opt)
{
    // At most 256 MiB is asked for.
    const auto text = readwholefile(path, std::size_t{256} << 20);
    if (!text) return text.within("cannot read the checkpoint " + path);
    // With no newline, `first` is the whole text and `ok` below is false, so eol + 1 is used only
    // with a real line end.
    const std::size_t eol = text->find('\n');
    const std::string first = text->substr(0, eol);
    // "<format> log N data M", each length a whole number of bytes.
    std::uint64_t logbytes = 0, databytes = 0, phylogenybytes = 0;
    // The space belongs to the test: without it a version 10 would pass for version 1.
    const bool v1 = first.starts_with(std::string(checkpointformat1) + " ");
    bool ok = eol != std::string::npos && (v1 || first.starts_with(std::string(checkpointformat) + " "));
    if (ok) {
        // "log N data M" (and "phylogeny P"), each a whole number of bytes.
        std::vector<std::string_view> words;
        std::string_view rest = std::string_view(first).substr(checkpointformat.size() + 1);
        // Splits at single spaces. A doubled or trailing space yields an empty word, which then
        // fails the count: "log 5 data 7" gives four words, with a space more five.
        for (std::size_t a = 0; a <= rest.size();) {
            const std::size_t b = std::min(rest.find(' ', a), rest.size());
            words.push_back(rest.substr(a, b - a));
            a = b + 1;
        }
        const std::vector<std::string_view> names = v1 ? std::vector<std::string_view>{"log", "data"}
                                                       : std::vector<std::string_view>{"log", "data", "phylogeny"};
        std::uint64_t* into[] = {&logbytes, &databytes, &phylogenybytes};
        // Checked before the loop, which reads words in pairs without a bound of its own.
        ok = words.size() == 2 * names.size();
        for (std::size_t i = 0; ok && i < names.size(); ++i) {
            const auto v = parsewhole<std::uint64_t>(words[2 * i + 1]);
            ok = words[2 * i] == names[i] && v;
            if (ok) *into[i] = *v;
        }
    }
    if (!ok)
        return failure{lineerror{1, "not a checkpoint (it should begin with '" + std::string(checkpointformat) +
                                        " log BYTES data BYTES phylogeny BYTES')"}
                           .in(path)};
    // The world made here is only a vessel that readtank fills. A version 1 file leaves
    // phylogenybytes at 0 and phylogenykept false.
    checkpointed c{std::make_unique<world>(0u), logbytes, databytes, phylogenybytes, !v1};
    if (const auto read = readtank(std::string_view(*text).substr(eol + 1), *c.w); !read)
        // The tank starts on the checkpoint's second line.
        return failure{lineerror{read.error().line ? read.error().line + 1 : 0, read.error().what}.in(path)};
    if (c.w->startseed != opt.seed || !(c.w->settings == opt.settings))
        return failure{"the checkpoint " + path + " is of another job (seed " +
                       (c.w->startseed ? std::to_string(*c.w->startseed) : std::string("unknown")) + ", " +
                       (changedsettings(c.w->settings).empty() ? std::string("default settings")
                                                               : "settings " + changedsettings(c.w->settings)) +
                       "); remove it to start this one"};
    return c;
}

status writecheckpoint(const std::string& path, const world& w, std::uint64_t logbytes, std::uint64_t databytes,
                       std::uint64_t phylogenybytes)
{
    // The tank becomes text first, so a failure here returns before the file at `path` is touched.
    const auto tank = writetank(w);
    if (!tank) return tank.passon();
    const std::string text = std::string(checkpointformat) + " log " + std::to_string(logbytes) + " data " +
                             std::to_string(databytes) + " phylogeny " + std::to_string(phylogenybytes) + "\n" + *tank;
    if (const status saved = replacefile(path, text); !saved) return saved.within("cannot save " + path);
    return done{};
}

status cutback(const options& opt, const checkpointed& c)
{
    // A job from before the phylogeny starts its phylogeny where it stands.
    if (!c.phylogenykept && !opt.phylogeny.empty()) {
        // The error_code form does not throw, and a file that is not there is no error to it.
        std::error_code ec;
        std::filesystem::remove(opt.phylogeny, ec);
    }
    const struct {
        const std::string& file;
        std::uint64_t bytes;
        bool kept;
    } files[] = {
        {opt.log, c.logbytes, true}, {opt.data, c.databytes, true}, {opt.phylogeny, c.phylogenybytes, c.phylogenykept}};
    for (const auto& f : files) {
        // An empty name is an output the job does not have.
        if (f.file.empty() || !f.kept) continue;
        if (const status cut = cutfile(f.file, f.bytes); !cut)
            return cut.within("cannot go back to the checkpoint in " + f.file);
    }
    return done{};
}

}  // namespace neurotank
