// neurotank: fish with small brains learn to find food over the generations.

#include "app/startup.h"
#include "app/video.h"
#include "app/viewer.h"
#include "platform/sdl/sdl_platform.h"
#include "system/signals.h"
#include "app/tankfiles.h"
#include "tank/tankfile.h"

#include <chrono>
#include <csignal>
#include <filesystem>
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
        return 2;
    }
    world& w = **started;

    const std::string name(windowprogram.name);
    auto opened = sdlplatform::open(w.settings.width, w.settings.height, name.c_str(), stdoutlines(name, stdoutclosed));
    if (!opened) {
        complain(windowprogram, "cannot open the display: " + opened.error());
        return 1;
    }
    const std::unique_ptr<sdlplatform> p = std::move(*opened);
    if (!opt->data.empty()) {
        auto data = opendatafile(opt->data, w, windowprogram, opt->load.empty() ? datastart::anew : datastart::continued);
        if (!data) {
            complain(windowprogram, data.error());
            return 2;
        }
        p->setdata(std::move(*data));
    }
    if (!opt->phylogeny.empty()) {
        auto tree = openphylogeny(opt->phylogeny, w, windowprogram,
                                  opt->load.empty() ? datastart::anew : datastart::continued);
        if (!tree) {
            complain(windowprogram, tree.error());
            return 2;
        }
        p->setphylogeny(std::move(*tree));
    }
    // The phylogeny ends with the fish in the tank at every save, so that a
    // run continued from the save goes on from there, and when it closes.
    const auto closephylogeny = [&] {
        if (tailedfile* tree = p->phylogeny()) tree->settail(openphylogenyrows(w));
    };
    // Key v: what the window shows, frame by frame, to a film named like
    // the saves; ffmpeg takes every frame, and the window waits for it
    // rather than drop one.
    std::unique_ptr<programinput> recording;
    std::string filmname;
    std::int64_t filmed = 0, heldup = 0;
    bool saidheldup = false;
    const auto stoprecording = [&]() -> std::string {
        p->setwatcher(nullptr);
        const int ended = recording->finish();
        recording.reset();
        std::error_code ec;
        if (ended == 0) std::filesystem::rename(filmname + ".part", filmname, ec);
        const std::string note = ended != 0 || ec ? "The film " + filmname + ".part was not finished (ffmpeg: " +
                                                        std::to_string(ended) + ")."
                                                  : "Recorded " + std::to_string(filmed) + " frames to " + filmname + ".";
        complain(windowprogram, note);
        return note;
    };
    const auto record = [&]() -> std::string {
        if (recording) return stoprecording();
        if (!haveprogram("ffmpeg")) {
            complain(windowprogram, "recording needs ffmpeg, which is not installed");
            return "Recording needs ffmpeg, which is not installed.";
        }
        filmname = tankfilename(w);
        filmname.replace(filmname.size() - 5, 5, ".mp4");
        auto started =
            programinput::start(ffmpegcommand(filmname, filmname + ".part", {p->shownwidth(), p->shownheight()}));
        if (!started) {
            complain(windowprogram, "cannot record: " + started.error());
            return "Cannot record (see the terminal).";
        }
        recording = std::move(*started);
        filmed = 0;
        p->setwatcher([&](const std::uint8_t* pixels, int width, int height) {
            if (!recording) return;
            const auto began = std::chrono::steady_clock::now();
            if (!recording->write(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)) {
                complain(windowprogram, "ffmpeg stopped taking the film's frames");
                return;
            }
            // Longer than a frame's time: the window waits for ffmpeg.
            if (std::chrono::steady_clock::now() - began > std::chrono::milliseconds(17)) ++heldup;
            ++filmed;
        });
        complain(windowprogram, "recording to " + filmname);
        return "Recording to " + filmname + " (v stops).";
    };
    viewer view(
        w, *p, *p,
        [&] {
            closephylogeny();
            return savetofile(w, opt->save);
        },
        record);
    view.setnotice([&]() -> std::string {
        if (!recording || heldup == 0) return {};
        const std::string m = "Recording to " + filmname + ": waiting for ffmpeg (" + std::to_string(heldup) +
                              " frames held up in the last second).";
        heldup = 0;
        if (!saidheldup) complain(windowprogram, "waiting for ffmpeg: the window slows rather than drop frames");
        saidheldup = true;
        return m;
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
    if (recording) stoprecording();
    return p->failed() || !saved ? 1 : 0;
}
