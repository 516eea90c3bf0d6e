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
    // A cell is 82 wide and high: a window of 162 around a fish then covers
    // at most three cells along each axis.
    static constexpr double cellsize = 82.0;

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
    void near(double cx, double cy, double reach, std::vector<std::uint32_t>& out) const;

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
    // look reads each cell in one piece; and each pellet's cell.
    struct entry {
        float x, y;
        std::uint32_t i;
    };
    std::vector<std::vector<entry>> cells_;
    std::vector<std::int32_t> cellof_;

public:
    // Room for the answers of near(), kept to be used again.
    std::vector<std::uint32_t> found;
};

}  // namespace neurotank
