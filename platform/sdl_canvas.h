#pragma once
// Drawing onto an SDL renderer with SDL2_gfx shapes and font. Shared by the
// window and by the software surface that tests read pixels from.

#include "platform/platform.h"

struct SDL_Renderer;

namespace neurotank {

class sdlcanvas {
public:
    sdlcanvas(SDL_Renderer* renderer, int width, int height);
    ~sdlcanvas();
    sdlcanvas(const sdlcanvas&) = delete;
    sdlcanvas& operator=(const sdlcanvas&) = delete;

    // Draws of a frame that will not be shown are dropped; state still
    // changes, so the frame that follows sees the same colour and alpha.
    void setshown(bool shown) { shown_ = shown; }

    void clear();
    void setcolour(int r, int g, int b);
    void setalpha(float a);
    void setblend() { blend_ = true; }
    void fillellipse(float left, float top, float width, float height);
    void fillrect(float left, float top, float width, float height);
    void line(float x1, float y1, float x2, float y2);
    void text(float left, float top, std::string_view s);

private:
    std::uint8_t drawalpha() const { return blend_ ? alpha_ : 255; }

    SDL_Renderer* renderer_;
    int width_;
    int height_;
    bool shown_ = true;
    bool blend_ = false;
    std::uint8_t r_ = 255, g_ = 255, b_ = 255, alpha_ = 255;
};

}  // namespace neurotank
