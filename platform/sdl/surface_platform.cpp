/*
 * Lets a test draw through an sdlcanvas into a 32-bit surface in memory and read single pixels
 * back as colours.
 */
#include "platform/sdl/surface_platform.h"

#include <SDL.h>

#include <stdexcept>

namespace neurotank {

surfaceplatform::surfaceplatform(int width, int height) : width_(width), height_(height)
{
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) throw std::runtime_error(SDL_GetError());
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        SDL_FreeSurface(surface_);
        throw std::runtime_error(SDL_GetError());
    }
    setcanvas(std::make_unique<sdlcanvas>(renderer_, width, height));
    canvas_->clear();
}

surfaceplatform::~surfaceplatform()
{
    // The canvas goes first: its destructor drops glyph textures that belong to the renderer, and
    // the renderer draws into the surface.
    canvas_.reset();
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
}

rgb surfaceplatform::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    // SDL may hold draw calls back in a batch; without the flush the surface could still show
    // older pixels.
    SDL_RenderFlush(renderer_);
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
    const Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
    Uint8 r, g, b;
    SDL_GetRGB(p, surface_->format, &r, &g, &b);
    return {r, g, b};
}

}  // namespace neurotank
