#pragma once
// Where the pellets are: a uniform grid of square cells over the tank, each
// cell the list of pellets that lie in it, so that a fish looks only at the
// pellets of the few cells around it, however many pellets the tank holds.

#include "tank/food.h"

#include <cstdint>
#include <vector>

namespace neurotank {

class pelletgrid {
public:
    // A cell is 164 wide and high: a window of 162 around a fish then
    // covers at most two cells along each axis. (Cells of 82, three along
    // each axis, cost big tanks a tenth more: the cells looked at, not the
    // pellets, make the cost.)
    static constexpr double cellsize = 164.0;

    // Whether the grid is of these pellets in a width x height tank; if
    // not, rebuild() makes it so.
    bool current(const std::vector<food>& pellets, int width, int height) const
    {
        return pellets.data() == data_ && pellets.size() == cellof_.size() && width == width_ && height == height_;
    }
    void rebuild(const std::vector<food>& pellets, int width, int height);
    // Not current any more, whatever the pellets (they were replaced).
    void forget() { data_ = nullptr; }
    // Pellet `i` has moved to where it now is.
    void moved(const std::vector<food>& pellets, std::uint32_t i);

    // Appends to `out`, in registry order, every pellet that lies less
    // than `reach` from (cx, cy), and perhaps others. Needs |cx|, |cy|
    // below 1e6, where cx - reach and cx + reach are exact.
    void near(double cx, double cy, double reach, std::vector<food::nearby>& out) const;
    // Asks the processor for what near() would read, a few fish ahead: a
    // fish's cells lie anywhere in a big tank's grid. In two steps, a few
    // fish apart: the cells' lists (`stage` 0), then the pellets in them.
    void prefetch(double cx, double cy, double reach, int stage) const
    {
        const std::int32_t left = column(cx - reach), right = column(cx + reach);
        for (std::int32_t r = row(cy - reach); r <= row(cy + reach); ++r)
            for (std::int32_t c = left; c <= right; ++c) {
                const span& cell = cells_[static_cast<std::size_t>(r * columns_ + c)];
                if (stage == 0) {
                    __builtin_prefetch(&cell);
                } else if (cell.count > 0) {
                    // A block of 48 bytes may lie across two cache lines.
                    const char* first = reinterpret_cast<const char*>(blocks_.data() + cell.begin);
                    __builtin_prefetch(first);
                    __builtin_prefetch(first + sizeof(block) - 1);
                }
            }
    }

private:
    static constexpr std::int32_t none = -1;
    // The cell of a pellet: its column and row held to the grid, so pellets
    // beyond the tank's edges lie in the cells along them; none for a pellet
    // that is not finite, which no distance can bring near anything.
    std::int32_t cellat(float x, float y) const;
    std::int32_t column(double x) const;
    std::int32_t row(double y) const;
    void put(std::uint32_t i, float x, float y);

    const food* data_ = nullptr;
    int width_ = 0, height_ = 0;
    std::int32_t columns_ = 0, rows_ = 0;
    // Each cell's pellets, with their coordinates beside them so that a
    // look reads each cell in one piece, four to a block so that they are
    // compared four at a time; all cells in one array of blocks. A cell is
    // a span of it with room to grow; one that outgrows its room moves to
    // the end with twice as much, and the blocks left behind are `unused`
    // until the grid is laid out afresh.
    static constexpr std::uint32_t lanes = 4;
    struct block {
        float x[lanes], y[lanes];
        std::uint32_t i[lanes];
        food::nearby get(std::uint32_t l) const { return {x[l], y[l], i[l]}; }
        void set(std::uint32_t l, food::nearby e) { x[l] = e.x, y[l] = e.y, i[l] = e.i; }
    };
    struct span {
        std::uint32_t begin, count, room;  // room: a multiple of `lanes`
    };
    std::vector<span> cells_;
    std::vector<block> blocks_;
    std::size_t unused_ = 0;
    // Each pellet's cell.
    std::vector<std::int32_t> cellof_;

public:
    // Room for the answers of near(), kept to be used again.
    std::vector<food::nearby> found;
};

}  // namespace neurotank
