#include "app/chart.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace neurotank {

void evolutionchart::add(std::int32_t generation, std::int64_t length, std::size_t founders)
{
    if (pending_ == 0) pendingfirst_ = generation;
    pendingsum_ += std::log10(static_cast<double>(std::max<std::int64_t>(length, 1)));
    pendingfounders_ += static_cast<double>(founders);
    if (++pending_ < span_) return;
    points_.push_back(
        {pendingfirst_, pendingsum_ / static_cast<double>(pending_), pendingfounders_ / static_cast<double>(pending_)});
    pending_ = 0;
    pendingsum_ = 0;
    pendingfounders_ = 0;
    if (points_.size() < capacity) return;
    for (std::size_t i = 0; i < capacity / 2; ++i)
        points_[i] = {points_[2 * i].first, (points_[2 * i].loglength + points_[2 * i + 1].loglength) / 2,
                      (points_[2 * i].founders + points_[2 * i + 1].founders) / 2};
    points_.resize(capacity / 2);
    span_ *= 2;
}

namespace {

// Where the chart sits: over the lower part of the tank, clear of the
// status text.
constexpr float left = 60, top = 360, width = 700, height = 200;

std::string lengthlabel(double log10length)
{
    const double v = std::pow(10.0, log10length);
    if (v >= 1e6) return std::to_string(static_cast<long long>(v / 1e6 + 0.5)) + "M";
    if (v >= 1e4) return std::to_string(static_cast<long long>(v / 1e3 + 0.5)) + "k";
    return std::to_string(static_cast<long long>(v + 0.5));
}

}  // namespace

void evolutionchart::draw(canvas& c) const
{
    c.setblend();
    c.setalpha(0.75f);
    c.setcolour(0, 0, 0);
    c.fillrect(left - 50, top - 24, width + 70, height + 48);
    c.setalpha(1.0f);
    c.setcolour(255, 255, 255);
    c.text(left - 44, top - 18, "Generation length (steps, log scale)");

    c.setcolour(90, 90, 90);
    c.line(left, top, left, top + height);
    c.line(left, top + height, left + width, top + height);
    if (points_.empty()) {
        c.setcolour(255, 255, 255);
        c.text(left + 10, top + height / 2, "No generation has ended yet");
        return;
    }

    // The vertical range: whole decades around what is kept.
    double lo = points_.front().loglength, hi = lo;
    for (const point& p : points_) lo = std::min(lo, p.loglength), hi = std::max(hi, p.loglength);
    lo = std::floor(lo);
    hi = std::max(std::ceil(hi), lo + 1);
    const auto y = [&](double v) { return static_cast<float>(top + height - (v - lo) / (hi - lo) * height); };
    for (double d = lo; d <= hi; d += 1) {
        c.setcolour(60, 60, 60);
        c.line(left, y(d), left + width, y(d));
        c.setcolour(200, 200, 200);
        c.text(left - 44, y(d) - 4, lengthlabel(d));
    }

    // The latest point on the right edge, one step of the axis per point.
    const float step = width / static_cast<float>(capacity - 1);
    const float x0 = left + width - step * static_cast<float>(points_.size() - 1);
    c.setcolour(120, 200, 255);
    for (std::size_t i = 1; i < points_.size(); ++i)
        c.line(x0 + step * static_cast<float>(i - 1), y(points_[i - 1].loglength), x0 + step * static_cast<float>(i),
               y(points_[i].loglength));
    const point& last = points_.back();
    c.fillrect(x0 + step * static_cast<float>(points_.size() - 1) - 2, y(last.loglength) - 2, 5, 5);

    drawfounders(c, x0, step);
    drawlabels(c, x0);
}

void evolutionchart::drawfounders(canvas& c, float x0, float step) const
{
    // Founders beside it, from 0 at the bottom to the most kept at the top:
    // when one line has swept the tank, the orange line lies on the axis.
    double most = 1;
    for (const point& p : points_) most = std::max(most, p.founders);
    const auto yf = [&](double v) { return static_cast<float>(top + height - v / most * height); };
    c.setcolour(255, 160, 40);
    for (std::size_t i = 1; i < points_.size(); ++i)
        c.line(x0 + step * static_cast<float>(i - 1), yf(points_[i - 1].founders), x0 + step * static_cast<float>(i),
               yf(points_[i].founders));
    const std::string label = "founders (0 to " + std::to_string(static_cast<long long>(most + 0.5)) + ")";
    c.text(left + width - 8.0f * static_cast<float>(label.size()), top - 18, label);
}

void evolutionchart::drawlabels(canvas& c, float x0) const
{
    // The first generation's label under its point, unless it would run
    // into the latest one's on the right (the first few generations).
    c.setcolour(200, 200, 200);
    const std::string first = "gen " + std::to_string(points_.front().first);
    const std::string latest = "gen " + std::to_string(points_.back().first + span_ - 1);
    const float latestx = left + width - 8.0f * static_cast<float>(latest.size());
    if (x0 + 8.0f * static_cast<float>(first.size() + 1) <= latestx) c.text(x0, top + height + 6, first);
    c.text(latestx, top + height + 6, latest);
}

}  // namespace neurotank
