#pragma once
// Start-up and the frame: one frame is one simulation step. The program and
// the headless runner call the very same functions.

#include "base/console.h"
#include "platform/platform.h"
#include "tank/world.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace neurotank {

// The tank's first inhabitants: its pellets, then its fish with fresh
// brains (21 of each at the default settings).
void populate(world& w);
// Its two halves: the pellets, and one first fish holding `brain` (its
// brain drawn first, then its place).
void placepellets(world& w);
std::shared_ptr<Fish> placefish(world& w, neuralnet brain);

// One setting of a loaded tank changed to `value` (as --set gives it) and
// recorded in w.changes; or why not (a setting that cannot change, a value
// out of range). More pellets are placed as start-up places them, drawn
// from the tank's random source; fewer leave the last ones out.
status changesetting(world& w, std::string_view name, std::string_view value);

// The status text: the generation and the step, white, at the top left.
void drawstatus(const world& w, canvas& c);

// One frame, in its twelve steps. What it has to say waits in w.events.
void frame(world& w, platform& p);
// Hands what the frames have said (w.events) to `out`, in order.
inline void drain(world& w, console& out)
{
    if (!w.events.empty()) w.events.drain(out);
}

// How many frames may run before a counter could pass its last value
// (lastgeneration, laststep, lastid, lasteaten): at least one while none
// is at its end, 0 once one is. Checked again after so many frames, since
// the fish in the tank set how fast ids and pellets eaten are used up.
std::int64_t framesleft(const world& w);
// Whether a counter has reached its end: no frame may run then.
bool atlimit(const world& w);
// The most fish a tank of these settings can hold: its first generation,
// or the survivors and a child of each.
std::int64_t mostfish(const tanksettings& s);

// Frames until the generation counter reaches `generations`, `maxframes`
// frames have run, a line could not be written to `out`, the platform asks
// to close or a counter is at its end, whichever comes first, each frame's
// events drained into `out`; gives the number of frames run.
std::int64_t runfor(world& w, platform& p, console& out, std::int64_t generations, std::int64_t maxframes);

// The loop of runfor for a program that runs each frame its own way (the
// film draws some frames and not others): `oneframe()` runs one frame and
// drains its events; `goon()`, asked every 256 frames at most, may end the
// run early.
template <class Goon, class Oneframe>
std::int64_t runframes(world& w, const console& out, std::int64_t generations, std::int64_t maxframes, Goon goon,
                       Oneframe oneframe)
{
    const std::int64_t upto = std::min<std::int64_t>(generations, lastgeneration);
    std::int64_t frames = 0;
    for (std::int64_t left = 0;
         w.generation < upto && frames < maxframes && !out.failed() && goon() && (left = framesleft(w)) > 0;) {
        // Frames in a row that cannot pass a counter's end.
        const std::int64_t run = std::min({maxframes - frames, left, std::int64_t{256}});
        for (std::int64_t k = 0; k < run && w.generation < upto && !out.failed(); ++k, ++frames) oneframe();
    }
    return frames;
}

// The speed of a run of `steps` frames that took `seconds`, and where it
// ended: "steps=N seconds=T steps_per_second=R generations=G neurons=K
// threads=T" (the threads that shared its steps: 1 where none was shared).
std::string benchline(std::int64_t steps, double seconds, const world& w);

// Frames until the close request, which is looked at before every frame: a
// frame that has begun always completes.
void run(world& w, platform& p, console& out);

// A click at `at`: the last fish in `allfish` within `selectradius`, or none.
void selectfish(world& w, point at);

// The generation's end: the threshold once ten or fewer are alive, and the
// turnover once none is.
void survivorthreshold(world& w);
void turnover(world& w, console& out);

// The data file's columns, and a finished generation's row (written by the
// turnover to the console's data): docs/datafile.md says what each holds.
inline constexpr std::string_view datacolumns =
    "generation,length,survivorstep,fish,good,eaten,besteater,survivorlife,meanweight,meanthreshold,founders,"
    "mrca_generation,depth,mean_life,median_life,eaten_per_fish,eaten_per_1000_life";
// How many of the columns files of older runs have, newest first: before
// the per-fish measures, and before the lineage's. A continued run keeps
// its file's.
inline constexpr std::size_t datacolumnforms[] = {17, 13, 10};

}  // namespace neurotank
