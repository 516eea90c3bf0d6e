// neurotank: fish with small brains learn to find food over the generations.

#include "app/startup.h"
#include "app/viewer.h"
#include "platform/sdl/sdl_platform.h"
#include "tank/tankfile.h"

#include <csignal>
#include <string>

namespace {

using namespace neurotank;

// Saves the tank and says so on standard error; false if it could not. An
// empty path: a new file in the working folder, whose name says what it
// holds.
bool savetofile(const world& w, const std::string& path)
{
    const std::string target = path.empty() ? tankfilename(w) : path;
    if (const status saved = savetank(w, target); !saved) {
        complain(windowprogram, saved.error());
        return false;
    }
    complain(windowprogram, savednote(w, target));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a file or a connection: see securestandardstreams.
    const bool stdoutclosed = securestandardstreams();
    // A reader of the log that goes away must not take the window with it.
    std::signal(SIGPIPE, SIG_IGN);

    const auto opt = commandline(windowprogram, argc, argv, NEUROTANK_VERSION);
    if (!opt) return opt.error();
    auto started = starttank(*opt, [](const std::string& note) { complain(windowprogram, note); });
    if (!started) {
        complain(windowprogram, started.error());
        return 2;
    }
    world& w = **started;

    std::string error;
    const std::string name(windowprogram.name);
    const auto p = sdlplatform::open(tankwidth, tankheight, name.c_str(), stdoutlines(name, stdoutclosed), error);
    if (!p) {
        complain(windowprogram, "cannot open the display: " + error);
        return 1;
    }
    viewer view(w, *p, *p, [&] { return savetofile(w, opt->save); });
    bool saved = view.run();
    // With --save, closing the window saves too.
    if (!opt->save.empty()) saved = savetofile(w, opt->save);
    return p->failed() || !saved ? 1 : 0;
}
