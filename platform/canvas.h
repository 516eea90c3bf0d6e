#pragma once
// What the simulation draws on: the window, a software surface for pixel
// tests, or nothing at all.

#include <string_view>

namespace neurotank {

class canvas {
public:
    virtual ~canvas() = default;

    // Coordinates are window pixels as the simulation computes them; the
    // canvas decides what to do with values far off the window, infinite or
    // NaN (a brain can drive a fish there) and never lets them reach an
    // integer conversion unchecked.

    // Called once per frame, right after the Space key has been read: whether
    // this frame will be presented. Draws of a frame that is never shown may
    // be dropped (the next shown frame starts with a clear).
    virtual void beginframe(bool shown) = 0;
    virtual void clear() = 0;
    // Each component is clamped into 0..255.
    virtual void setcolour(int r, int g, int b) = 0;
    // 0..1; takes effect while alpha blending is selected.
    virtual void setalpha(float a) = 0;
    virtual void setblend() = 0;
    virtual void fillellipse(float left, float top, float width, float height) = 0;
    virtual void fillrect(float left, float top, float width, float height) = 0;
    // Both end points included.
    virtual void line(float x1, float y1, float x2, float y2) = 0;
    // Built-in 8 x 8 bitmap font, top-left corner at (left, top).
    virtual void text(float left, float top, std::string_view s) = 0;
    // The same, for text about the tank rather than in it (the status):
    // where the tank is shown scaled, it keeps the screen's own size and
    // place.
    virtual void screentext(float left, float top, std::string_view s) { text(left, top, s); }
    // Shows the frame, paced to 60 frames per second.
    virtual void present() = 0;
};

// A colour component from a float: truncated toward zero, then clamped into
// 0..255. Defined for every float: NaN gives 0, infinities the nearer end.
inline int colourcomponent(float v)
{
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 255.0f) return 255;
    return static_cast<int>(v);
}

}  // namespace neurotank
