#pragma once
// The evolution chart: how long every finished generation lasted (log
// scale), the latest on the right, drawn over the tank with the canvas's own
// calls. Longer generations mean fish that find food better.
//
// Its memory is bounded over any number of generations: once `capacity`
// points are kept, neighbours merge pairwise and each point from then on
// stands for twice as many generations (their mean length in log space).

#include "platform/canvas.h"

#include <cstdint>
#include <vector>

namespace neurotank {

class evolutionchart {
public:
    static constexpr std::size_t capacity = 256;

    // Generation `generation` has ended after `length` steps, leaving the
    // descendants of `founders` first fish.
    void add(std::int32_t generation, std::int64_t length, std::size_t founders = 0);
    void draw(canvas& c) const;

    struct point {
        std::int32_t first;   // the first generation it stands for
        double loglength;     // mean of log10(length) over its generations
        double founders = 0;  // mean founders over its generations
    };
    const std::vector<point>& points() const { return points_; }
    // Generations per point.
    std::int64_t span() const { return span_; }

private:
    // Beside the lengths, from the first point's place `x0`, `step` apart:
    // the founders' line, and the first and latest generations' labels.
    void drawfounders(canvas& c, float x0, float step) const;
    void drawlabels(canvas& c, float x0) const;
    std::vector<point> points_;
    std::int64_t span_ = 1;
    // The point being filled: its generations so far and their sum.
    std::int64_t pending_ = 0;
    double pendingsum_ = 0, pendingfounders_ = 0;
    std::int32_t pendingfirst_ = 0;
};

}  // namespace neurotank
