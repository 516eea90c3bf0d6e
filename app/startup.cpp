#include "app/startup.h"

#include "platform/files.h"
#include "tank/frame.h"
#include "tank/tankfile.h"

#include <cstdio>
#include <utility>

namespace neurotank {

void complain(const programdef& program, const std::string& message)
{
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.name.size()), program.name.data(), message.c_str());
}

std::string_view programversion()
{
    return NEUROTANK_VERSION;
}

result<options, int> commandline(const programdef& program, int argc, char** argv)
{
    const auto bad = [&](const std::string& message) {
        complain(program, message);
        std::fputs(usage(program).c_str(), stderr);
        return failure{2};
    };
    const auto given = readcommandline(program, argc, argv);
    if (!given) return bad(given.error());
    const auto opt = readoptions(program, *given);
    if (!opt) return bad(opt.error());
    // Where the tank, the data, the log and the checkpoint go is known good
    // before the work starts (exit 2 at once otherwise).
    for (const auto& [file, verb] : {std::pair{&opt->save, "save"}, std::pair{&opt->data, "write"},
                                     std::pair{&opt->log, "write"}, std::pair{&opt->checkpoint, "save"}}) {
        if (file->empty()) continue;
        if (const status ok = checkreplaceable(*file); !ok) {
            complain(program, std::string("cannot ") + verb + " " + *file + ": " + ok.error());
            return failure{2};
        }
    }
    if (!opt->settingsfile.empty()) {
        // The file's settings come first; --set may not repeat them.
        const auto text = readwholefile(opt->settingsfile, 1 << 20);
        if (!text) return bad("cannot read " + opt->settingsfile + ": " + text.error());
        const auto fromfile = readsettingstext(*text);
        if (!fromfile) return bad(opt->settingsfile + ": " + fromfile.error());
        auto all = *fromfile;
        all.insert(all.end(), opt->settings.begin(), opt->settings.end());
        if (const auto s = resolvesettings(all); !s) return bad(s.error());
        options withfile = *opt;
        withfile.settings = std::move(all);
        withfile.settingsfile.clear();
        return withfile;
    }
    if (opt->help || opt->version) {
        const std::string text =
            opt->help ? usage(program) : std::string(program.name) + " " + std::string(programversion()) + "\n";
        std::fputs(text.c_str(), stdout);
        return failure{std::fflush(stdout) == 0 ? 0 : 1};
    }
    return *opt;
}

result<std::unique_ptr<world>> starttank(const options& opt, const std::function<void(const std::string&)>& say)
{
    if (!opt.load.empty()) {
        auto w = std::make_unique<world>(0u);
        if (const status loaded = loadtank(opt.load, *w); !loaded) return failure{loaded.error()};
        if (say) say(continuingnote(*w, opt.load));
        return w;
    }
    const auto settings = resolvesettings(opt.settings);
    if (!settings) return failure{settings.error()};
    const std::uint32_t seed = opt.seed.value_or(randomsource::clockseed());
    auto w = std::make_unique<world>(seed, *settings);
    populate(*w);
    if (say) say("seed " + std::to_string(seed));
    return w;
}

std::string datahead(const world& w)
{
    std::string head = "# neurotank " + std::string(programversion()) + "\n";
    head += "# seed " + (w.startseed ? std::to_string(*w.startseed) : std::string("unknown")) + "\n";
    for (const auto& [name, value] : settingvalues(w.settings)) head += "# " + name + " " + value + "\n";
    head += std::string(datacolumns) + "\n";
    return head;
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
    if (rate >= 1e6) std::snprintf(buf, sizeof buf, "%.1f M steps/s", rate / 1e6);
    else if (rate >= 1e3) std::snprintf(buf, sizeof buf, "%.1f k steps/s", rate / 1e3);
    else std::snprintf(buf, sizeof buf, "%.0f steps/s", rate);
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

std::string continuingnote(const world& w, const std::string& file)
{
    return "continuing " + file + " at generation " + std::to_string(w.generation) + ", step " +
           std::to_string(w.simstep);
}

}  // namespace neurotank
