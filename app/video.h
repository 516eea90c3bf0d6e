#pragma once
// A film of a run: the tank drawn as the window draws it, into the pixel
// buffer the tests read, frame by frame, and written by ffmpeg (on a pipe,
// as raw RGBA) to a movie whose kind comes from the file's extension: .mp4
// (H.264, yuv420p, fragmented so that a film cut short plays up to its last
// fragment), .webm (VP9), .gif or .webp. Written to FILE.part and renamed
// at the end.

#include "app/chart.h"
#include "base/result.h"
#include "platform/null_platform.h"
#include "platform/pixel_canvas.h"
#include "system/process.h"
#include "tank/world.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace neurotank {

struct videooptions {
    std::string file;
    std::int64_t every = 1;         // one frame in so many steps
    std::optional<shownsize> size;  // the film's; else the tank's, fitted into 1920 x 1080
    std::int32_t from = 0;          // the first generation filmed
    bool chart = false;             // the evolution chart over the tank
};

// The film's size for a width x height tank: as asked, or the tank's where
// it fits 1920 x 1080 and scaled to fit otherwise.
shownsize filmsize(const videooptions& v, int width, int height);
// What ffmpeg is asked to do: raw RGBA frames of `size` from its standard
// input at 60 a second, into `part`, encoded as `file`'s extension says
// (odd sizes padded by a pixel, as yuv420p needs even ones).
std::vector<std::string> ffmpegcommand(const std::string& file, const std::string& part, shownsize size);

class film final : public pixelplatform {
public:
    // ffmpeg started on FILE.part.
    static result<std::unique_ptr<film>> start(const videooptions& v, const world& w);

    // Up to `frames` frames of `w`, as runfor runs them (their events
    // drained into `out`): those filmed drawn and sent to ffmpeg, the
    // others not drawn at all.
    std::int64_t runfor(world& w, console& out, std::int64_t generations, std::int64_t frames);
    // The film ended: ffmpeg done and FILE.part renamed FILE; or why not.
    // A film of no frame is no film: its .part is removed, and no file
    // takes its name.
    status finish();
    // A stop (a caught signal) waits for ffmpeg no longer than `grace`,
    // in a frame's write or at the end; the film then stays as its .part.
    void giveupwhen(std::function<bool()> stopping, std::chrono::milliseconds grace)
    {
        ffmpeg_->giveupwhen(std::move(stopping), grace);
    }
    std::int64_t frames() const { return shot_; }
    // ffmpeg stopped taking frames (the run goes on without the film).
    bool broken() const { return broken_; }

    void present() override;

private:
    film(const videooptions& v, const world& w, shownsize size, std::unique_ptr<programinput> ffmpeg);

    videooptions v_;
    nullplatform unfilmed_;  // the frames not filmed
    std::unique_ptr<programinput> ffmpeg_;
    const generationhistory* history_;  // the filmed world's, for the chart
    std::int64_t seen_ = 0;             // frames since filming began
    std::int64_t shot_ = 0;
    bool broken_ = false;
};

}  // namespace neurotank
