#pragma once
// What a watched platform adds to the frames: a title, and drawing that is
// not part of the tank's picture. The desktop window and the web page are
// screens; the headless runner and the tests need none.

#include "platform/canvas.h"

#include <functional>
#include <string>

namespace neurotank {

class screen {
public:
    virtual ~screen() = default;

    virtual void settitle(const std::string& title) = 0;

    // Drawing on top of what the frames draw, at every present: it is not
    // part of the tank's picture, which the screen keeps apart, so it can
    // change while the tank's picture stays as it was.
    using overlay = std::function<void(canvas&)>;
    virtual void setoverlay(overlay draw) = 0;
    // Shows the tank's last picture with `draw` on top at once, outside the
    // frame schedule (for frames that are not being shown; present() does
    // the same with the overlay, on schedule).
    virtual void refresh(const overlay& draw) = 0;
};

}  // namespace neurotank
