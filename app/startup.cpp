#include "app/startup.h"

#include "system/files.h"
#include "system/process.h"
#include "tank/frame.h"
#include "app/tankfiles.h"
#include "tank/tankfile.h"
#include "tank/braintemplate.h"
#include "tank/brainview.h"

#include "base/exitstatus.h"
#include "base/sharing.h"
#include "base/numbers.h"
#include "base/text.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace neurotank {

void complain(const programdef& program, const std::string& message)
{
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.name.size()), program.name.data(), message.c_str());
}

int refused(const programdef& program, const std::string& why)
{
    complain(program, why);
    return exitstatus::refused;
}

int failed(const programdef& program, const std::string& why)
{
    complain(program, why);
    return exitstatus::failed;
}

std::string_view programversion()
{
    return NEUROTANK_VERSION;
}

namespace {

// Every file a run writes, under its final name and the temporary one
// (ffmpeg writes a film to FILE.part beside the file a link names), is no
// other's; the tank it loads may be the one it saves or checkpoints, which
// are replaced whole at the end, but no file that it writes as it goes.
status filesapart(const options& opt)
{
    struct role {
        std::string file, name;
        bool replacedwhole;
    };
    std::vector<role> written;
    for (const auto& [file, name, whole] :
         {std::tuple{&opt.save, "--save", true}, std::tuple{&opt.checkpoint, "--checkpoint", true},
          std::tuple{&opt.log, "--log", false}, std::tuple{&opt.data, "--data", false},
          std::tuple{&opt.phylogeny, "--phylogeny", false}, std::tuple{&opt.video, "--video", false},
          std::tuple{&opt.brainsvg, "--brain", false}, std::tuple{&opt.brains, "--brains", false}})
        if (!file->empty()) written.push_back({*file, std::string(name) + " " + *file, whole});
    if (!opt.video.empty()) {
        const std::string part = filmtarget(opt.video) + ".part";
        written.push_back({part, "--video " + opt.video + " (which ffmpeg writes to " + part + ")", false});
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (samefile(written[i].file, written[j].file))
                return failure{written[j].name + " and " + written[i].name + " name the same file; give each its own"};
        if (!opt.load.empty() && !written[i].replacedwhole && samefile(opt.load, written[i].file))
            return failure{"--load " + opt.load + " and " + written[i].name +
                           " name the same file: the run would write over the tank it reads; give each its own"};
    }
    return done{};
}

// Where the tank, the data, the log, the checkpoint and the film go is known
// good before the work starts, and no two of them are one file.
status outputsfit(const options& opt)
{
    for (const auto& [file, verb] :
         {std::pair{&opt.save, "save"}, std::pair{&opt.data, "write"}, std::pair{&opt.log, "write"},
          std::pair{&opt.checkpoint, "save"}, std::pair{&opt.phylogeny, "write"}, std::pair{&opt.video, "write"},
          std::pair{&opt.brainsvg, "write"}, std::pair{&opt.brains, "write"}}) {
        if (file->empty()) continue;
        if (const status ok = checkreplaceable(*file); !ok)
            return failure{std::string("cannot ") + verb + " " + *file + ": " + ok.error()};
    }
    return filesapart(opt);
}

// A film --video can make: of a kind ffmpeg is asked for, of a generation
// the run reaches, not of a job, its .part writable, and ffmpeg there.
status filmfits(const options& opt)
{
    if (!filmkind(opt.video))
        return failure{"--video " + opt.video + ": the name must end in .mp4, .webm, .gif or .webp"};
    if (opt.videofrom >= opt.generations || opt.steps == 0)
        return failure{"--video " + opt.video + ": the run ends before generation " + std::to_string(opt.videofrom) +
                       " (--generations " + std::to_string(opt.generations) + (opt.steps == 0 ? ", --steps 0" : "") +
                       "), so no frame would be filmed"};
    if (!opt.checkpoint.empty())
        return failure{std::string(
            "--video and --checkpoint together are not supported yet: film the job's tank afterwards (--load)")};
    const std::string part = filmtarget(opt.video) + ".part";
    if (const status ok = checkreplaceable(part); !ok) return failure{"cannot write " + part + ": " + ok.error()};
    if (!haveprogram("ffmpeg")) return failure{std::string("--video needs ffmpeg, which is not installed")};
    return done{};
}

// The settings of --settings FILE added to those --set gave (none of them
// twice).
result<options> withsettingsfile(options opt)
{
    const auto text = readwholefile(opt.settingsfile, 1 << 20);
    if (!text) return failure{"cannot read " + opt.settingsfile + ": " + text.error()};
    const auto fromfile = readsettingstext(*text);
    if (!fromfile) return fromfile.within(opt.settingsfile);
    for (const auto& [name, value] : *fromfile) {
        if (const status taken = givesetting(opt, name, value); !taken) return taken.passon();
        if (!opt.load.empty())
            if (const status ok = changeable(settingnamed(name)); !ok)
                return failure{opt.settingsfile + " with --load: " + ok.error()};
    }
    if (const status ok = checksettings(opt.settings); !ok) return ok.passon();
    opt.settingsfile.clear();
    return opt;
}

}  // namespace

result<options, int> commandline(const programdef& program, int argc, char** argv)
{
    // A wrong command line: the reason, then the usage.
    const auto bad = [&](const std::string& message) {
        complain(program, message);
        std::fputs(usage(program).c_str(), stderr);
        return failure{exitstatus::refused};
    };
    // A command line that cannot be carried out: the reason alone.
    const auto refused = [&](const std::string& why) {
        complain(program, why);
        return failure{exitstatus::refused};
    };
    const auto given = readcommandline(program, argc, argv);
    if (!given) return bad(given.error());
    const auto opt = readoptions(program, *given);
    if (!opt) return bad(opt.error());
    if (const status ok = outputsfit(*opt); !ok) return refused(ok.error());
    if (!opt->video.empty()) {
        if (const status ok = filmfits(*opt); !ok) return refused(ok.error());
    } else if (opt->videoevery != 1 || opt->videosize || opt->videofrom != 0 || opt->videochart) {
        return bad("--video-every, --video-size, --video-from and --video-chart go with --video");
    }
    if (!opt->settingsfile.empty()) {
        auto withfile = withsettingsfile(*opt);
        if (!withfile) return bad(withfile.error());
        return *withfile;
    }
    if (const auto answer = answered(program, *opt)) return failure{*answer};
    return *opt;
}

std::optional<int> answered(const programdef& program, const options& opt, std::string_view more)
{
    if (!opt.help && !opt.version) return std::nullopt;
    const std::string text = opt.help ? usage(program) + std::string(more)
                                      : std::string(program.name) + " " + std::string(programversion()) + "\n";
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? exitstatus::done : exitstatus::failed;
}

result<std::unique_ptr<world>> starttank(const options& opt, const std::function<void(const std::string&)>& say)
{
    if (!opt.load.empty()) {
        auto w = std::make_unique<world>(0u);
        if (const status loaded = loadtank(opt.load, *w); !loaded) return loaded.passon();
        std::string changed;
        for (const std::string& name : opt.settingsgiven) {
            const std::string was = settingvalue(w->settings, name);
            if (const status ok = changesetting(*w, name, settingvalue(opt.settings, name)); !ok)
                return failure{"--load " + opt.load + " with --set: " + ok.error()};
            if (settingvalue(w->settings, name) != was)
                changed += ", " + name + " " + settingvalue(w->settings, name) + " (was " + was + ")";
        }
        if (say) say(continuingnote(*w, opt.load) + changed);
        return w;
    }
    const std::uint32_t seed = opt.seed.value_or(randomsource::clockseed());
    auto w = std::make_unique<world>(seed, opt.settings);
    populate(*w);
    if (say) say("seed " + std::to_string(seed));
    return w;
}

int threadsfor(const options& opt)
{
    if (!cansharework) return 1;
    if (opt.threads > 0) return static_cast<int>(opt.threads);
    return std::min(usablecores(), mostthreads);
}

status writebrainfiles(const options& opt, const world& w)
{
    if (!opt.brainsvg.empty()) {
        const Fish* drawn = nullptr;
        for (const auto& f : w.allfish)
            if (!drawn && (opt.brainfish == 0 || f->id == opt.brainfish)) drawn = f.get();
        if (!drawn) {
            std::int64_t low = 0, high = 0;
            for (const auto& f : w.allfish) low = low ? std::min(low, f->id) : f->id, high = std::max(high, f->id);
            return failure{"--fish " + std::to_string(opt.brainfish) + ": no such fish is in the tank at the end" +
                           (w.allfish.empty()
                                ? std::string(" (it has none)")
                                : " (its ids are from " + std::to_string(low) + " to " + std::to_string(high) + ")")};
        }
        if (const status ok = replacefile(opt.brainsvg, brainsvg(brainview(*drawn))); !ok)
            return failure{"cannot write " + opt.brainsvg + ": " + ok.error()};
    }
    if (!opt.brains.empty()) {
        std::string table = "id,generation,parent,founder,alive,last_death_step,eaten," + brainparameternames() + "\n";
        for (const auto& f : w.allfish)
            table += std::to_string(f->id) + "," + std::to_string(f->gen) + "," + std::to_string(f->parent) + "," +
                     std::to_string(f->founder) + "," + std::to_string(f->alive) + "," + std::to_string(f->life) + "," +
                     std::to_string(f->lifeeaten) + "," + brainparameters(f->brain) + "\n";
        if (const status ok = replacefile(opt.brains, table); !ok)
            return failure{"cannot write " + opt.brains + ": " + ok.error()};
    }
    return done{};
}

std::string datahead(const world& w, std::size_t columns)
{
    std::string head = "# neurotank " + std::string(programversion()) + "\n";
    head += "# seed " + (w.startseed ? std::to_string(*w.startseed) : std::string("unknown")) + "\n";
    // The settings the run started with: those changed since follow as
    // comments among the rows.
    for (const auto& [name, value] : settingvalues(undochanges(w.settings, w.changes)))
        head += "# " + name + " " + value + "\n";
    std::string_view names = datacolumns;
    // The file of an older run: its columns only.
    for (std::size_t i = 0, n = 0; i < names.size(); ++i)
        if (names[i] == ',' && ++n == columns) names = names.substr(0, i);
    head += std::string(names) + "\n";
    return head;
}

namespace {

// Whether the rows of `text` (a data file) lead up to the tank `w`: the
// same comment lines but the version's, the same header, and rows that end
// just before the tank's generation.
outcome<lineerror> databelongs(std::string_view text, const world& w, std::size_t columns)
{
    if (text.empty()) return done{};
    const std::vector<std::string_view> lines = splitlines(text);
    // The row cut short is the last of the lines.
    if (text.back() != '\n') return failure{lineerror{lines.size(), "its last row is cut short"}};
    const std::string head = datahead(w, columns);
    const std::vector<std::string_view> want = splitlines(head);
    // The version may differ: a newer program goes on with an older run.
    const auto quoted = [](std::string_view l) {
        return "'" + std::string(l.substr(l.starts_with("# ") ? 2 : 0)) + "'";
    };
    for (std::size_t i = 1; i < want.size(); ++i) {
        if (i >= lines.size()) return failure{lineerror{0, "it ends before its header"}};
        if (lines[i] != want[i])
            return failure{lineerror{i + 1, quoted(lines[i]) + " where the tank's run has " + quoted(want[i])}};
    }
    const std::int64_t expected = static_cast<std::int64_t>(w.generation) - 1;
    // A setting changed since is a comment among the rows.
    std::size_t lastrow = lines.size();
    while (lastrow > want.size() && lines[lastrow - 1].starts_with("#")) --lastrow;
    if (lastrow == want.size()) {
        if (expected < 0) return done{};
        return failure{
            lineerror{0, "it has no rows, and the tank goes on after generation " + std::to_string(expected)}};
    }
    const std::string_view last = lines[lastrow - 1];
    const auto row = parsewhole<std::int64_t>(last.substr(0, last.find(',')));
    if (!row || *row != expected)
        return failure{lineerror{lastrow, "its last row is of generation " +
                                              std::string(last.substr(0, last.find(','))) + ", and the tank " +
                                              (expected < 0 ? std::string("starts at generation 0")
                                                            : "goes on after generation " + std::to_string(expected))}};
    return done{};
}

}  // namespace

namespace {

// The data file as it stands (`had` gets its text), to append rows to:
// a run's own, or a new one.
result<std::unique_ptr<datafile>> openrows(const std::string& path, const world& w, const programdef& program,
                                           datastart start, std::string& had)
{
    if (start == datastart::continued) {
        // Read whole: a data file grows by a row a generation, and holds
        // the run it belongs to.
        const auto text = readwholefile(path, std::size_t{1} << 30);
        if (!text && std::filesystem::exists(path)) return text.within("cannot read " + path);
        if (text) {
            had = *text;
            if (const auto ok = databelongs(*text, w, datacolumnforms[0]); !ok) {
                // A run from before some of the columns goes on in its form.
                for (const std::size_t older : std::span(datacolumnforms).subspan(1))
                    if (databelongs(*text, w, older)) {
                        auto data = datafile::open(path, datahead(w, older), std::string(program.name), false);
                        if (!data) return data.within("cannot write " + path);
                        (*data)->keepcolumns(older);
                        return data;
                    }
                return failure{ok.error().in(path) + ": the data file is not of this tank's run; name another file"};
            }
        }
    }
    auto data = datafile::open(path, datahead(w), std::string(program.name), start == datastart::anew);
    if (!data) return data.within("cannot write " + path);
    return data;
}

// The comment line of a setting changed on a loaded tank, among the rows
// (without a comma, so that no reader takes it for a row).
std::string changeline(const settingchange& c)
{
    return "# changed at generation " + std::to_string(c.generation) + " step " + std::to_string(c.step) + ": " +
           c.name + " " + c.from + " to " + c.to;
}

// The changes of the tank that the file does not name yet, after its rows.
void writechanges(datafile& data, std::string_view text, const world& w)
{
    std::size_t named = 0;
    for (const std::string_view line : splitlines(text)) named += line.starts_with("# changed at ");
    for (std::size_t i = named; i < w.changes.size(); ++i) data.writerow(changeline(w.changes[i]));
}

}  // namespace

result<std::unique_ptr<datafile>> opendatafile(const std::string& path, const world& w, const programdef& program,
                                               datastart start)
{
    std::string text;
    auto opened = openrows(path, w, program, start, text);
    if (opened) writechanges(**opened, text, w);
    return opened;
}

result<std::unique_ptr<tailedfile>> openphylogeny(const std::string& path, const world& w, const programdef& program,
                                                  datastart start)
{
    const std::string head = phylogenyheader(w.phylogenybrains) + "\n";
    std::optional<std::uint64_t> keep;
    if (start == datastart::continued) {
        // The file of the tank's run ends with the rows of the tank's fish,
        // as it was saved: they are cut off, and written again at the end.
        // Only its head and its end are read.
        const std::string open = openphylogenyrows(w);
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (ec && std::filesystem::exists(path)) return failure{"cannot read " + path + ": " + ec.message()};
        if (!ec && size > 0) {
            const auto first = readfilepart(path, head.size(), filepart::start);
            if (!first) return first.within("cannot read " + path);
            const auto last = readfilepart(path, open.size(), filepart::end);
            if (!last) return last.within("cannot read " + path);
            if (*first != head || size < head.size() + open.size() || *last != open)
                return failure{"the phylogeny file " + path +
                               " is not of this tank's run: it does not end with the rows of the tank's fish as "
                               "they were saved; name another file"};
            keep = size - open.size();
        }
    }
    auto file = tailedfile::open(path, start == datastart::anew, keep, head, std::string(program.name));
    if (!file) return file.within("cannot write " + path);
    return file;
}

std::string titletext(const world& w, std::string_view more)
{
    std::string title = "neurotank: generation " + std::to_string(w.generation);
    if (!more.empty()) title += ", " + std::string(more);
    if (const std::string changed = changedsettings(w.settings); !changed.empty()) title += " [" + changed + "]";
    return title;
}

std::string speedtext(double rate)
{
    char buf[64];
    if (rate >= 1e6)
        std::snprintf(buf, sizeof buf, "%.1f M steps/s", rate / 1e6);
    else if (rate >= 1e3)
        std::snprintf(buf, sizeof buf, "%.1f k steps/s", rate / 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.0f steps/s", rate);
    return buf;
}

std::string tankfilename(const world& w)
{
    return "neurotank-generation-" + std::to_string(w.generation) + "-step-" + std::to_string(w.simstep) + ".tank";
}

std::string savednote(const world& w, const std::string& file)
{
    return "saved generation " + std::to_string(w.generation) + " (step " + std::to_string(w.simstep) + ") to " + file;
}

std::string filmtarget(const std::string& file)
{
    const auto target = followlinks(file);
    return target ? *target : file;
}

std::string filmextension(const std::string& file)
{
    const std::string name = std::filesystem::path(file).filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string e = name.substr(dot + 1);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

bool filmkind(const std::string& file)
{
    const std::string e = filmextension(file);
    return e == "mp4" || e == "webm" || e == "gif" || e == "webp";
}

std::string continuingnote(const world& w, const std::string& file)
{
    return "continuing " + file + " at generation " + std::to_string(w.generation) + ", step " +
           std::to_string(w.simstep);
}

}  // namespace neurotank
