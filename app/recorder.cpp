/*
 * Feeds RGBA frames to an ffmpeg process and gives the film its final name only when the writes
 * and ffmpeg's exit succeeded. The process handle marks a recording as running; after a failed
 * write, a flag refuses further frames until stop drops the handle.
 */
#include "app/recorder.h"

#include "app/video.h"

#include <filesystem>

namespace neurotank {

recorder::said recorder::start(const std::string& file, int width, int height, std::function<bool()> closing)
{
    if (!haveprogram("ffmpeg"))
        return {"recording needs ffmpeg, which is not installed", "Recording needs ffmpeg, which is not installed."};
    auto started = programinput::start(ffmpegcommand(file, file + ".part", {width, height}));
    if (!started) return {"cannot record: " + started.error(), "Cannot record (see the terminal)."};
    ffmpeg_ = std::move(*started);
    ffmpeg_->giveupwhen(std::move(closing), std::chrono::seconds(5));
    file_ = file;
    frames_ = heldup_ = 0;
    // failed_ is not reset here: a film lost earlier still counts.
    broken_ = false;
    return {"recording to " + file_, "Recording to " + file_ + " (v stops)."};
}

bool recorder::frame(const std::uint8_t* pixels, int width, int height)
{
    if (!ffmpeg_ || broken_) return false;
    const auto began = std::chrono::steady_clock::now();
    // Four bytes a pixel, so a 1920 x 1080 frame is 8294400 bytes.
    if (!ffmpeg_->write(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)) {
        broken_ = true;
        return false;
    }
    // Longer than a frame's time: the window waited for ffmpeg.
    if (std::chrono::steady_clock::now() - began > std::chrono::milliseconds(17)) ++heldup_;
    ++frames_;
    return true;
}

recorder::said recorder::stop()
{
    // Needs a started recording: ffmpeg_ is used without a check.
    const int ended = ffmpeg_->finish();
    ffmpeg_.reset();
    std::error_code ec;
    // A failed recording never reaches the rename, so an earlier film under that name stays.
    if (!broken_ && ended == 0) std::filesystem::rename(file_ + ".part", file_, ec);
    if (broken_ || ended != 0 || ec) {
        failed_ = true;
        const std::string why = broken_ ? "ffmpeg stopped taking its frames after " + std::to_string(frames_)
                                        : "ffmpeg ended with status " + std::to_string(ended);
        return {"the film " + file_ + ".part is not finished: " + why,
                "The film " + file_ + ".part was not finished (see the terminal)."};
    }
    const std::string note = "Recorded " + std::to_string(frames_) + " frames to " + file_ + ".";
    return {note, note};
}

std::int64_t recorder::takeheldup()
{
    // Asking empties the count: after 3 slow frames it gives 3, then 0.
    const std::int64_t n = heldup_;
    heldup_ = 0;
    return n;
}

}  // namespace neurotank
