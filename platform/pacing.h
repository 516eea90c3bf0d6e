#pragma once
// The present schedule: 60 frames a second in whole milliseconds (16 or 17
// each, so 60 frames take exactly 1000 ms). A late frame is not caught up:
// the schedule starts again from the moment it was shown.

#include <cstdint>

namespace neurotank {

class pacer {
public:
    explicit pacer(std::uint64_t startms) : start_(startms) {}

    // When the next frame may be shown, given the time now; advances the
    // schedule. The caller waits until the returned time (it is `now` itself
    // when the frame is late).
    std::uint64_t next(std::uint64_t now)
    {
        ++frames_;
        const std::uint64_t due = start_ + frames_ * 1000 / 60;
        if (now > due) {
            start_ = now;
            frames_ = 0;
            return now;
        }
        return due;
    }

private:
    std::uint64_t start_;
    std::uint64_t frames_ = 0;
};

}  // namespace neurotank
