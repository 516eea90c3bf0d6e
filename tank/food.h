#pragma once
// Food pellets: they lie still until eaten, then jump to a new place.

#include "base/lanes.h"
#include "platform/canvas.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace neurotank {

struct world;

struct food {
    float x = 0.0f;
    float y = 0.0f;

    // A pellet at (x, y), at the end of `allfood`. The reference lasts until
    // the next pellet is made (all are made at start-up).
    static food& Create(world& w, float x, float y);
    // Draws every pellet while drawing is on; nothing else.
    static void update(world& w, canvas& p);
    void draw(canvas& p) const;
    // Sum over all pellets: 1 within 15, falling linearly to 0 at 50.
    static float getfoodsmell(const world& w, float x, float y);
    // The nearest pellet (the earliest of equals) if closer than 25, or null.
    static food* getclosefood(world& w, float x, float y);

    // Pellet `f` moves to (x, y), after it was eaten.
    static void moveto(world& w, food& f, float x, float y);

    // A pellet found near a fish: its place in `allfood` and where it lies,
    // so that what a fish senses is worked out without reading `allfood`.
    struct nearby {
        float x, y;
        std::uint32_t i;
    };

    // What a fish senses: the smells at its two whisker tips and the pellet
    // it can eat from its centre; the very results of getfoodsmell and
    // getclosefood. Whisker tips lie 30 from the centre, so only pellets
    // within 81 of the centre can matter, and `tips()` (giving lx, ly, rx,
    // ry) is asked for only when there is one.
    struct senses {
        float left;
        float right;
        food* close;
    };
    struct whiskertips {
        float lx, ly, rx, ry;
    };
    // `found` is where the pellets near the centre are gathered: the grid's
    // own list, or, while threads share the senses, each thread's. The
    // grid must be current then (ready), so that nothing rebuilds it.
    template <class Tips>
    static senses sense(world& w, float cx, float cy, Tips&& tips, std::vector<nearby>& found);
    static void ready(world& w);
    // Asks the processor for what sensing at (cx, cy) will read, where the
    // pellets are many (a hint: it changes nothing), in two stages (see
    // pelletgrid::prefetch).
    static void prefetch(const world& w, float cx, float cy, int stage);
    // Whether a pellet at one of `places` could change what a fish centred
    // at (cx, cy) senses: one less than 81 from it along both axes, or any
    // at all for a centre as far out as 1e6 (all pellets count there).
    struct place {
        float x, y;
    };
    static bool near(const std::vector<place>& places, float cx, float cy);
    // Whether a pellet at p can count in what a fish whose whiskers end at
    // t and whose centre is (cx, cy) senses: less than 50 from a tip, or 25
    // from the centre. Asked in float with half a pixel to spare, which
    // float rounding cannot use up at any coordinates (an overflow is a
    // distance far beyond); a place that is not finite counts for nothing.
    static bool counts(place p, const whiskertips& t, float cx, float cy)
    {
        const auto within = [&](float ax, float ay, float r2) {
            const float dx = p.x - ax, dy = p.y - ay;
            return dx * dx + dy * dy < r2;
        };
        return within(t.lx, t.ly, 50.5f * 50.5f) || within(t.rx, t.ry, 50.5f * 50.5f) || within(cx, cy, 25.5f * 25.5f);
    }
    // The places of the pellets eaten so far in a step, and a coarse map of
    // the tank whose cells list the places near them: most fish learn in
    // one look that nothing was eaten near them, the rest ask the place or
    // two of their cell. `near` answers as food::near over `places`.
    class eatenplaces {
    public:
        // No cell (outside the map), and the end of a cell's list.
        static constexpr std::uint32_t none = 0xffffffffu;
        std::vector<place> places;
        // Empty, for a step in a tank of this size.
        void clear(int width, int height);
        void add(place p);
        bool near(float cx, float cy) const;
        // The cell that holds (cx, cy), or none outside the map.
        std::uint32_t cellof(float cx, float cy) const;
        // Bit b of the result, for each bit b of `among`, says whether a
        // place added so far may lie near a point in cell cells[b] (a cell,
        // not none): the cell is marked, or a place marked the whole tank.
        // Where it is not set, `near` is false.
        std::uint64_t marked(const std::uint32_t* cells, std::uint64_t among) const
        {
            if (places.empty()) return 0;
            if (anywhere) return among;
            std::uint64_t in = 0;
            for (unsigned b = 0; b < 64; ++b) in |= static_cast<std::uint64_t>(marks[cells[b]] == step) << b;
            return in & among;
        }
        // Whether one of the places near a point in cell k passes
        // `counts`: those that marked the cell, or every place where the map
        // cannot say (k is none). Every place less than 81 from the point
        // along both axes is asked.
        template <class Counts>
        bool any(std::uint32_t k, Counts&& counts) const;

    private:
        // Cells of 128 over the tank and 256 beyond each edge; a place
        // outside that, or one not finite, marks the whole tank (`anywhere`).
        static constexpr float cell = 128.0f, border = 256.0f;
        // A cell is marked when its mark holds `step`; its places are then
        // a list through `links`, from `heads`.
        std::vector<std::uint32_t> marks;
        std::vector<std::uint32_t> heads;
        struct link {
            std::uint32_t place, next;
        };
        std::vector<link> links;
        std::uint32_t step = 0;
        int columns = 0, rows = 0;
        bool anywhere = false;
        // The column (or row) of the map that holds coordinate v, inside it:
        // a place marks cells, and a fish finds its own, by this one rule.
        static int band(float v) { return static_cast<int>((v + border) / cell); }
        // The map's right and bottom edges, in the tank's coordinates.
        float right = -border, bottom = -border;
        bool inside(float px, float py) const { return px >= -border && py >= -border && px < right && py < bottom; }
    };

    // The cheap first look for pellets near (cx, cy): bit i is set when
    // pellets[i] (i < n <= 64) lies less than 81 from it along both axes,
    // by float differences. Four pellets at a time where the processor has
    // four-lane compares; boxmaskplain is the same one pellet at a time.
    static std::uint64_t boxmask(const food* pellets, std::size_t n, float cx, float cy);
    static std::uint64_t boxmaskplain(const food* pellets, std::size_t n, float cx, float cy);
    // The grid's look at a block of four pellets (x values, then y values):
    // bit l is set when (xs[l] - cx)^2 + (ys[l] - cy)^2 < reach2, in float,
    // four at a time where the processor can; roundmaskplain one at a time,
    // the same operations in the same order.
    static unsigned roundmask(const float* xs, const float* ys, float cx, float cy, float reach2);
    static unsigned roundmaskplain(const float* xs, const float* ys, float cx, float cy, float reach2);

private:
    // The pellets that may be within 81 of (cx, cy), in registry order,
    // into the grid's `found`; for a centre whose coordinates are finite
    // and below 1e6.
    static const std::vector<nearby>& findnearby(world& w, float cx, float cy, std::vector<nearby>& found);
    static senses sensenearby(world& w, const std::vector<nearby>& near, whiskertips t, float cx, float cy);
};

template <class Counts>
bool food::eatenplaces::any(std::uint32_t k, Counts&& counts) const
{
    if (anywhere || k == none) {
        for (const place& p : places)
            if (counts(p)) return true;
        return false;
    }
    if (marks[k] != step) return false;
    for (std::uint32_t l = heads[k]; l != none; l = links[l].next)
        if (counts(places[links[l].place])) return true;
    return false;
}

template <class Tips>
food::senses food::sense(world& w, float cx, float cy, Tips&& tips, std::vector<nearby>& found)
{
    // A centre that is not finite has whisker tips that are not either: no
    // distance from them is below anything, and nothing is sensed.
    if (!std::isfinite(cx) || !std::isfinite(cy)) return {0.0f, 0.0f, nullptr};
    // Only a fish loaded so far away, before its first wrap: its whiskers
    // may reach further than 81 in floats that coarse.
    if (!(std::fabs(cx) < 1e6f && std::fabs(cy) < 1e6f)) {
        const whiskertips t = tips();
        return {getfoodsmell(w, t.lx, t.ly), getfoodsmell(w, t.rx, t.ry), getclosefood(w, cx, cy)};
    }
    const std::vector<nearby>& near = findnearby(w, cx, cy, found);
    if (near.empty()) return {0.0f, 0.0f, nullptr};
    return sensenearby(w, near, tips(), cx, cy);
}

inline unsigned food::roundmaskplain(const float* xs, const float* ys, float cx, float cy, float reach2)
{
    unsigned in = 0;
    for (unsigned l = 0; l < 4; ++l) {
        const float dx = xs[l] - cx, dy = ys[l] - cy;
        in |= static_cast<unsigned>(dx * dx + dy * dy < reach2) << l;
    }
    return in;
}

inline unsigned food::roundmask(const float* xs, const float* ys, float cx, float cy, float reach2)
{
#if NEUROTANK_LANES
    using namespace lanes;
    const f4 dx = load(xs) - splat(cx), dy = load(ys) - splat(cy);
    return static_cast<unsigned>(bits(less(dx * dx + dy * dy, splat(reach2))));
#else
    return roundmaskplain(xs, ys, cx, cy, reach2);
#endif
}

}  // namespace neurotank
