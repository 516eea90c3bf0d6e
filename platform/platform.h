#pragma once
// The thin layer between the simulation and the machine, in its three roles:
// drawing, input and the console. A caller takes the role it uses; the frame
// takes all three. The program passes the SDL window, tests a software
// surface, the headless runner the null platform.

#include "platform/canvas.h"
#include "base/console.h"
#include "platform/input.h"

namespace neurotank {

class platform : public canvas, public input, public console {};

}  // namespace neurotank
