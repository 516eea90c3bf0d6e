// neurotank: fish with small brains learn to find food over the generations.

#include "tank/frame.h"
#include "platform/sdl/sdl_platform.h"

#include <chrono>
#include <cstdio>

int main()
{
    using namespace neurotank;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    world w(static_cast<std::uint32_t>(now.count()));

    std::string error;
    const auto p = sdlplatform::open(tankwidth, tankheight, "neurotank", error);
    if (!p) {
        std::fprintf(stderr, "neurotank: cannot open the display: %s\n", error.c_str());
        return 1;
    }
    populate(w);
    run(w, *p);
    return 0;
}
