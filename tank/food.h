#pragma once
// Food pellets: they lie still until eaten, then jump to a new place.

#include "platform/platform.h"

namespace neurotank {

struct world;

struct food {
    float x = 0.0f;
    float y = 0.0f;

    // A pellet at (x, y), at the end of `allfood`. The reference lasts until
    // the next pellet is made (all are made at start-up).
    static food& Create(world& w, float x, float y);
    // Draws every pellet while drawing is on; nothing else.
    static void update(world& w, platform& p);
    void draw(platform& p) const;
    // Sum over all pellets: 1 within 15, falling linearly to 0 at 50.
    static float getfoodsmell(const world& w, float x, float y);
    // The nearest pellet (the earliest of equals) if closer than 25, or null.
    static food* getclosefood(world& w, float x, float y);

    // What a fish senses in one walk over the pellets: the smells at its two
    // whisker tips and the pellet it can eat from its centre. The very
    // results of getfoodsmell and getclosefood.
    struct senses {
        float left;
        float right;
        food* close;
    };
    static senses sense(world& w, float lx, float ly, float rx, float ry, float cx, float cy);
};

}  // namespace neurotank
