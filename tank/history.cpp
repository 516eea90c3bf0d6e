/*
 * Averages generations into points over spans that double as the run grows. add() sums into
 * pending_, and a full span becomes one point.
 */
#include "tank/history.h"

#include <algorithm>
#include <cmath>

namespace neurotank {

void generationhistory::add(std::int32_t generation, std::int64_t length, std::size_t founders)
{
    if (pending_.count == 0) pending_.first = generation;
    // A length of 0 counts as 1, whose logarithm is 0.
    pending_.logsum += std::log10(static_cast<double>(std::max<std::int64_t>(length, 1)));
    pending_.founders += static_cast<double>(founders);
    if (++pending_.count < span_) return;
    const double n = static_cast<double>(pending_.count);
    points_.push_back({pending_.first, pending_.logsum / n, pending_.founders / n});
    pending_ = {};
    // pending_ is empty here, so no span is part filled when it doubles: 256 points of 1 become
    // 128 of 2.
    if (points_.size() < capacity) return;
    for (std::size_t i = 0; i < capacity / 2; ++i)
        points_[i] = {points_[2 * i].first, (points_[2 * i].loglength + points_[2 * i + 1].loglength) / 2,
                      (points_[2 * i].founders + points_[2 * i + 1].founders) / 2};
    points_.resize(capacity / 2);
    span_ *= 2;
}

}  // namespace neurotank
