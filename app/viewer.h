#pragma once
// The watched programs' loop around the frame, in the window and on the web
// page: speed steps, progress in the title, the evolution chart and saving.
// None of it changes what the simulation does or prints: the same seed gives
// the same lines whatever the user presses.

#include "app/chart.h"
#include "tank/brainview.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "tank/world.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace neurotank {

class viewer {
public:
    // What key s does; false if it could not save.
    using saver = std::function<bool()>;
    // What key v does: starts or stops a recording; the message to show
    // (empty: none).
    using recorder = std::function<std::string()>;
    // `frames` and `window` are the same platform in its two roles; what
    // the frames say is drained into `out` after each of them, shown or not.
    viewer(world& w, platform& frames, screen& window, console& out, saver save, recorder record = {});

    // One turn: a shown frame (after the frames the speed step skips), or
    // a single frame with drawing off; then the keys and the clock when due.
    void turn();
    // Turns until the window is closed. False if a save failed and none
    // succeeded after it.
    bool run();

    // A line for the user at the foot of the window, until the next
    // successful save (empty: none).
    void say(std::string message);
    // Asked about once a second: a line to say then, if any (empty: none).
    using notice = std::function<std::string()>;
    void setnotice(notice n) { notice_ = std::move(n); }
    // Saves made with key s that succeeded.
    std::int64_t saves() const { return saves_; }

    // Steps per shown frame: 1, 2, 4 ... 1024.
    static constexpr int fastest = 1024;
    int speed() const { return speed_; }

private:
    void step(platform& p);
    void handlekeys();
    void everysecond();
    void drawoverlay(canvas& c) const;

    world& w_;
    platform& frames_;
    screen& window_;
    console& out_;
    saver save_;
    recorder record_;
    notice notice_;
    bool chart_on_ = false;
    bool brain_on_ = false;
    bool help_on_ = false;
    bool saved_ = true;
    std::int64_t saves_ = 0;
    std::string message_;
    int speed_ = 1;
    std::int64_t count_ = 0;  // frames run, for the speed in the title
    std::int64_t countthen_ = 0;
    std::chrono::steady_clock::time_point then_ = std::chrono::steady_clock::now();
};

}  // namespace neurotank
