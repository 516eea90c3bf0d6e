#include "tank/food.h"

#include "base/lanes.h"
#include "tank/world.h"

#include <algorithm>
#include <bit>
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

double squareddistance(double qx, double qy, float x, float y)
{
    const double dx = qx - double{x};
    const double dy = qy - double{y};
    return dx * dx + dy * dy;
}

double squareddistance(double qx, double qy, const food& f)
{
    return squareddistance(qx, qy, f.x, f.y);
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
    if (d <= 15.0)
        s = static_cast<float>(double{s} + 1.0);
    else if (d < 50.0)
        s = static_cast<float>(double{s} + (50.0 - d) / 50.0);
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

std::uint64_t food::boxmaskplain(const food* pellets, std::size_t n, float cx, float cy)
{
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool in = std::fabs(pellets[i].x - cx) < 81.0f && std::fabs(pellets[i].y - cy) < 81.0f;
        mask |= static_cast<std::uint64_t>(in) << i;
    }
    return mask;
}

std::uint64_t food::boxmask(const food* pellets, std::size_t n, float cx, float cy)
{
#if NEUROTANK_LANES
    // Four pellets to a compare, and their four answers as four bits: a
    // branch for each pellet would cost more than all the arithmetic. The
    // lanes subtract and compare as the plain loop does.
    static_assert(sizeof(food) == 2 * sizeof(float));
    using namespace lanes;
    const f4 vx = splat(cx), vy = splat(cy), limit = splat(81.0f);
    std::uint64_t mask = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const float* xy = reinterpret_cast<const float*>(pellets + i);
        const f4 a = load(xy), b = load(xy + 4);
        const int in = bits(less(abs(evens(a, b) - vx), limit) & less(abs(odds(a, b) - vy), limit));
        mask |= static_cast<std::uint64_t>(in) << i;
    }
    if (i < n) mask |= boxmaskplain(pellets + i, n - i, cx, cy) << i;
    return mask;
#else
    return boxmaskplain(pellets, n, cx, cy);
#endif
}

void food::moveto(world& w, food& f, float x, float y)
{
    f.x = x;
    f.y = y;
    const tanksettings& s = w.settings;
    if (w.pelletcells.current(w.allfood, s.width, s.height))
        w.pelletcells.moved(w.allfood, static_cast<std::uint32_t>(&f - w.allfood.data()));
}

// A pellet 81 or more from the centre along either axis is 50 or more from
// both whisker tips and too far to eat, while float rounding near the
// centre is far below a pixel (coordinates below 1e6). A few pellets are
// looked at all at once, more through the grid of cells that holds them.
bool food::near(const std::vector<place>& places, float cx, float cy)
{
    if (!std::isfinite(cx) || !std::isfinite(cy)) return false;
    if (!(std::fabs(cx) < 1e6f && std::fabs(cy) < 1e6f)) return !places.empty();
    for (const place& p : places)
        if (std::fabs(p.x - cx) < 81.0f && std::fabs(p.y - cy) < 81.0f) return true;
    return false;
}

void food::eatenplaces::clear(int width, int height)
{
    places.clear();
    links.clear();
    anywhere = false;
    const int c = static_cast<int>(std::ceil((static_cast<float>(width) + 2.0f * border) / cell));
    const int r = static_cast<int>(std::ceil((static_cast<float>(height) + 2.0f * border) / cell));
    if (c != columns || r != rows || ++step == 0) {
        columns = c, rows = r, step = 1;
        right = static_cast<float>(columns) * cell - border;
        bottom = static_cast<float>(rows) * cell - border;
        marks.assign(static_cast<std::size_t>(c) * static_cast<std::size_t>(r), 0);
        heads.resize(marks.size());
    }
}

// A place marks the cells that reach within 82 of it along both axes: a
// float difference below 81 is a true one below 81.1 for coordinates
// inside the map.
void food::eatenplaces::add(place p)
{
    const auto at = static_cast<std::uint32_t>(places.size());
    places.push_back(p);
    constexpr float reach = 82.0f;
    if (!inside(p.x - reach, p.y - reach) || !inside(p.x + reach, p.y + reach)) {
        anywhere = true;
        return;
    }
    for (int r = band(p.y - reach); r <= band(p.y + reach); ++r)
        for (int c = band(p.x - reach); c <= band(p.x + reach); ++c) {
            const std::size_t k =
                static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c);
            links.push_back({at, marks[k] == step ? heads[k] : none});
            heads[k] = static_cast<std::uint32_t>(links.size() - 1);
            marks[k] = step;
        }
}

std::uint32_t food::eatenplaces::cellof(float cx, float cy) const
{
    if (!inside(cx, cy)) return none;
    return static_cast<std::uint32_t>(static_cast<std::size_t>(band(cy)) * static_cast<std::size_t>(columns) +
                                      static_cast<std::size_t>(band(cx)));
}

bool food::eatenplaces::near(float cx, float cy) const
{
    if (places.empty()) return false;
    const std::uint32_t k = cellof(cx, cy);
    if (anywhere || k == none) return food::near(places, cx, cy);
    // Only the places that marked this cell can lie within 81 of a point in it.
    return any(k, [&](place p) { return std::fabs(p.x - cx) < 81.0f && std::fabs(p.y - cy) < 81.0f; });
}

void food::ready(world& w)
{
    const tanksettings& s = w.settings;
    if (w.allfood.size() > 64 && !w.pelletcells.current(w.allfood, s.width, s.height))
        w.pelletcells.rebuild(w.allfood, s.width, s.height);
}

void food::prefetch(const world& w, float cx, float cy, int stage)
{
    const tanksettings& s = w.settings;
    if (w.allfood.size() > 64 && std::fabs(cx) < 1e6f && std::fabs(cy) < 1e6f &&
        w.pelletcells.current(w.allfood, s.width, s.height))
        w.pelletcells.prefetch(cx, cy, 81.0, stage);
}

const std::vector<food::nearby>& food::findnearby(world& w, float cx, float cy, std::vector<nearby>& found)
{
    pelletgrid& grid = w.pelletcells;
    found.clear();
    const std::size_t count = w.allfood.size();
    if (count <= 64) {
        // With coordinates below 1e6 a float difference of 81 or more means
        // a true one above 80.9.
        for (std::uint64_t mask = boxmask(w.allfood.data(), count, cx, cy); mask; mask &= mask - 1) {
            const auto i = static_cast<std::uint32_t>(std::countr_zero(mask));
            found.push_back({w.allfood[i].x, w.allfood[i].y, i});
        }
        return found;
    }
    const tanksettings& s = w.settings;
    if (!grid.current(w.allfood, s.width, s.height)) grid.rebuild(w.allfood, s.width, s.height);
    grid.near(cx, cy, 81.0, found);
    return found;
}

food::senses food::sensenearby(world& w, const std::vector<nearby>& near, whiskertips t, float cx, float cy)
{
    senses out{0.0f, 0.0f, nullptr};
    double best = 10000.0;
    for (const nearby& f : near) {
        addsmell(out.left, squareddistance(t.lx, t.ly, f.x, f.y));
        addsmell(out.right, squareddistance(t.rx, t.ry, f.x, f.y));
        closer(best, out.close, squareddistance(cx, cy, f.x, f.y), w.allfood[f.i]);
    }
    if (!(best < 25.0)) out.close = nullptr;
    return out;
}

}  // namespace neurotank
