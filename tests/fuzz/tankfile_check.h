#pragma once
// What must hold for any text given to the tank loader: it is refused with
// a line number, or it loads a tank whose save loads back to the same save
// (the loader takes other spellings of a number than the writer's own), and
// the tank runs. Shared by the fuzzer and the unit test that replays every
// input the fuzzer has kept.

#include "platform/null_platform.h"
#include "tank/frame.h"
#include "tank/tankfile.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace neurotank::fuzzing {

// Gives an empty string when all holds, else what did not.
inline std::string checktankinput(std::string_view input)
{
    world w(1);
    tankerror error;
    if (!readtank(input, w, error)) {
        if (error.line == 0 || error.what.empty()) return "refused without a line or a reason";
        if (!w.allfish.empty() || !w.allfood.empty() || !w.brains.allneurons.empty()) return "refused half loaded";
        return {};
    }
    std::string again, why;
    if (!writetank(w, again, why)) return "loaded but cannot be saved: " + why;
    world back(2);
    if (!readtank(again, back, error)) return "saved a tank that does not load: line " + std::to_string(error.line);
    std::string twice;
    if (!writetank(back, twice, why) || twice != again) return "a saved tank loads back differently";
    nullplatform p;
    w.drawing = 0;
    runfor(w, p, static_cast<std::int64_t>(w.generation) + 2, 200);
    if (!writetank(w, again, why)) return "ran but cannot be saved: " + why;
    return {};
}

}  // namespace neurotank::fuzzing
