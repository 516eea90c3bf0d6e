// neurotank: fish with small brains learn to find food over the generations.

#include "app/outputs.h"
#include "base/exitstatus.h"
#include "app/recorder.h"
#include "app/startup.h"
#include "app/video.h"
#include "app/viewer.h"
#include "platform/sdl/sdl_platform.h"
#include "system/signals.h"
#include "app/tankfiles.h"
#include "tank/tankfile.h"

#include <chrono>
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

    const auto opt = commandline(windowprogram, argc, argv);
    if (!opt) return opt.error();
    // Closing the terminal (SIGHUP) or SIGQUIT closes the window as SIGINT
    // and SIGTERM do (SDL's own): the tank is saved on the way out.
    stopsignals::catchsignals({SIGHUP, SIGQUIT});
    auto started = starttank(*opt, [](const std::string& note) { complain(windowprogram, note); });
    if (!started) {
        complain(windowprogram, started.error());
        return exitstatus::refused;
    }
    world& w = **started;

    const std::string name(windowprogram.name);
    auto opened = sdlplatform::open(w.settings.width, w.settings.height, name.c_str());
    if (!opened) {
        complain(windowprogram, "cannot open the display: " + opened.error());
        return exitstatus::failed;
    }
    const std::unique_ptr<sdlplatform> p = std::move(*opened);
    outputs out(stdoutlines(name, stdoutclosed));
    if (!opt->data.empty()) {
        auto data =
            opendatafile(opt->data, w, windowprogram, opt->load.empty() ? datastart::anew : datastart::continued);
        if (!data) {
            complain(windowprogram, data.error());
            return exitstatus::refused;
        }
        out.data = std::move(*data);
    }
    if (!opt->phylogeny.empty()) {
        auto tree =
            openphylogeny(opt->phylogeny, w, windowprogram, opt->load.empty() ? datastart::anew : datastart::continued);
        if (!tree) {
            complain(windowprogram, tree.error());
            return exitstatus::refused;
        }
        out.phylogeny = std::move(*tree);
    }
    w.events.keepphylogeny(out.wantsphylogeny());
    // The phylogeny ends with the fish in the tank at every save, so that a
    // run continued from the save goes on from there, and when it closes.
    const auto closephylogeny = [&] {
        if (out.phylogeny) out.phylogeny->settail(openphylogenyrows(w));
    };
    // Key v: what the window shows, frame by frame, to a film named like
    // the saves.
    recorder film;
    bool saidheldup = false;
    const auto stoprecording = [&]() -> std::string {
        p->setwatcher(nullptr);
        const recorder::said note = film.stop();
        complain(windowprogram, note.terminal);
        return note.window;
    };
    const auto record = [&]() -> std::string {
        if (film.recording()) return stoprecording();
        std::string filmname = tankfilename(w);
        filmname.replace(filmname.size() - 5, 5, ".mp4");
        const recorder::said note =
            film.start(filmname, p->shownwidth(), p->shownheight(), [&] { return p->closerequested(); });
        complain(windowprogram, note.terminal);
        if (film.recording())
            p->setwatcher([&](const std::uint8_t* pixels, int width, int height) {
                // An ffmpeg that no longer takes frames ends the recording
                // at the next notice, said once; the window goes on.
                film.frame(pixels, width, height);
            });
        return note.window;
    };
    viewer view(
        w, *p, *p, out,
        [&] {
            closephylogeny();
            return savetofile(w, opt->save);
        },
        record);
    view.setnotice([&]() -> std::string {
        if (film.broken()) return stoprecording();
        const std::int64_t heldup = film.recording() ? film.takeheldup() : 0;
        if (heldup == 0) return {};
        if (!saidheldup) complain(windowprogram, "waiting for ffmpeg: the window slows rather than drop frames");
        saidheldup = true;
        return "Recording: waiting for ffmpeg (" + std::to_string(heldup) + " frames held up in the last second).";
    });
    bool saved = view.run();
    // With --save, closing the window saves too. If that fails, the window
    // stays open and says so: s tries again, and a second close quits
    // without saving (unless s has saved since, when it saves again).
    for (std::int64_t savesbefore = -1; !opt->save.empty();) {
        if (savesbefore >= 0 && view.saves() == savesbefore) {
            saved = false;
            break;
        }
        const std::string target = opt->save;
        if ((saved = savetofile(w, target))) break;
        savesbefore = view.saves();
        view.say("Not saved to " + target + " (see the terminal). s: try again; close: quit without saving.");
        p->keepopen();
        view.run();
    }
    closephylogeny();
    if (film.recording()) stoprecording();
    return out.failed() || !saved || film.failed() ? exitstatus::failed : exitstatus::done;
}
