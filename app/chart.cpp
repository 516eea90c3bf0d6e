#include "app/chart.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace neurotank {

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

using point = generationhistory::point;

// Beside the lengths, from the first point's place `x0`, `step` apart: the
// founders' line, and the first and latest generations' labels.
void drawfounders(canvas& c, const std::vector<point>& points_, float x0, float step);
void drawlabels(canvas& c, const std::vector<point>& points_, std::int64_t span_, float x0);

}  // namespace

void drawchart(canvas& c, const generationhistory& h)
{
    const std::vector<point>& points_ = h.points();
    constexpr std::size_t capacity = generationhistory::capacity;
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

    drawfounders(c, points_, x0, step);
    drawlabels(c, points_, h.span(), x0);
}

namespace {

void drawfounders(canvas& c, const std::vector<point>& points_, float x0, float step)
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

void drawlabels(canvas& c, const std::vector<point>& points_, std::int64_t span_, float x0)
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

}  // namespace

}  // namespace neurotank
