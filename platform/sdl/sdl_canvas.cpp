/*
 * Draws ellipses, rectangles, lines and text on an SDL renderer that the caller creates and
 * destroys. A request in float coordinates goes through a helper that turns it into whole pixels
 * for this canvas size or gives nothing, in which case the call ends there. Colour, alpha and
 * blending come from the shared state_, and while its shown flag is off no drawing reaches SDL.
 */
#include "platform/sdl/sdl_canvas.h"

#include <SDL.h>
#include <SDL2_gfxPrimitives.h>

#include <string>

namespace neurotank {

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
    if (!state_.shown) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    // Blend mode and colour stay set on the renderer after this, so fillrect and line set both
    // again before they draw.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
}

void sdlcanvas::fillellipse(float left, float top, float width, float height)
{
    if (!state_.shown) return;
    const auto e = ellipsepixels(left, top, width, height, width_, height_);
    if (!e) return;
    // SDL2_gfx takes 16-bit coordinates and picks the blend mode itself from the alpha, so none is
    // set here.
    filledEllipseRGBA(renderer_, static_cast<Sint16>(e->cx), static_cast<Sint16>(e->cy), static_cast<Sint16>(e->rx),
                      static_cast<Sint16>(e->ry), state_.r, state_.g, state_.b, state_.drawalpha());
}

void sdlcanvas::fillrect(float left, float top, float width, float height)
{
    if (!state_.shown) return;
    const auto box = rectpixels(left, top, width, height, width_, height_);
    if (!box) return;
    const SDL_Rect rect{box->x, box->y, box->w, box->h};
    SDL_SetRenderDrawBlendMode(renderer_, state_.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, state_.r, state_.g, state_.b, state_.drawalpha());
    SDL_RenderFillRect(renderer_, &rect);
}

void sdlcanvas::line(float x1, float y1, float x2, float y2)
{
    if (!state_.shown) return;
    const auto l = linepixels(x1, y1, x2, y2, width_, height_);
    if (!l) return;
    SDL_SetRenderDrawBlendMode(renderer_, state_.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, state_.r, state_.g, state_.b, state_.drawalpha());
    SDL_RenderDrawLine(renderer_, l->x1, l->y1, l->x2, l->y2);
}

void sdlcanvas::text(float left, float top, std::string_view s)
{
    if (!state_.shown) return;
    const auto at = textpixels(left, top, s.size(), width_, height_);
    if (!at) return;
    // A string_view need not end in a null byte, which stringRGBA needs to find the end, so the
    // text is copied first.
    const std::string z(s);
    stringRGBA(renderer_, static_cast<Sint16>(at->x), static_cast<Sint16>(at->y), z.c_str(), state_.r, state_.g,
               state_.b, state_.drawalpha());
}

}  // namespace neurotank
