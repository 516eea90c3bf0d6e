#pragma once
// The one random source of a simulation. Draws follow a fixed recipe so that
// a run replays bit for bit from its seed on any standard library.
//
// The generator is the standard's mt19937, written out here: its outputs are
// fixed by the standard, but std::mt19937 shows its state only as text, and
// each standard library writes a different text (the browser build uses
// another one). A saved tank must continue the same on all of them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace neurotank {

class randomsource {
public:
    explicit randomsource(std::uint32_t seed);

    // The seed of a run that was given none: the clock's milliseconds.
    static std::uint32_t clockseed();

    // Uniform in [min(a, b), max(a, b)): 24 random bits scaled in double,
    // rounded once to float, never reaching the upper bound.
    float between(double a, double b);

    // Hands out these raw generator outputs before the generator's own, so a
    // test can make the simulation draw chosen values.
    void queue(std::span<const std::uint32_t> outputs);

    // The raw output that makes between(a, b) land on `want` (for tests).
    static std::uint32_t outputfor(double a, double b, double want);

    // The generator's whole state as the reference implementation of the
    // Mersenne Twister holds it: the 624 words of the current block and how
    // many of them have been used (0 to 624). Outputs queued by a test are
    // not part of it.
    static constexpr std::size_t statewords = 624;
    struct state {
        std::array<std::uint32_t, statewords> words{};
        std::uint32_t used = statewords;
    };
    state getstate() const;
    // Continues from a state given by getstate(), here or in another run.
    // `used` must be at most 624.
    void setstate(const state& st);

private:
    std::uint32_t next();
    // Makes the next block of 624 words.
    void twist();

    state gen_;
    std::vector<std::uint32_t> queued_;
    std::size_t queuepos_ = 0;
};

}  // namespace neurotank
