#include "tank/pelletgrid.h"

#include <algorithm>
#include <cmath>

namespace neurotank {

namespace {

// A coordinate's place along an axis of `count` cells. Non-decreasing in
// `v`, as a product by a positive constant rounds, and so is the floor and
// the hold to the grid: a pellet between two coordinates lies in a cell
// between theirs.
std::int32_t place(double v, std::int32_t count)
{
    const double t = std::floor(v * (1.0 / pelletgrid::cellsize));
    if (!(t > 0.0)) return 0;
    if (t >= count - 1) return count - 1;
    return static_cast<std::int32_t>(t);
}

}  // namespace

std::int32_t pelletgrid::column(double x) const
{
    return place(x, columns_);
}

std::int32_t pelletgrid::row(double y) const
{
    return place(y, rows_);
}

std::int32_t pelletgrid::cellat(float x, float y) const
{
    if (!std::isfinite(x) || !std::isfinite(y)) return none;
    return row(y) * columns_ + column(x);
}

void pelletgrid::rebuild(const std::vector<food>& pellets, int width, int height)
{
    width_ = width;
    height_ = height;
    columns_ = static_cast<std::int32_t>(std::ceil(std::max(width, 1) / cellsize));
    rows_ = static_cast<std::int32_t>(std::ceil(std::max(height, 1) / cellsize));
    cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), {});
    cellof_.assign(pellets.size(), none);
    data_ = pellets.data();
    for (std::size_t i = 0; i < pellets.size(); ++i) put(static_cast<std::uint32_t>(i), pellets[i].x, pellets[i].y);
}

void pelletgrid::put(std::uint32_t i, float x, float y)
{
    const std::int32_t cell = cellat(x, y);
    cellof_[i] = cell;
    if (cell != none) cells_[static_cast<std::size_t>(cell)].push_back({x, y, i});
}

void pelletgrid::moved(const std::vector<food>& pellets, std::uint32_t i)
{
    if (const std::int32_t cell = cellof_[i]; cell != none) {
        std::vector<entry>& list = cells_[static_cast<std::size_t>(cell)];
        const auto at = std::find_if(list.begin(), list.end(), [i](const entry& e) { return e.i == i; });
        *at = list.back();
        list.pop_back();
    }
    put(i, pellets[i].x, pellets[i].y);
}

void pelletgrid::near(double cx, double cy, double reach, std::vector<std::uint32_t>& out) const
{
    const std::size_t start = out.size();
    const double reach2 = reach * reach;
    const std::int32_t left = column(cx - reach), right = column(cx + reach);
    const std::int32_t top = row(cy - reach), bottom = row(cy + reach);
    for (std::int32_t r = top; r <= bottom; ++r)
        for (std::int32_t c = left; c <= right; ++c)
            for (const entry& e : cells_[static_cast<std::size_t>(r * columns_ + c)]) {
                // Only the few within reach are kept and put in order: a
                // window of cells holds about three times as many.
                const double dx = cx - double{e.x}, dy = cy - double{e.y};
                if (dx * dx + dy * dy < reach2) out.push_back(e.i);
            }
    // A cell's pellets are in no particular order, and the smell is a sum
    // whose bits depend on the order of its terms: registry order it is.
    // Fewer than two need no order (and an empty vector has no element to
    // step past).
    if (out.size() - start < 2) return;
    const auto begin = out.begin() + static_cast<std::ptrdiff_t>(start);
    if (out.end() - begin <= 24) {
        for (auto i = begin + 1; i < out.end(); ++i)
            for (auto j = i; j > begin && *(j - 1) > *j; --j) std::swap(*(j - 1), *j);
    } else {
        std::sort(begin, out.end());
    }
}

}  // namespace neurotank
