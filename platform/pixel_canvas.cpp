#include "platform/pixel_canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace neurotank {

namespace {

// The window's text is SDL2_gfx's built-in font; the same glyphs here, from
// the header its development package installs (see CMakeLists.txt).
#include <SDL2_gfxPrimitives_font.h>

constexpr std::uint32_t opaque = 0xff000000u;

// A pixel's four bytes lie red first in memory: its word holds red in the
// low byte.
static_assert(std::endian::native == std::endian::little);

std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r | g << 8 | b << 16 | opaque;
}

}  // namespace

pixelcanvas::pixelcanvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), opaque)
{
}

void pixelcanvas::clear()
{
    if (state_.shown) std::fill(pixels_.begin(), pixels_.end(), opaque);
}

void pixelcanvas::span(int x1, int x2, int y)
{
    if (y < 0 || y >= height_) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width_ - 1);
    if (x1 > x2) return;
    std::uint32_t* row = pixels_.data() + static_cast<std::ptrdiff_t>(y) * width_;
    const std::uint32_t a = state_.drawalpha();
    if (a == 255) {
        std::fill(row + x1, row + x2 + 1, rgba(state_.r, state_.g, state_.b));
        return;
    }
    // Source over, in whole numbers: the colour weighted by alpha plus what
    // was there weighted by the rest.
    const std::uint32_t r = state_.r * a / 255, g = state_.g * a / 255, b = state_.b * a / 255, rest = 255 - a;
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
    if (!state_.shown) return;
    const auto e = ellipsepixels(left, top, width, height, width_, height_);
    if (!e) return;
    if (e->ry == 0) {
        span(e->cx - e->rx, e->cx + e->rx, e->cy);
        return;
    }
    // Row by row, each as wide as the ellipse at the row's centre.
    for (int dy = -e->ry; dy <= e->ry; ++dy) {
        const double f = static_cast<double>(dy) / e->ry;
        const int half = static_cast<int>(std::lround(e->rx * std::sqrt(std::max(0.0, 1.0 - f * f))));
        span(e->cx - half, e->cx + half, e->cy + dy);
    }
}

void pixelcanvas::fillrect(float left, float top, float width, float height)
{
    if (!state_.shown) return;
    const auto box = rectpixels(left, top, width, height, width_, height_);
    if (!box) return;
    for (int y = box->y; y < box->y + box->h; ++y) span(box->x, box->x + box->w - 1, y);
}

void pixelcanvas::line(float x1, float y1, float x2, float y2)
{
    if (!state_.shown) return;
    const auto l = linepixels(x1, y1, x2, y2, width_, height_);
    if (!l) return;
    // Bresenham, both end points included.
    int x = l->x1, y = l->y1;
    const int ex = l->x2, ey = l->y2;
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
    if (!state_.shown) return;
    const auto at = textpixels(left, top, s.size(), width_, height_);
    if (!at) return;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int cx = at->x + 8 * static_cast<int>(i);
        if (cx >= width_) break;
        const unsigned char* glyph = gfxPrimitivesFontdata + 8 * static_cast<unsigned char>(s[i]);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (glyph[row] & (0x80 >> col)) plot(cx + col, at->y + row);
    }
}

}  // namespace neurotank
