#include "tank/food.h"

#include "app/world.h"

#include <cmath>

namespace neurotank {

food& food::Create(world& w, float x, float y)
{
    return w.allfood.emplace_back(food{x, y});
}

void food::update(world& w, platform& p)
{
    if (!w.drawing) return;
    for (const food& f : w.allfood) f.draw(p);
}

void food::draw(platform& p) const
{
    p.setcolour(0, 255, 0);
    p.fillellipse(x - 5.0f, y - 5.0f, 10.0f, 10.0f);
}

// Distances are taken in double from the float coordinates. The squared
// distance decides first where that settles the outcome: the square root is
// monotonic and correctly rounded, so d2 >= 2500 means d >= 50 and d2 <= 225
// means d <= 15, exactly as the root itself would say.
float food::getfoodsmell(const world& w, float x, float y)
{
    float s = 0.0f;
    const double qx = x, qy = y;
    for (const food& f : w.allfood) {
        const double dx = qx - double{f.x};
        const double dy = qy - double{f.y};
        const double d2 = dx * dx + dy * dy;
        if (!(d2 < 2500.0)) continue;
        if (d2 <= 225.0) {
            s = static_cast<float>(double{s} + 1.0);
            continue;
        }
        const double d = std::sqrt(d2);
        if (d <= 15.0) s = static_cast<float>(double{s} + 1.0);
        else if (d < 50.0) s = static_cast<float>(double{s} + (50.0 - d) / 50.0);
    }
    return s;
}

// A pellet 25 or more away can be the candidate for a while but never the
// answer, and never keeps a nearer one out; so only pellets with d2 < 625
// need their root.
food* food::getclosefood(world& w, float x, float y)
{
    double best = 10000.0;
    food* candidate = nullptr;
    const double qx = x, qy = y;
    for (food& f : w.allfood) {
        const double dx = qx - double{f.x};
        const double dy = qy - double{f.y};
        const double d2 = dx * dx + dy * dy;
        if (!(d2 < 625.0)) continue;
        const double d = std::sqrt(d2);
        if (d < best) {
            best = d;
            candidate = &f;
        }
    }
    return best < 25.0 ? candidate : nullptr;
}

}  // namespace neurotank
