// neurotank: fish with small brains learn to find food over the generations.

#include "app/viewer.h"
#include "platform/commandline.h"
#include "platform/sdl/sdl_platform.h"
#include "tank/frame.h"
#include "tank/tankfile.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

namespace {

constexpr const char* program = "neurotank";

constexpr const char* usage =
    "usage: neurotank [--seed S | --load FILE] [--save FILE] [--help] [--version]\n"
    "  --seed S      seed of the random source (0 to 4294967295; default: the clock)\n"
    "  --load FILE   continue the tank saved in FILE\n"
    "  --save FILE   key s saves the tank to FILE, and closing the window saves it again\n"
    "  --help        show this text\n"
    "  --version     show the program's version\n"
    "keys:\n"
    "  Space         drawing off (evolution runs flat out) and on again\n"
    "  + (or =)      twice as many steps per shown frame, up to 1024\n"
    "  -             half as many, down to 1 (every step shown, 60 a second)\n"
    "  g             the evolution chart: generation lengths, latest on the right\n"
    "  s             save the tank (to the --save file, or to a new file here)\n"
    "  click         show the brain of the fish under the pointer; open water hides it\n";

constexpr std::array<neurotank::optionspec, 5> known = {
    {neurotank::tankoptionspecs[0], neurotank::tankoptionspecs[1], neurotank::tankoptionspecs[2], {"help", false},
     {"version", false}}};

struct options : neurotank::tankoptions {
    bool help = false, version = false;
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n%s", program, message.c_str(), usage);
    return 2;
}

std::variant<options, int> readoptions(int argc, char** argv)
{
    std::string error;
    const auto given = neurotank::readcommandline(argc, argv, known, error);
    if (!given) return fail(error);
    options opt;
    for (const auto& o : *given) {
        if (neurotank::taketankoption(o, opt, error)) {
            if (!error.empty()) return fail(error);
        } else {
            (o.name == "help" ? opt.help : opt.version) = true;
        }
    }
    if (!neurotank::checktankoptions(opt, error)) return fail(error);
    return opt;
}

// Saves the tank and says so on standard error; false if it could not. An
// empty path: a new file in the working folder, whose name says what it
// holds.
bool savetofile(const neurotank::world& w, const std::string& path)
{
    const std::string target = path.empty() ? neurotank::tankfilename(w) : path;
    std::string error;
    if (!neurotank::savetank(w, target, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return false;
    }
    std::fprintf(stderr, "%s: %s\n", program, neurotank::savednote(w, target).c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace neurotank;
    // Before anything opens a file or a connection: see securestandardstreams.
    const bool stdoutclosed = securestandardstreams();
    // A reader of the log that goes away must not take the window with it.
    std::signal(SIGPIPE, SIG_IGN);

    const auto read = readoptions(argc, argv);
    if (const int* status = std::get_if<int>(&read)) return *status;
    const options& opt = std::get<options>(read);
    if (opt.help || opt.version) {
        std::fputs(opt.help ? usage : "neurotank " NEUROTANK_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    const std::uint32_t seed = opt.seed.value_or(randomsource::clockseed());
    world w(seed);
    if (!opt.load.empty()) {
        if (std::string error; !loadtank(opt.load, w, error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 2;
        }
        std::fprintf(stderr, "%s: %s\n", program, continuingnote(w, opt.load).c_str());
    } else {
        std::fprintf(stderr, "%s: seed %u\n", program, seed);
    }

    std::string error;
    const auto p = sdlplatform::open(tankwidth, tankheight, program, stdoutlines(program, stdoutclosed), error);
    if (!p) {
        std::fprintf(stderr, "%s: cannot open the display: %s\n", program, error.c_str());
        return 1;
    }
    if (opt.load.empty()) populate(w);

    viewer view(w, *p, *p, [&] { return savetofile(w, opt.save); });
    bool saved = view.run();
    // With --save, closing the window saves too.
    if (!opt.save.empty()) saved = savetofile(w, opt.save);
    return p->failed() || !saved ? 1 : 0;
}
