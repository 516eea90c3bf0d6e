#pragma once
// The program's window: 800 x 600, SDL2 renderer without vsync, its own
// 60 frames-per-second schedule, input polled from the SDL event queue.

#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_canvas.h"

#include <memory>
#include <string>

struct SDL_Window;

namespace neurotank {

class sdlplatform final : public canvasplatform {
public:
    // Opens the window; on failure gives nothing and says why in `error`.
    static std::unique_ptr<sdlplatform> open(int width, int height, const char* title, std::string& error);
    ~sdlplatform() override;

    void beginframe(bool shown) override;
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
    pacer pacer_;
    bool shown_ = true;
    int spaces_ = 0;
    int clicks_ = 0;
    bool close_ = false;
};

}  // namespace neurotank
