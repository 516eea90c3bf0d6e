#pragma once
// The evolution chart: how long every finished generation lasted (log
// scale), the latest on the right, and the founders' lines left, drawn over
// the tank with the canvas's own calls from the world's history. Longer
// generations mean fish that find food better.

#include "platform/canvas.h"
#include "tank/history.h"

namespace neurotank {

void drawchart(canvas& c, const generationhistory& h);

}  // namespace neurotank
