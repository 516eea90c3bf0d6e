#include "tank/pelletgrid.h"

#include <algorithm>
#include <bit>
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
    // A cell with pellets gets room for them, a quarter as many again and
    // two more (an empty one none): pellets eaten move, and most cells keep
    // a count near the one they started with.
    for (std::size_t i = 0; i < pellets.size(); ++i)
        if (const std::int32_t cell = cellat(pellets[i].x, pellets[i].y); cell != none)
            ++cells_[static_cast<std::size_t>(cell)].count;
    std::uint32_t at = 0;
    for (span& c : cells_) {
        c.begin = at;
        c.room = c.count == 0 ? 0 : (c.count + 2 + c.count / 4 + lanes - 1) / lanes * lanes;
        c.count = 0;
        at += c.room / lanes;
    }
    blocks_.assign(at, {});
    unused_ = 0;
    for (std::size_t i = 0; i < pellets.size(); ++i) put(static_cast<std::uint32_t>(i), pellets[i].x, pellets[i].y);
}

void pelletgrid::put(std::uint32_t i, float x, float y)
{
    const std::int32_t cell = cellat(x, y);
    cellof_[i] = cell;
    if (cell == none) return;
    span& c = cells_[static_cast<std::size_t>(cell)];
    if (c.count == c.room) {
        const auto begin = static_cast<std::uint32_t>(blocks_.size());
        const std::uint32_t room = std::max(lanes, 2 * c.room);
        blocks_.resize(blocks_.size() + room / lanes);
        std::copy_n(blocks_.begin() + c.begin, c.room / lanes, blocks_.begin() + begin);
        unused_ += c.room / lanes;
        c.begin = begin;
        c.room = room;
    }
    blocks_[c.begin + c.count / lanes].set(c.count % lanes, {x, y, i});
    ++c.count;
}

void pelletgrid::moved(const std::vector<food>& pellets, std::uint32_t i)
{
    if (const std::int32_t cell = cellof_[i]; cell != none) {
        // The cell's last pellet takes the place of this one.
        span& c = cells_[static_cast<std::size_t>(cell)];
        block* b = blocks_.data() + c.begin;
        const std::uint32_t last = --c.count;
        std::uint32_t k = 0;
        while (k < last && b[k / lanes].i[k % lanes] != i) ++k;
        b[k / lanes].set(k % lanes, b[last / lanes].get(last % lanes));
    }
    // Laid out afresh once more than half of the blocks are room given up.
    if (unused_ > blocks_.size() / 2) return rebuild(pellets, width_, height_);
    put(i, pellets[i].x, pellets[i].y);
}

void pelletgrid::near(double cx, double cy, double reach, std::vector<food::nearby>& out) const
{
    const std::size_t start = out.size();
    // In floats, against a reach one larger: with coordinates below 1e6 the
    // float differences are within a tenth of the true ones, so no pellet
    // within `reach` is missed; the few more are harmless.
    const float fx = static_cast<float>(cx), fy = static_cast<float>(cy);
    const auto reach2 = static_cast<float>((reach + 1.0) * (reach + 1.0));
    const std::int32_t left = column(cx - reach), right = column(cx + reach);
    const std::int32_t top = row(cy - reach), bottom = row(cy + reach);
    for (std::int32_t r = top; r <= bottom; ++r)
        for (std::int32_t c = left; c <= right; ++c) {
            const span& cell = cells_[static_cast<std::size_t>(r * columns_ + c)];
            const block* b = blocks_.data() + cell.begin;
            for (std::uint32_t k = 0; k < cell.count; k += lanes, ++b) {
                // A cell's last block may hold fewer than four.
                const std::uint32_t valid = cell.count - k < lanes ? (1u << (cell.count - k)) - 1 : 15u;
                std::uint32_t in = food::roundmask(b->x, b->y, fx, fy, reach2) & valid;
                for (; in; in &= in - 1) out.push_back(b->get(static_cast<std::uint32_t>(std::countr_zero(in))));
            }
        }
    // A cell's pellets are in no particular order, and the smell is a sum
    // whose bits depend on the order of its terms: registry order it is.
    // Fewer than two need no order (and an empty vector has no element to
    // step past).
    if (out.size() - start < 2) return;
    const auto begin = out.begin() + static_cast<std::ptrdiff_t>(start);
    if (out.end() - begin <= 24) {
        for (auto i = begin + 1; i < out.end(); ++i)
            for (auto j = i; j > begin && (j - 1)->i > j->i; --j) std::swap(*(j - 1), *j);
    } else {
        std::sort(begin, out.end(), [](const food::nearby& a, const food::nearby& b) { return a.i < b.i; });
    }
}

}  // namespace neurotank
