#pragma once
// The program's window: 800 x 600, SDL2 renderer without vsync, its own
// 60 frames-per-second schedule, input polled from the SDL event queue.

#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/sdl_canvas.h"

#include <memory>
#include <string>

struct SDL_Window;

namespace neurotank {

class sdlplatform final : public platform {
public:
    // Opens the window; on failure gives nothing and says why in `error`.
    static std::unique_ptr<sdlplatform> open(int width, int height, const char* title, std::string& error);
    ~sdlplatform() override;

    void beginframe(bool shown) override;
    void clear() override { canvas_->clear(); }
    void setcolour(int r, int g, int b) override { canvas_->setcolour(r, g, b); }
    void setalpha(float a) override { canvas_->setalpha(a); }
    void setblend() override { canvas_->setblend(); }
    void fillellipse(float l, float t, float w, float h) override { canvas_->fillellipse(l, t, w, h); }
    void fillrect(float l, float t, float w, float h) override { canvas_->fillrect(l, t, w, h); }
    void line(float x1, float y1, float x2, float y2) override { canvas_->line(x1, y1, x2, y2); }
    void text(float l, float t, std::string_view s) override { canvas_->text(l, t, s); }
    void present() override;

    int spacepresses() override;
    int clicks() override;
    point pointer() override;
    bool closerequested() override;

    void writeline(std::string_view line) override;

private:
    sdlplatform(SDL_Window* window, SDL_Renderer* renderer, int width, int height);
    void pump();

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    std::unique_ptr<sdlcanvas> canvas_;
    pacer pacer_;
    bool shown_ = true;
    int spaces_ = 0;
    int clicks_ = 0;
    bool close_ = false;
};

}  // namespace neurotank
