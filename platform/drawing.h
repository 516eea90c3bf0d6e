#pragma once
// What the window's canvas and the pixel buffer share: the drawing state
// and how coordinates from the simulation become whole pixels. Both follow
// these rules, so both show the same shapes in the same places.

#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace neurotank {

// Everything that stays set between draws. Draws of a frame that will not
// be shown are dropped while the state still changes, so the frame that
// follows sees the same colour and alpha.
struct drawstate {
    bool shown = true;
    bool blend = false;
    std::uint8_t r = 255, g = 255, b = 255, alpha = 255;

    // Each component clamped into 0..255.
    void setcolour(int red, int green, int blue)
    {
        r = static_cast<std::uint8_t>(std::clamp(red, 0, 255));
        g = static_cast<std::uint8_t>(std::clamp(green, 0, 255));
        b = static_cast<std::uint8_t>(std::clamp(blue, 0, 255));
    }
    // Clamped into 0..1 (NaN: 1), in 256 steps.
    void setalpha(float a)
    {
        const float clamped = std::isnan(a) ? 1.0f : std::clamp(a, 0.0f, 1.0f);
        alpha = static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
    }
    // The alpha a draw uses: its own once blending is selected.
    std::uint8_t drawalpha() const { return blend ? alpha : 255; }
};

// The state-keeping half of a surface that draws by these rules.
class statedsurface {
public:
    // Draws of a frame that will not be shown are dropped (see drawstate).
    void setshown(bool shown) { state_.shown = shown; }
    // Everything that stays set between draws, to put back after drawing
    // something that is not the frame's.
    const drawstate& getstate() const { return state_; }
    void setstate(const drawstate& s) { state_ = s; }
    void setcolour(int r, int g, int b) { state_.setcolour(r, g, b); }
    void setalpha(float a) { state_.setalpha(a); }
    void setblend() { state_.blend = true; }

protected:
    drawstate state_;
};

inline bool finite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// A rectangle's pixels: from the truncated corner, as wide and high as the
// truncated size, clipped in double first to a box one pixel around a
// width x height surface, so only the visible part reaches an integer.
struct pixelbox {
    int x, y, w, h;
};
inline std::optional<pixelbox> rectpixels(float left, float top, float width, float height, int surfacewidth,
                                          int surfaceheight)
{
    if (!finite(left, top, width, height)) return std::nullopt;
    const double x1 = std::max(std::trunc(double{left}), -1.0);
    const double y1 = std::max(std::trunc(double{top}), -1.0);
    const double x2 = std::min(std::trunc(double{left}) + std::trunc(double{width}), surfacewidth + 1.0);
    const double y2 = std::min(std::trunc(double{top}) + std::trunc(double{height}), surfaceheight + 1.0);
    if (x2 <= x1 || y2 <= y1) return std::nullopt;
    return pixelbox{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1), static_cast<int>(y2 - y1)};
}

// A line's end points in whole pixels, after cutting it (Liang-Barsky) to
// a box one pixel around the surface, so that far-away end points never
// reach an integer conversion. Nothing if no part of it is near.
struct pixelline {
    int x1, y1, x2, y2;
};
inline std::optional<pixelline> linepixels(float x1, float y1, float x2, float y2, int surfacewidth,
                                           int surfaceheight)
{
    if (!finite(x1, y1, x2, y2)) return std::nullopt;
    const double ax = x1, ay = y1;
    const double dx = double{x2} - ax, dy = double{y2} - ay;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax + 1.0, surfacewidth - ax, ay + 1.0, surfaceheight - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return std::nullopt;
        } else {
            const double r = q[i] / p[i];
            if (p[i] < 0.0) t0 = std::max(t0, r);
            else t1 = std::min(t1, r);
        }
    }
    if (t0 > t1) return std::nullopt;
    return pixelline{static_cast<int>(std::trunc(ax + t0 * dx)), static_cast<int>(std::trunc(ay + t0 * dy)),
                     static_cast<int>(std::trunc(ax + t1 * dx)), static_cast<int>(std::trunc(ay + t1 * dy))};
}

// Shapes are placed in whole pixels; a centre or radius far off the surface
// is held to a range where nothing it covers can be visible (and which
// SDL2_gfx's 16-bit coordinates, with radii added to centres, can take).
constexpr double farlimit = 16383.0;
inline int farclamped(double v)
{
    return static_cast<int>(std::clamp(v, -farlimit, farlimit));
}

// An ellipse in its bounding box as a whole-pixel centre and radii (each
// truncated); nothing if it is empty, not finite or wholly off the surface.
struct pixelellipse {
    int cx, cy, rx, ry;
};
inline std::optional<pixelellipse> ellipsepixels(float left, float top, float width, float height, int surfacewidth,
                                                 int surfaceheight)
{
    if (!finite(left, top, width, height) || width <= 0 || height <= 0) return std::nullopt;
    const double l = left, t = top, w = width, h = height;
    if (l + w < 0 || t + h < 0 || l > surfacewidth || t > surfaceheight) return std::nullopt;
    const double rx = w / 2, ry = h / 2;
    return pixelellipse{farclamped(std::trunc(l + rx)), farclamped(std::trunc(t + ry)), farclamped(std::trunc(rx)),
                        farclamped(std::trunc(ry))};
}

// Where text of 8 x 8 glyphs starts, in whole pixels; nothing if it is
// empty, not finite or wholly off the surface.
struct pixelpoint {
    int x, y;
};
inline std::optional<pixelpoint> textpixels(float left, float top, std::size_t length, int surfacewidth,
                                            int surfaceheight)
{
    if (length == 0 || !std::isfinite(left) || !std::isfinite(top)) return std::nullopt;
    if (double{left} > surfacewidth || double{top} > surfaceheight || double{top} + 8 < 0) return std::nullopt;
    return pixelpoint{farclamped(std::trunc(left)), farclamped(std::trunc(top))};
}

// A platform whose drawing goes to a surface of these rules: `target_`,
// which the platform sets.
template <class Surface>
class drawingplatform : public platform {
public:
    void beginframe(bool shown) override { target_->setshown(shown); }
    void clear() override { target_->clear(); }
    void setcolour(int r, int g, int b) override { target_->setcolour(r, g, b); }
    void setalpha(float a) override { target_->setalpha(a); }
    void setblend() override { target_->setblend(); }
    void fillellipse(float l, float t, float w, float h) override { target_->fillellipse(l, t, w, h); }
    void fillrect(float l, float t, float w, float h) override { target_->fillrect(l, t, w, h); }
    void line(float x1, float y1, float x2, float y2) override { target_->line(x1, y1, x2, y2); }
    void text(float l, float t, std::string_view s) override { target_->text(l, t, s); }

protected:
    Surface* target_ = nullptr;
};

}  // namespace neurotank
