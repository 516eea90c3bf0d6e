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
inline std::optional<pixelline> linepixels(float x1, float y1, float x2, float y2, int surfacewidth, int surfaceheight)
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
            if (p[i] < 0.0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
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

// The size a width x height tank is shown at where at most most_w x
// most_h fits: its own, or scaled down to fit, keeping its proportions.
struct shownsize {
    int width, height;
};
inline shownsize fitted(int width, int height, int most_w, int most_h)
{
    if (most_w <= 0 || most_h <= 0 || (width <= most_w && height <= most_h)) return {width, height};
    const double scale = std::min(static_cast<double>(most_w) / width, static_cast<double>(most_h) / height);
    return {std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale))};
}

// A platform whose drawing goes to a surface of these rules: `target_`,
// which the platform sets. A tank larger than the screen is drawn scaled
// down onto a surface of the screen's size, so that drawing costs what the
// screen holds rather than the tank's area; at scale 1 every call passes
// through untouched.
template <class Surface>
class drawingplatform : public platform {
public:
    void beginframe(bool shown) override { target_->setshown(shown); }
    void clear() override { target_->clear(); }
    void setcolour(int r, int g, int b) override { target_->setcolour(r, g, b); }
    void setalpha(float a) override { target_->setalpha(a); }
    void setblend() override { target_->setblend(); }
    void fillellipse(float l, float t, float w, float h) override
    {
        if (scaled())
            target_->fillellipse(l * sx_, t * sy_, w * sx_, h * sy_);
        else
            target_->fillellipse(l, t, w, h);
    }
    void fillrect(float l, float t, float w, float h) override
    {
        if (scaled())
            target_->fillrect(l * sx_, t * sy_, w * sx_, h * sy_);
        else
            target_->fillrect(l, t, w, h);
    }
    void line(float x1, float y1, float x2, float y2) override
    {
        if (scaled())
            target_->line(x1 * sx_, y1 * sy_, x2 * sx_, y2 * sy_);
        else
            target_->line(x1, y1, x2, y2);
    }
    // The font keeps its size: scaled far down, the tank's own text (the
    // fish's generations) would only cover the fish, and is left out.
    void text(float l, float t, std::string_view s) override
    {
        if (!scaled())
            target_->text(l, t, s);
        else if (sx_ >= 0.5f && sy_ >= 0.5f)
            target_->text(l * sx_, t * sy_, s);
    }
    void screentext(float l, float t, std::string_view s) override { target_->text(l, t, s); }

    // A pixel of the surface back in the tank.
    point totank(point p) const
    {
        if (sx_ == 1.0f && sy_ == 1.0f) return p;
        return {static_cast<int>(static_cast<double>(p.x) * tank_.width / shown_.width),
                static_cast<int>(static_cast<double>(p.y) * tank_.height / shown_.height)};
    }

protected:
    // The tank's picture at a surface of `shown` size.
    void setscale(int tankwidth, int tankheight, shownsize shown)
    {
        if (shown.width == tankwidth && shown.height == tankheight) return;
        tank_ = {tankwidth, tankheight};
        shown_ = shown;
        sx_ = static_cast<float>(shown.width) / static_cast<float>(tankwidth);
        sy_ = static_cast<float>(shown.height) / static_cast<float>(tankheight);
    }
    // What is drawn over the tank's picture (the chart, messages) is drawn
    // at the screen's size: unscaled() holds while it is.
    struct unscaled {
        explicit unscaled(drawingplatform& p) : p_(p), kept_(p.noscale_) { p.noscale_ = true; }
        ~unscaled() { p_.noscale_ = kept_; }
        unscaled(const unscaled&) = delete;
        unscaled& operator=(const unscaled&) = delete;
        drawingplatform& p_;
        bool kept_;
    };
    bool scaled() const { return !noscale_ && (sx_ != 1.0f || sy_ != 1.0f); }
    Surface* target_ = nullptr;

private:
    float sx_ = 1.0f, sy_ = 1.0f;
    shownsize tank_{1, 1}, shown_{1, 1};
    bool noscale_ = false;
};

}  // namespace neurotank
