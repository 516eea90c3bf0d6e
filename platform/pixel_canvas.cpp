#include "platform/pixel_canvas.h"

#include <algorithm>
#include <cmath>

namespace neurotank {

namespace {

// The window's text is SDL2_gfx's built-in font; the same glyphs here.
#include "platform/gfx_font.h"

constexpr std::uint32_t opaque = 0xff000000u;

std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r | g << 8 | b << 16 | opaque;
}

bool finite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Shapes are placed in whole pixels; a centre or radius far off the buffer
// is held to a range where nothing it covers can be visible.
constexpr double farlimit = 16383.0;

int whole(double v)
{
    return static_cast<int>(std::clamp(std::trunc(v), -farlimit, farlimit));
}

}  // namespace

pixelcanvas::pixelcanvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), opaque)
{
}

void pixelcanvas::clear()
{
    if (shown_) std::fill(pixels_.begin(), pixels_.end(), opaque);
}

void pixelcanvas::setcolour(int r, int g, int b)
{
    r_ = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
    g_ = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
    b_ = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
}

void pixelcanvas::setalpha(float a)
{
    const float clamped = std::isnan(a) ? 1.0f : std::clamp(a, 0.0f, 1.0f);
    alpha_ = static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
}

void pixelcanvas::span(int x1, int x2, int y)
{
    if (y < 0 || y >= height_) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width_ - 1);
    if (x1 > x2) return;
    std::uint32_t* row = pixels_.data() + static_cast<std::ptrdiff_t>(y) * width_;
    const std::uint32_t a = drawalpha();
    if (a == 255) {
        std::fill(row + x1, row + x2 + 1, rgba(r_, g_, b_));
        return;
    }
    // Source over, in whole numbers: the colour weighted by alpha plus what
    // was there weighted by the rest.
    const std::uint32_t r = r_ * a / 255, g = g_ * a / 255, b = b_ * a / 255, rest = 255 - a;
    for (int x = x1; x <= x2; ++x) {
        const std::uint32_t d = row[x];
        row[x] = rgba(r + (d & 0xff) * rest / 255, g + (d >> 8 & 0xff) * rest / 255, b + (d >> 16 & 0xff) * rest / 255);
    }
}

void pixelcanvas::plot(int x, int y)
{
    if (x >= 0 && x < width_) span(x, x, y);
}

void pixelcanvas::fillellipse(float left, float top, float width, float height)
{
    if (!shown_ || !finite(left, top, width, height) || width <= 0 || height <= 0) return;
    const double l = left, t = top, w = width, h = height;
    if (l + w < 0 || t + h < 0 || l > width_ || t > height_) return;
    const double rx = w / 2, ry = h / 2;
    const int cx = whole(l + rx), cy = whole(t + ry), ax = whole(rx), ay = whole(ry);
    if (ay == 0) {
        span(cx - ax, cx + ax, cy);
        return;
    }
    // Row by row, each as wide as the ellipse at the row's centre.
    for (int dy = -ay; dy <= ay; ++dy) {
        const double f = static_cast<double>(dy) / ay;
        const int half = static_cast<int>(std::lround(ax * std::sqrt(std::max(0.0, 1.0 - f * f))));
        span(cx - half, cx + half, cy + dy);
    }
}

void pixelcanvas::fillrect(float left, float top, float width, float height)
{
    if (!shown_ || !finite(left, top, width, height)) return;
    // The window's clipping: whole pixels from the truncated corner and size.
    const double x1 = std::max(std::trunc(double{left}), -1.0);
    const double y1 = std::max(std::trunc(double{top}), -1.0);
    const double x2 = std::min(std::trunc(double{left}) + std::trunc(double{width}), width_ + 1.0);
    const double y2 = std::min(std::trunc(double{top}) + std::trunc(double{height}), height_ + 1.0);
    if (x2 <= x1 || y2 <= y1) return;
    for (int y = static_cast<int>(y1); y < static_cast<int>(y2); ++y)
        span(static_cast<int>(x1), static_cast<int>(x2) - 1, y);
}

void pixelcanvas::line(float x1, float y1, float x2, float y2)
{
    if (!shown_ || !finite(x1, y1, x2, y2)) return;
    // Cut to a box just around the buffer first (Liang-Barsky), so far-away
    // end points never reach an integer conversion.
    const double ax = x1, ay = y1;
    const double dx = double{x2} - ax, dy = double{y2} - ay;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax + 1.0, width_ - ax, ay + 1.0, height_ - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return;
        } else {
            const double r = q[i] / p[i];
            if (p[i] < 0.0) t0 = std::max(t0, r);
            else t1 = std::min(t1, r);
        }
    }
    if (t0 > t1) return;
    int x = static_cast<int>(std::trunc(ax + t0 * dx));
    int y = static_cast<int>(std::trunc(ay + t0 * dy));
    const int ex = static_cast<int>(std::trunc(ax + t1 * dx));
    const int ey = static_cast<int>(std::trunc(ay + t1 * dy));
    // Bresenham, both end points included.
    const int sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
    const int ddx = std::abs(ex - x), ddy = -std::abs(ey - y);
    int err = ddx + ddy;
    for (;;) {
        plot(x, y);
        if (x == ex && y == ey) break;
        const int e2 = 2 * err;
        if (e2 >= ddy) {
            err += ddy;
            x += sx;
        }
        if (e2 <= ddx) {
            err += ddx;
            y += sy;
        }
    }
}

void pixelcanvas::text(float left, float top, std::string_view s)
{
    if (!shown_ || s.empty() || !std::isfinite(left) || !std::isfinite(top)) return;
    if (double{left} > width_ || double{top} > height_ || double{top} + 8 < 0) return;
    const int x0 = whole(left), y0 = whole(top);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int cx = x0 + 8 * static_cast<int>(i);
        if (cx >= width_) break;
        const unsigned char* glyph = gfxPrimitivesFontdata + 8 * static_cast<unsigned char>(s[i]);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (glyph[row] & (0x80 >> col)) plot(cx + col, y0 + row);
    }
}

}  // namespace neurotank
