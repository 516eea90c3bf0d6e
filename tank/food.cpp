#include "tank/food.h"

#include "tank/world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace neurotank {

food& food::Create(world& w, float x, float y)
{
    return w.allfood.emplace_back(food{x, y});
}

void food::update(world& w, canvas& p)
{
    if (!w.drawing) return;
    for (const food& f : w.allfood) f.draw(p);
}

void food::draw(canvas& p) const
{
    p.setcolour(0, 255, 0);
    p.fillellipse(x - 5.0f, y - 5.0f, 10.0f, 10.0f);
}

namespace {

double squareddistance(double qx, double qy, const food& f)
{
    const double dx = qx - double{f.x};
    const double dy = qy - double{f.y};
    return dx * dx + dy * dy;
}

// Distances are taken in double from the float coordinates. The squared
// distance decides first where that settles the outcome: the square root is
// monotonic and correctly rounded, so d2 >= 2500 means d >= 50 and d2 <= 225
// means d <= 15, exactly as the root itself would say.
void addsmell(float& s, double d2)
{
    if (!(d2 < 2500.0)) return;
    if (d2 <= 225.0) {
        s = static_cast<float>(double{s} + 1.0);
        return;
    }
    const double d = std::sqrt(d2);
    if (d <= 15.0) s = static_cast<float>(double{s} + 1.0);
    else if (d < 50.0) s = static_cast<float>(double{s} + (50.0 - d) / 50.0);
}

// A pellet 25 or more away can be the candidate for a while but never the
// answer, and never keeps a nearer one out; so only pellets with d2 < 625
// need their root.
void closer(double& best, food*& candidate, double d2, food& f)
{
    if (!(d2 < 625.0)) return;
    const double d = std::sqrt(d2);
    if (d < best) {
        best = d;
        candidate = &f;
    }
}

}  // namespace

float food::getfoodsmell(const world& w, float x, float y)
{
    float s = 0.0f;
    for (const food& f : w.allfood) addsmell(s, squareddistance(x, y, f));
    return s;
}

food* food::getclosefood(world& w, float x, float y)
{
    double best = 10000.0;
    food* candidate = nullptr;
    for (food& f : w.allfood) closer(best, candidate, squareddistance(x, y, f), f);
    return best < 25.0 ? candidate : nullptr;
}

// A pellet 81 or more from the centre is 50 or more from either whisker tip
// and too far to eat. That holds while float rounding near the centre is far
// below a pixel; elsewhere, and for crowded tanks, every pellet is asked.
food::nearby food::findnearby(world& w, float cx, float cy)
{
    nearby near;
    if (!(std::fabs(cx) < 1e6f && std::fabs(cy) < 1e6f)) {
        near.all = true;
        return near;
    }
    // A cheap look along each axis first, 64 pellets at a time and in a
    // loop without branches, which the compiler vectorises: with
    // coordinates below 1e6 a float difference of 81 or more means a true
    // one above 80.9. Few pellets pass it.
    food* pellets = w.allfood.data();
    const std::size_t count = w.allfood.size();
    for (std::size_t base = 0; base < count; base += 64) {
        const std::size_t n = std::min<std::size_t>(64, count - base);
        std::int32_t inbox[64];
        for (std::size_t i = 0; i < n; ++i) {
            const food& f = pellets[base + i];
            inbox[i] = static_cast<std::int32_t>(std::fabs(f.x - cx) < 81.0f) &
                       static_cast<std::int32_t>(std::fabs(f.y - cy) < 81.0f);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!inbox[i]) continue;
            food& f = pellets[base + i];
            if (!(squareddistance(cx, cy, f) < 81.0 * 81.0)) continue;
            if (near.count == nearby::capacity) {
                near.all = true;
                return near;
            }
            near.pellets[near.count++] = &f;
        }
    }
    return near;
}

food::senses food::sensenearby(world& w, const nearby& near, whiskertips t, float cx, float cy)
{
    if (near.all) return {getfoodsmell(w, t.lx, t.ly), getfoodsmell(w, t.rx, t.ry), getclosefood(w, cx, cy)};
    senses out{0.0f, 0.0f, nullptr};
    double best = 10000.0;
    for (int i = 0; i < near.count; ++i) {
        food& f = *near.pellets[i];
        addsmell(out.left, squareddistance(t.lx, t.ly, f));
        addsmell(out.right, squareddistance(t.rx, t.ry, f));
        closer(best, out.close, squareddistance(cx, cy, f), f);
    }
    if (!(best < 25.0)) out.close = nullptr;
    return out;
}

}  // namespace neurotank
