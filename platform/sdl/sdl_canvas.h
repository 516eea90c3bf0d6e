#pragma once
// Drawing onto an SDL renderer with SDL2_gfx shapes and font. Shared by the
// window and by the software surface that tests read pixels from.

#include "platform/drawing.h"
#include "platform/platform.h"

#include <cstdint>
#include <memory>

struct SDL_Renderer;

namespace neurotank {

class sdlcanvas : public statedsurface {
public:
    sdlcanvas(SDL_Renderer* renderer, int width, int height);
    ~sdlcanvas();
    sdlcanvas(const sdlcanvas&) = delete;
    sdlcanvas& operator=(const sdlcanvas&) = delete;

    void clear();
    void fillellipse(float left, float top, float width, float height);
    void fillrect(float left, float top, float width, float height);
    void line(float x1, float y1, float x2, float y2);
    void text(float left, float top, std::string_view s);

private:
    SDL_Renderer* renderer_;
    int width_;
    int height_;
};

// A platform whose drawing goes to an SDL renderer through an sdlcanvas.
class canvasplatform : public drawingplatform<sdlcanvas> {
protected:
    void setcanvas(std::unique_ptr<sdlcanvas> c)
    {
        canvas_ = std::move(c);
        target_ = canvas_.get();
    }
    std::unique_ptr<sdlcanvas> canvas_;
};

}  // namespace neurotank
