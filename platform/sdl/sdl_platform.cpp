#include "platform/sdl/sdl_platform.h"

#include "system/signals.h"

#include <algorithm>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace neurotank {

namespace {

// Whether `renderer` draws with an OpenGL that is itself a software
// rasteriser. A renderer the user chose (SDL_RENDER_DRIVER) is kept as it is.
bool softwaregl(SDL_Renderer* renderer)
{
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (chosen && *chosen) return false;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using getstring = const unsigned char* (*)(unsigned int);
    const auto glgetstring = reinterpret_cast<getstring>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int glrenderer = 0x1F01;  // GL_RENDERER
    const unsigned char* name = glgetstring ? glgetstring(glrenderer) : nullptr;
    if (!name) return false;
    const std::string who(reinterpret_cast<const char*>(name));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (who.find(soft) != std::string::npos) return true;
    return false;
}

}  // namespace

namespace {

// With no display SDL quietly falls back to a window nobody can see;
// unless the user asked for such a driver, that is no display at all.
status realdisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!driver || (asked && *asked) || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
        return done{};
    std::string why = std::string("no display available (SDL fell back to its \"") + driver + "\" video driver";
    const char* display = std::getenv("DISPLAY");
    why += display && *display ? std::string("; DISPLAY is ") + display + ")" : "; DISPLAY is not set)";
    return failure{why};
}

// The window's renderer, or none. No SDL_RENDERER_PRESENTVSYNC: the frame
// schedule is our own.
SDL_Renderer* makerenderer(SDL_Window* window)
{
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer && softwaregl(renderer)) {
        // OpenGL drawn by the processor costs most of a core at 60 frames
        // a second (measured under Xvfb with Mesa's llvmpipe: 86 %); SDL's
        // own software renderer, showing its pixels straight through the
        // window system, does the same for 3 %.
        SDL_DestroyRenderer(renderer);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer;
}

// The tank's picture is drawn into a texture of its own and copied to the
// window at each present, so that what is drawn over it (the chart) never
// becomes part of it. It has the window's size: a tank larger than the
// screen is drawn scaled down into it, never at its own size. Without
// render targets (none), frames draw on the window directly.
SDL_Texture* makescene(SDL_Renderer* renderer, int width, int height)
{
    if (!SDL_RenderTargetSupported(renderer)) return nullptr;
    SDL_Texture* scene = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (scene) {
        SDL_SetTextureBlendMode(scene, SDL_BLENDMODE_NONE);
        SDL_SetRenderTarget(renderer, scene);
    }
    return scene;
}

}  // namespace

result<std::unique_ptr<sdlplatform>> sdlplatform::open(int width, int height, const char* title)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return failure{std::string(SDL_GetError())};
    if (const status shown = realdisplay(); !shown) {
        SDL_Quit();
        return shown.passon();
    }
    // The whole tank: at its size where it fits the screen, scaled down
    // otherwise (the renderer scales the pictures and maps the pointer back).
    int windowwidth = width, windowheight = height;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const shownsize fit = fitted(width, height, usable.w, usable.h);
        windowwidth = fit.width;
        windowheight = fit.height;
    }
    SDL_Window* window =
        SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, windowwidth, windowheight, 0);
    if (!window) {
        const std::string why = SDL_GetError();
        SDL_Quit();
        return failure{why};
    }
    SDL_Renderer* renderer = makerenderer(window);
    if (!renderer) {
        const std::string why = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return failure{why};
    }
    SDL_Texture* scene = makescene(renderer, windowwidth, windowheight);
    auto p = std::unique_ptr<sdlplatform>(new sdlplatform(window, renderer, scene, windowwidth, windowheight));
    p->setscale(width, height, {windowwidth, windowheight});
    return p;
}

sdlplatform::sdlplatform(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* scene, int width, int height)
    : window_(window), renderer_(renderer), scene_(scene), pacer_(SDL_GetTicks64())
{
    setcanvas(std::make_unique<sdlcanvas>(renderer, width, height));
    canvas_->clear();
}

sdlplatform::~sdlplatform()
{
    canvas_.reset();
    if (scene_) SDL_DestroyTexture(scene_);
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
    for (Uint64 now = SDL_GetTicks64(); now < due; now = SDL_GetTicks64()) SDL_Delay(static_cast<Uint32>(due - now));
    refresh(overlay_);
}

void sdlplatform::refresh(const overlay& draw)
{
    if (scene_) {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scene_, nullptr, nullptr);
    }
    if (draw) {
        // Drawn whatever the frame's own state, which it leaves as it was,
        // and at the screen's size.
        const unscaled screensize(*this);
        const drawstate kept = canvas_->getstate();
        canvas_->setshown(true);
        draw(*this);
        canvas_->setstate(kept);
    }
    if (watcher_) {
        // Read back as shown, overlay and all: a byte each of red, green,
        // blue and alpha, as the film takes them.
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        shot_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, shot_.data(), w * 4) == 0)
            watcher_(shot_.data(), w, h);
    }
    SDL_RenderPresent(renderer_);
    if (scene_) SDL_SetRenderTarget(renderer_, scene_);
}

// Reading the window system's queue costs a system call on its socket.
// While frames are shown (60 a second) every query reads it; while they are
// not, frames follow each other in microseconds, and reading it at every one
// of them would cost more than the simulation itself: then it is read when
// 4 ms have passed, the clock being asked every 64 queries. Events wait in
// the queue meanwhile, so none is lost or reordered.
void sdlplatform::pump()
{
    if (shown_) return pumpnow();
    if (++queries_ % 64 != 0) return;
    if (SDL_GetTicks64() - lastpump_ >= 4) pumpnow();
}

void sdlplatform::pumpnow()
{
    lastpump_ = SDL_GetTicks64();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: close_ = true; break;
        case SDL_KEYDOWN: {
            if (e.key.repeat) break;
            // The character the key types (printable keys' codes are
            // theirs); the key table says what it means.
            const SDL_Keycode sym = e.key.keysym.sym;
            if (sym == SDLK_KP_PLUS)
                keys_.press('+');
            else if (sym == SDLK_KP_MINUS)
                keys_.press('-');
            else if (sym > 0 && sym < 0x80)
                keys_.press(static_cast<char32_t>(sym));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) ++clicks_;
            break;
        default: break;
        }
    }
}

int sdlplatform::spacepresses()
{
    pump();
    return keys_.takespaces();
}

int sdlplatform::clicks()
{
    pump();
    return std::exchange(clicks_, 0);
}

point sdlplatform::pointer()
{
    pump();
    point p;
    SDL_GetMouseState(&p.x, &p.y);
    // The window shows a tank larger than the screen scaled down.
    return totank(p);
}

bool sdlplatform::closerequested()
{
    pump();
    return close_ || stopsignals::caught() != 0;
}

void sdlplatform::keepopen()
{
    close_ = false;
    stopsignals::forget();
}

int sdlplatform::presses(key k)
{
    pump();
    return keys_.take(k);
}

int sdlplatform::shownwidth() const
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int sdlplatform::shownheight() const
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

void sdlplatform::settitle(const std::string& title)
{
    SDL_SetWindowTitle(window_, title.c_str());
}

}  // namespace neurotank
