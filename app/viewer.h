#pragma once
// The window program's loop around the frame: speed steps, progress in the
// title, the evolution chart and saving. None of it changes what the
// simulation does or prints: the same seed gives the same lines whatever
// the user presses.

#include "app/chart.h"
#include "platform/sdl/sdl_platform.h"
#include "tank/world.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace neurotank {

class viewer {
public:
    // `savepath`: where key s saves (empty: a new file in the working
    // folder, named after what it holds).
    viewer(world& w, sdlplatform& window, std::string savepath);

    // Frames until the window is closed. False if a save failed and none
    // succeeded after it.
    bool run();

    // Saves the tank and says so on standard error; false if it could not.
    // An empty path: a new file in the working folder.
    bool save(const std::string& path);

    // Steps per shown frame: 1, 2, 4 ... 1024.
    static constexpr int fastest = 1024;
    int speed() const { return speed_; }

private:
    void step(platform& p);
    void handlekeys();
    void everysecond();
    void drawoverlay(canvas& c) const;

    world& w_;
    sdlplatform& window_;
    std::string savepath_;
    evolutionchart chart_;
    bool chart_on_ = false;
    bool saved_ = true;
    int speed_ = 1;
    std::int64_t frames_ = 0;  // frames run, for the speed in the title
    std::int64_t framesthen_ = 0;
    std::chrono::steady_clock::time_point then_ = std::chrono::steady_clock::now();
};

}  // namespace neurotank
