#pragma once
// The program's window: 800 x 600, SDL2 renderer without vsync, its own
// 60 frames-per-second schedule, input polled from the SDL event queue.

#include "base/result.h"
#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/sdl/sdl_canvas.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Texture;

namespace neurotank {

class sdlplatform final : public canvasplatform, public screen {
public:
    // Opens the window, or says why not.
    static result<std::unique_ptr<sdlplatform>> open(int width, int height, const char* title);
    ~sdlplatform() override;

    void beginframe(bool shown) override;
    void present() override;

    int spacepresses() override;
    int clicks() override;
    point pointer() override;
    // Asked to close by the window system, or by a stop signal caught.
    bool closerequested() override;
    // Forgets a request to close: the window stays open after all.
    void keepopen();
    int presses(key k) override;

    // Hears every picture shown, as the window shows it (RGBA bytes, a row
    // after another, width x height); none: nothing recorded.
    using watcher = std::function<void(const std::uint8_t* pixels, int width, int height)>;
    void setwatcher(watcher w) { watcher_ = std::move(w); }
    // The window's picture size.
    int shownwidth() const;
    int shownheight() const;

    void settitle(const std::string& title) override;
    void setoverlay(overlay draw) override { overlay_ = std::move(draw); }
    void refresh(const overlay& draw) override;

private:
    sdlplatform(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* scene, int width, int height);
    // Handles the window system's pending events; while frames are not
    // shown, at most every few milliseconds (see pump()).
    void pump();
    void pumpnow();

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* scene_;  // the tank's picture; null: frames draw on the window itself
    overlay overlay_;
    watcher watcher_;
    std::vector<std::uint8_t> shot_;
    pacer pacer_;
    bool shown_ = true;
    int clicks_ = 0;
    keycounts keys_;
    bool close_ = false;
    std::uint32_t queries_ = 0;
    std::uint64_t lastpump_ = 0;
};

}  // namespace neurotank
