#include "platform/sdl/sdl_canvas.h"

#include <SDL.h>
#include <SDL2_gfxPrimitives.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace neurotank {

namespace {

// SDL2_gfx works in 16-bit coordinates and adds radii to centres; anything
// that reaches it stays well inside that range.
constexpr double gfxlimit = 16383.0;

Sint16 gfxcoord(double v)
{
    return static_cast<Sint16>(std::clamp(v, -gfxlimit, gfxlimit));
}

bool finite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

}  // namespace

sdlcanvas::sdlcanvas(SDL_Renderer* renderer, int width, int height)
    : renderer_(renderer), width_(width), height_(height)
{
}

sdlcanvas::~sdlcanvas()
{
    // SDL2_gfx caches glyph textures of the renderer that first drew text;
    // drop them before that renderer goes away.
    gfxPrimitivesSetFont(nullptr, 0, 0);
}

void sdlcanvas::clear()
{
    if (!shown_) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
}

void sdlcanvas::setcolour(int r, int g, int b)
{
    r_ = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
    g_ = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
    b_ = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
}

void sdlcanvas::setalpha(float a)
{
    const float clamped = std::isnan(a) ? 1.0f : std::clamp(a, 0.0f, 1.0f);
    alpha_ = static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
}

void sdlcanvas::fillellipse(float left, float top, float width, float height)
{
    if (!shown_ || !finite(left, top, width, height) || width <= 0 || height <= 0) return;
    const double l = left, t = top, w = width, h = height;
    if (l + w < 0 || t + h < 0 || l > width_ || t > height_) return;
    const double rx = w / 2, ry = h / 2;
    filledEllipseRGBA(renderer_, gfxcoord(std::trunc(l + rx)), gfxcoord(std::trunc(t + ry)),
                      gfxcoord(std::trunc(rx)), gfxcoord(std::trunc(ry)), r_, g_, b_, drawalpha());
}

void sdlcanvas::fillrect(float left, float top, float width, float height)
{
    if (!shown_ || !finite(left, top, width, height)) return;
    // Clip in double first: only the visible part is converted to pixels.
    const double x1 = std::max(std::trunc(double{left}), -1.0);
    const double y1 = std::max(std::trunc(double{top}), -1.0);
    const double x2 = std::min(std::trunc(double{left}) + std::trunc(double{width}), width_ + 1.0);
    const double y2 = std::min(std::trunc(double{top}) + std::trunc(double{height}), height_ + 1.0);
    if (x2 <= x1 || y2 <= y1) return;
    const SDL_Rect rect{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1),
                        static_cast<int>(y2 - y1)};
    SDL_SetRenderDrawBlendMode(renderer_, blend_ ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, r_, g_, b_, drawalpha());
    SDL_RenderFillRect(renderer_, &rect);
}

void sdlcanvas::line(float x1, float y1, float x2, float y2)
{
    if (!shown_ || !finite(x1, y1, x2, y2)) return;
    // Liang-Barsky: cut the line to a box just around the window so that
    // far-away end points never reach an integer conversion.
    double ax = x1, ay = y1;
    const double dx = double{x2} - ax, dy = double{y2} - ay;
    double t0 = 0.0, t1 = 1.0;
    const double lox = -1.0, loy = -1.0, hix = width_, hiy = height_;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - lox, hix - ax, ay - loy, hiy - ay};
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
    const int sx = static_cast<int>(std::trunc(ax + t0 * dx));
    const int sy = static_cast<int>(std::trunc(ay + t0 * dy));
    const int ex = static_cast<int>(std::trunc(ax + t1 * dx));
    const int ey = static_cast<int>(std::trunc(ay + t1 * dy));
    SDL_SetRenderDrawBlendMode(renderer_, blend_ ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, r_, g_, b_, drawalpha());
    SDL_RenderDrawLine(renderer_, sx, sy, ex, ey);
}

void sdlcanvas::text(float left, float top, std::string_view s)
{
    if (!shown_ || s.empty() || !std::isfinite(left) || !std::isfinite(top)) return;
    if (double{left} > width_ || double{top} > height_ || double{top} + 8 < 0) return;
    const std::string z(s);
    stringRGBA(renderer_, gfxcoord(std::trunc(left)), gfxcoord(std::trunc(top)), z.c_str(), r_, g_, b_,
               drawalpha());
}

}  // namespace neurotank
