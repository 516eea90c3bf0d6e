#pragma once
// The run so far, as the evolution chart shows it: how long every finished
// generation lasted (log scale) and how many founders' lines were left. A
// world keeps it and a tank file carries it, so that a loaded tank's chart
// shows its whole run.
//
// Its memory is bounded over any number of generations: once `capacity`
// points are kept, neighbours merge pairwise and each point from then on
// stands for twice as many generations (their mean length in log space).

#include <cstdint>
#include <vector>

namespace neurotank {

class generationhistory {
public:
    static constexpr std::size_t capacity = 256;

    struct point {
        std::int32_t first;   // the first generation it stands for
        double loglength;     // mean of log10(length) over its generations
        double founders = 0;  // mean founders over its generations
        bool operator==(const point&) const = default;
    };
    // The point being filled: its generations so far and their sums.
    struct pending {
        std::int64_t count = 0;
        double logsum = 0, founders = 0;
        std::int32_t first = 0;
        bool operator==(const pending&) const = default;
    };

    // Generation `generation` has ended after `length` steps, leaving the
    // descendants of `founders` first fish.
    void add(std::int32_t generation, std::int64_t length, std::size_t founders = 0);

    const std::vector<point>& points() const { return points_; }
    // Generations per point: a power of two.
    std::int64_t span() const { return span_; }
    const pending& filling() const { return pending_; }

    // As a tank file held it (checked by its reader: fewer than `capacity`
    // points, a span of a power of two, fewer pending than the span).
    void restore(std::vector<point> points, std::int64_t span, pending p)
    {
        points_ = std::move(points);
        span_ = span;
        pending_ = p;
    }
    bool operator==(const generationhistory&) const = default;

private:
    std::vector<point> points_;
    std::int64_t span_ = 1;
    pending pending_;
};

}  // namespace neurotank
