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

// Key v: what the window shows, frame by frame, to a film named like the
// saves. An ffmpeg that no longer takes frames ends the recording at the
// next notice, said once; the window goes on.
class windowfilm {
public:
    windowfilm(const world& w, sdlplatform& p) : w_(w), p_(p) {}

    // Starts or stops; the line for the window's foot.
    std::string toggle()
    {
        if (film_.recording()) return stop();
        std::string name = tankfilename(w_);
        name.replace(name.size() - 5, 5, ".mp4");
        const recorder::said note =
            film_.start(name, p_.shownwidth(), p_.shownheight(), [this] { return p_.closerequested(); });
        complain(windowprogram, note.terminal);
        if (film_.recording())
            p_.setwatcher(
                [this](const std::uint8_t* pixels, int width, int height) { film_.frame(pixels, width, height); });
        return note.window;
    }
    // About once a second: a broken recording stopped, or word of ffmpeg
    // holding the window up.
    std::string notice()
    {
        if (film_.broken()) return stop();
        const std::int64_t heldup = film_.recording() ? film_.takeheldup() : 0;
        if (heldup == 0) return {};
        if (!saidheldup_) complain(windowprogram, "waiting for ffmpeg: the window slows rather than drop frames");
        saidheldup_ = true;
        return "Recording: waiting for ffmpeg (" + std::to_string(heldup) + " frames held up in the last second).";
    }
    // At the end: a recording still going is stopped. Whether a film was lost.
    bool end()
    {
        if (film_.recording()) stop();
        return film_.failed();
    }

private:
    std::string stop()
    {
        p_.setwatcher(nullptr);
        const recorder::said note = film_.stop();
        complain(windowprogram, note.terminal);
        return note.window;
    }

    const world& w_;
    sdlplatform& p_;
    recorder film_;
    bool saidheldup_ = false;
};

// The window until it is closed. With --save, closing saves too; if that
// fails, the window stays open and says so: s tries again, and a second
// close quits without saving (unless s has saved since, when it saves
// again). Whether the last save (or none asked) succeeded.
bool untilclosed(viewer& view, sdlplatform& p, const world& w, const std::string& save)
{
    bool saved = view.run();
    for (std::int64_t savesbefore = -1; !save.empty();) {
        if (savesbefore >= 0 && view.saves() == savesbefore) return false;
        if ((saved = savetofile(w, save))) break;
        savesbefore = view.saves();
        view.say("Not saved to " + save + " (see the terminal). s: try again; close: quit without saving.");
        p.keepopen();
        view.run();
    }
    return saved;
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
    w.threads = threadsfor(*opt);

    const std::string name(windowprogram.name);
    auto opened = sdlplatform::open(w.settings.width, w.settings.height, name.c_str());
    if (!opened) {
        complain(windowprogram, "cannot open the display: " + opened.error());
        return exitstatus::failed;
    }
    const std::unique_ptr<sdlplatform> p = std::move(*opened);
    const auto out =
        openoutputs(*opt, w, windowprogram, opt->load.empty() ? datastart::anew : datastart::continued, stdoutclosed);
    if (!out) {
        complain(windowprogram, out.error());
        return exitstatus::refused;
    }
    windowfilm film(w, *p);
    viewer view(
        w, *p, *p, **out,
        [&] {
            closephylogeny(w, **out);
            return savetofile(w, opt->save);
        },
        [&] { return film.toggle(); });
    view.setnotice([&] { return film.notice(); });
    const bool saved = untilclosed(view, *p, w, opt->save);
    closephylogeny(w, **out);
    const bool filmlost = film.end();
    return (*out)->failed() || !saved || filmlost ? exitstatus::failed : exitstatus::done;
}
