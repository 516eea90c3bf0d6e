#pragma once
// The thin layer between the simulation and the machine, in its two roles:
// drawing and input. A caller takes the role it uses; the frame takes both.
// The program passes the SDL window, tests a software surface, the headless
// runner the null platform. What the simulation says leaves it as events
// (tank/events.h), not through the platform.

#include "platform/canvas.h"
#include "platform/input.h"

namespace neurotank {

class platform : public canvas, public input {};

}  // namespace neurotank
