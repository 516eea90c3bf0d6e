#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace neurotank {

std::unique_ptr<sdlplatform> sdlplatform::open(int width, int height, const char* title, std::string& error)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // With no display SDL quietly falls back to a window nobody can see;
    // unless the user asked for such a driver, that is no display at all.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
        error = std::string("no display available (SDL fell back to its \"") + driver + "\" video driver";
        const char* display = std::getenv("DISPLAY");
        error += display && *display ? std::string("; DISPLAY is ") + display + ")" : "; DISPLAY is not set)";
        SDL_Quit();
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
    if (!window) {
        error = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    // No SDL_RENDERER_PRESENTVSYNC: the frame schedule is our own.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    return std::unique_ptr<sdlplatform>(new sdlplatform(window, renderer, width, height));
}

sdlplatform::sdlplatform(SDL_Window* window, SDL_Renderer* renderer, int width, int height)
    : window_(window), renderer_(renderer), pacer_(SDL_GetTicks64())
{
    canvas_ = std::make_unique<sdlcanvas>(renderer, width, height);
}

sdlplatform::~sdlplatform()
{
    canvas_.reset();
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

void sdlplatform::beginframe(bool shown)
{
    shown_ = shown;
    canvas_->setshown(shown);
}

void sdlplatform::present()
{
    if (!shown_) return;
    const Uint64 due = pacer_.next(SDL_GetTicks64());
    for (Uint64 now = SDL_GetTicks64(); now < due; now = SDL_GetTicks64())
        SDL_Delay(static_cast<Uint32>(due - now));
    SDL_RenderPresent(renderer_);
}

void sdlplatform::pump()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            close_ = true;
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_SPACE && !e.key.repeat) ++spaces_;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) ++clicks_;
            break;
        default:
            break;
        }
    }
}

int sdlplatform::spacepresses()
{
    pump();
    const int n = spaces_;
    spaces_ = 0;
    return n;
}

int sdlplatform::clicks()
{
    pump();
    const int n = clicks_;
    clicks_ = 0;
    return n;
}

point sdlplatform::pointer()
{
    pump();
    point p;
    SDL_GetMouseState(&p.x, &p.y);
    return p;
}

bool sdlplatform::closerequested()
{
    pump();
    return close_;
}

void sdlplatform::writeline(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace neurotank
