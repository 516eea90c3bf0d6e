#pragma once
// A platform over an in-memory surface: SDL's software renderer draws into
// pixels that tests read back. Input is whatever the test puts in.

#include "platform/platform.h"
#include "platform/sdl/sdl_canvas.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SDL_Surface;

namespace neurotank {

struct rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const rgb&) const = default;
};

class surfaceplatform final : public canvasplatform {
public:
    surfaceplatform(int width = 800, int height = 600);
    ~surfaceplatform() override;
    surfaceplatform(const surfaceplatform&) = delete;
    surfaceplatform& operator=(const surfaceplatform&) = delete;

    rgb pixel(int x, int y) const;

    void present() override { ++presents; }

    int spacepresses() override { return std::exchange(spaces, 0); }
    int clicks() override { return std::exchange(leftclicks, 0); }
    point pointer() override { return mouse; }
    bool closerequested() override { return close; }

    // What the test scripts and reads.
    int spaces = 0;
    int leftclicks = 0;
    point mouse;
    bool close = false;
    int presents = 0;

private:
    int width_;
    int height_;
    SDL_Surface* surface_;
    SDL_Renderer* renderer_;
};

}  // namespace neurotank
