#pragma once
// What the frame asks of the keyboard, the mouse and the window.

namespace neurotank {

struct point {
    int x = 0;
    int y = 0;
};

// Keys that the window program answers besides Space, which the frame reads.
enum class key { save, faster, slower, chart, count };

class input {
public:
    virtual ~input() = default;
    // Each query first handles the window system's pending events.
    virtual int spacepresses() = 0;  // since the last query; repeats ignored
    virtual int clicks() = 0;        // left button, since the last query
    virtual point pointer() = 0;
    virtual bool closerequested() = 0;
    // Presses of `key` since the last query of it; repeats ignored.
    virtual int presses(key) { return 0; }
};

}  // namespace neurotank
