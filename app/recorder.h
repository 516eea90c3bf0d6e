#pragma once
// Key v in the window: what the window shows, frame by frame, to a film
// through ffmpeg (FILE.part, renamed FILE when the recording stops). The
// window waits for ffmpeg rather than drop a frame. An ffmpeg that stops
// taking frames ends the recording at once: said once, its .part kept, and
// the program's exit status tells of the lost film.

#include "system/process.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace neurotank {

class recorder {
public:
    // What a start or a stop has to say: a line for the terminal and one
    // for the window's foot.
    struct said {
        std::string terminal, window;
    };

    bool recording() const { return ffmpeg_ != nullptr; }
    // Starts recording frames of width x height to `file` (.mp4). Once
    // `closing` says yes, ffmpeg holds the window up 5 seconds at the most
    // (a stopped ffmpeg too); the film then stays as its .part.
    said start(const std::string& file, int width, int height, std::function<bool()> closing);
    // Stops, and says how many frames the film kept, or why it is not whole.
    said stop();
    // One frame of RGBA pixels; false when ffmpeg no longer takes them (the
    // recording then has stopped, and stop says why).
    bool frame(const std::uint8_t* pixels, int width, int height);
    // Whether ffmpeg stopped taking frames: the recording is to be stopped.
    bool broken() const { return ffmpeg_ && broken_; }
    // A film lost since the program started: one whose ffmpeg failed.
    bool failed() const { return failed_; }
    // Frames that took longer than a frame's time to hand over since the
    // last ask (the window slows rather than drop them).
    std::int64_t takeheldup();

private:
    std::unique_ptr<programinput> ffmpeg_;
    std::string file_;
    std::int64_t frames_ = 0, heldup_ = 0;
    bool broken_ = false, failed_ = false;
};

}  // namespace neurotank
