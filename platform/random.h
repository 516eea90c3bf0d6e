#pragma once
// The one random source of a simulation. Draws follow a fixed recipe so that
// a run replays bit for bit from its seed on any standard library.

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace neurotank {

class randomsource {
public:
    explicit randomsource(std::uint32_t seed) : gen_(seed) {}

    // Uniform in [min(a, b), max(a, b)): 24 random bits scaled in double,
    // rounded once to float, never reaching the upper bound.
    float between(double a, double b);

    // Hands out these raw generator outputs before the generator's own, so a
    // test can make the simulation draw chosen values.
    void queue(std::span<const std::uint32_t> outputs);

    // The raw output that makes between(a, b) land on `want` (for tests).
    static std::uint32_t outputfor(double a, double b, double want);

private:
    std::uint32_t next();

    std::mt19937 gen_;
    std::vector<std::uint32_t> queued_;
    std::size_t queuepos_ = 0;
};

}  // namespace neurotank
