#pragma once
// Drawing onto an SDL renderer with SDL2_gfx shapes and font. Shared by the
// window and by the software surface that tests read pixels from.

#include "platform/platform.h"

#include <cstdint>
#include <memory>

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

    // Everything that stays set between draws, to put back after drawing
    // something that is not the frame's.
    struct state {
        bool shown, blend;
        std::uint8_t r, g, b, alpha;
    };
    state getstate() const { return {shown_, blend_, r_, g_, b_, alpha_}; }
    void setstate(const state& s)
    {
        shown_ = s.shown, blend_ = s.blend, r_ = s.r, g_ = s.g, b_ = s.b, alpha_ = s.alpha;
    }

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

// A platform whose drawing goes to an SDL renderer through an sdlcanvas.
class canvasplatform : public platform {
public:
    void beginframe(bool shown) override { canvas_->setshown(shown); }
    void clear() override { canvas_->clear(); }
    void setcolour(int r, int g, int b) override { canvas_->setcolour(r, g, b); }
    void setalpha(float a) override { canvas_->setalpha(a); }
    void setblend() override { canvas_->setblend(); }
    void fillellipse(float l, float t, float w, float h) override { canvas_->fillellipse(l, t, w, h); }
    void fillrect(float l, float t, float w, float h) override { canvas_->fillrect(l, t, w, h); }
    void line(float x1, float y1, float x2, float y2) override { canvas_->line(x1, y1, x2, y2); }
    void text(float l, float t, std::string_view s) override { canvas_->text(l, t, s); }

protected:
    std::unique_ptr<sdlcanvas> canvas_;
};

}  // namespace neurotank
