/*
 * Steps a world and pipes chosen frames, as raw pixels, into an ffmpeg process that encodes the
 * movie. The film is itself the platform a chosen frame is drawn on, so its present() sends the
 * picture on, while other frames go to a null platform. A failed write sets a flag that ends
 * drawing and writing but not the run. finish() comes last, since it ends ffmpeg and then settles
 * what becomes of the .part file.
 */
#include "app/video.h"

#include "app/startup.h"
#include "tank/frame.h"
#include "tank/lineage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace neurotank {

shownsize filmsize(const videooptions& v, int width, int height)
{
    if (v.size) return *v.size;
    return fitted(width, height, 1920, 1080);
}

// Raw video has no header, so the options before "-i" must state its pixel format, size and rate;
// those after it apply to the output.
std::vector<std::string> ffmpegcommand(const std::string& file, const std::string& part, shownsize size)
{
    std::vector<std::string> c = {"ffmpeg",
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-y",
                                  "-f",
                                  "rawvideo",
                                  "-pix_fmt",
                                  "rgba",
                                  "-s",
                                  std::to_string(size.width) + "x" + std::to_string(size.height),
                                  "-r",
                                  "60",
                                  "-i",
                                  "-",
                                  "-fflags",
                                  "+bitexact"};
    std::string filter;
    // Rounds each side up to even: 101 x 50 becomes 102 x 50.
    if (size.width % 2 || size.height % 2) filter = "pad=ceil(iw/2)*2:ceil(ih/2)*2";
    const std::string e = filmextension(file);
    if (e == "gif") {
        // One copy of the frames yields the palette, the other is drawn with it. The comma chains
        // this after the padding, if there is any.
        filter += std::string(filter.empty() ? "" : ",") + "split[a][b];[a]palettegen[p];[b][p]paletteuse";
        // Each branch names its format with "-f", because ffmpeg cannot tell it from a name ending
        // in .part.
        c.insert(c.end(), {"-filter_complex", filter, "-f", "gif"});
    } else {
        if (!filter.empty()) c.insert(c.end(), {"-vf", filter});
        if (e == "webm")
            c.insert(c.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "0", "-crf",
                               "40", "-pix_fmt", "yuv420p", "-f", "webm"});
        else if (e == "webp")
            c.insert(c.end(), {"-c:v", "libwebp_anim", "-q:v", "60", "-loop", "0", "-f", "webp"});
        else
            c.insert(c.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", "-g",
                               "60", "-flags:v", "+bitexact", "-movflags",
                               "+frag_keyframe+empty_moov+default_base_moof", "-f", "mp4"});
    }
    c.push_back(part);
    return c;
}

result<std::unique_ptr<film>> film::start(const videooptions& v, const world& w)
{
    const shownsize size = filmsize(v, w.settings.width, w.settings.height);
    auto ffmpeg = programinput::start(ffmpegcommand(v.file, v.file + ".part", size));
    if (!ffmpeg) return ffmpeg.passon();
    return std::unique_ptr<film>(new film(v, w, size, std::move(*ffmpeg)));
}

// Keeps a pointer to the world's history, so the world must outlive the film.
film::film(const videooptions& v, const world& w, shownsize size, std::unique_ptr<programinput> ffmpeg)
    : pixelplatform(size.width, size.height), v_(v), ffmpeg_(std::move(ffmpeg)), history_(&w.history)
{
    setscale(w.settings.width, w.settings.height, size);
}

std::int64_t film::runfor(world& w, console& out, std::int64_t generations, std::int64_t frames)
{
    const std::int64_t ran = runframes(
        w, out, generations, frames, [] { return true; },
        [&] {
            const bool filming = !broken_ && w.generation >= v_.from;
            // With `every` at 3, frames 0, 3, 6 are shot, counted from the first one filmed.
            // `every` divides here, so it must not be 0.
            const bool shoot = filming && seen_ % v_.every == 0;
            if (filming) ++seen_;
            w.drawing = shoot ? 1 : 0;
            frame(w, shoot ? static_cast<platform&>(*this) : unfilmed_);
            drain(w, out);
        });
    w.drawing = 0;
    return ran;
}

void film::present()
{
    if (broken_) return;
    if (v_.chart)
        compose([this](canvas& c) { drawchart(c, *history_); });
    else
        compose(nullptr);
    const pixelcanvas& picture = shown();
    // Four bytes a pixel; the cast comes first so that the product is not computed in int.
    if (!ffmpeg_->write(picture.pixels(), static_cast<std::size_t>(picture.width()) * picture.height() * 4)) {
        broken_ = true;
        complain(runnerprogram, "ffmpeg stopped taking the film's frames after " + std::to_string(shot_) +
                                    "; the run goes on without it");
        return;
    }
    ++shot_;
}

status film::finish()
{
    // Ffmpeg must have ended before its file is removed or renamed.
    const int ended = ffmpeg_->finish();
    if (!broken_ && shot_ == 0) {
        std::error_code ec;
        std::filesystem::remove(v_.file + ".part", ec);
        return failure{"no frame was filmed, so there is no film " + v_.file +
                       (v_.from > 0 ? " (the run ended before generation " + std::to_string(v_.from) + ")" : "")};
    }
    // The .part file is left in place here, with whatever ffmpeg wrote.
    if (broken_ || ended != 0)
        return failure{"the film " + v_.file + ".part is not finished: ffmpeg ended with status " +
                       std::to_string(ended)};
    std::error_code ec;
    std::filesystem::rename(v_.file + ".part", v_.file, ec);
    if (ec) return failure{"cannot rename " + v_.file + ".part to " + v_.file + ": " + ec.message()};
    return done{};
}

}  // namespace neurotank
