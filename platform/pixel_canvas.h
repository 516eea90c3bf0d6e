#pragma once
// Drawing into a plain buffer of pixels, with no window system: the browser
// shows the buffer on its page. The shapes follow the window's: the same
// clipping of coordinates, the same 8 x 8 font, the same blending.

#include "platform/drawing.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace neurotank {

class pixelcanvas : public statedsurface {
public:
    pixelcanvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Each pixel is four bytes, red, green, blue and 255, row after row
    // from the top left: what an HTML canvas takes.
    const std::uint8_t* pixels() const { return reinterpret_cast<const std::uint8_t*>(pixels_.data()); }
    std::uint32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
    void copyfrom(const pixelcanvas& other) { pixels_ = other.pixels_; }

    void clear();
    void fillellipse(float left, float top, float width, float height);
    void fillrect(float left, float top, float width, float height);
    void line(float x1, float y1, float x2, float y2);
    void text(float left, float top, std::string_view s);

private:
    void plot(int x, int y);
    // Pixels x1..x2 of row y, both included, clipped to the buffer.
    void span(int x1, int x2, int y);

    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace neurotank

#include "platform/platform.h"
#include "platform/screen.h"

#include <string>
#include <utility>

namespace neurotank {

// A platform that draws into a pixel buffer, the tank's picture, and shows
// it with an overlay on top in a second one. Input is whatever its owner
// puts in (the page's events, or a test); presenting and lines are left to
// the owner.
class pixelplatform : public drawingplatform<pixelcanvas> {
public:
    pixelplatform(int width, int height) : scene_(width, height), shown_(width, height) { target_ = &scene_; }
    int width() const { return scene_.width(); }
    int height() const { return scene_.height(); }

    const pixelcanvas& scene() const { return scene_; }
    // The last picture composed for showing.
    const pixelcanvas& shown() const { return shown_; }

    int spacepresses() override { return keys.takespaces(); }
    int clicks() override { return std::exchange(leftclicks, 0); }
    point pointer() override { return mouse; }
    bool closerequested() override { return false; }
    int presses(key k) override { return keys.take(k); }

    // What the owner puts in, counted until the frame asks.
    keycounts keys;
    int leftclicks = 0;
    point mouse;

protected:
    // The tank's picture with `draw` on top, into shown(). The overlay
    // starts from the frame's drawing state and leaves the frame's alone.
    void compose(const screen::overlay& draw)
    {
        shown_.copyfrom(scene_);
        if (!draw) return;
        drawstate state = scene_.getstate();
        state.shown = true;
        shown_.setstate(state);
        target_ = &shown_;
        {
            const unscaled screensize(*this);
            draw(*this);
        }
        target_ = &scene_;
    }

private:
    pixelcanvas scene_;
    pixelcanvas shown_;
};

}  // namespace neurotank
