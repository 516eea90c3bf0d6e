/*
 * Produces mt19937's 32-bit words and maps them to floats within a range. Words given to queue()
 * come out first, and the generator stands still until they are used up. outputfor() works
 * backwards from a wanted value to a word that between() turns into it, so its result can be
 * queued to steer a draw.
 */
#include "base/random.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace neurotank {

namespace {

// mt19937's parameters.
constexpr std::size_t shift = 397;
constexpr std::uint32_t matrix = 0x9908b0dfu;
constexpr std::uint32_t upper = 0x80000000u, lower = 0x7fffffffu;

}  // namespace

randomsource::randomsource(std::uint32_t seed)
{
    gen_.words[0] = seed;
    for (std::uint32_t i = 1; i < statewords; ++i) {
        const std::uint32_t prev = gen_.words[i - 1];
        gen_.words[i] = 1812433253u * (prev ^ (prev >> 30)) + i;
    }
    // Marks the block as used up, so the first next() twists before it reads a word.
    gen_.used = statewords;
}

std::uint32_t randomsource::clockseed()
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

void randomsource::twist()
{
    auto& x = gen_.words;
    for (std::size_t k = 0; k < statewords; ++k) {
        const std::uint32_t y = (x[k] & upper) | (x[(k + 1) % statewords] & lower);
        // Works in place: once k + 397 wraps, the word read is one already renewed in this pass,
        // so the order of k matters.
        x[k] = x[(k + shift) % statewords] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
    }
    gen_.used = 0;
}

std::uint32_t randomsource::next()
{
    if (queuepos_ < queued_.size()) {
        std::uint32_t u = queued_[queuepos_++];
        if (queuepos_ == queued_.size()) {
            queued_.clear();
            queuepos_ = 0;
        }
        return u;
    }
    if (gen_.used >= statewords) twist();
    std::uint32_t z = gen_.words[gen_.used++];
    z ^= z >> 11;
    z ^= (z << 7) & 0x9d2c5680u;
    z ^= (z << 15) & 0xefc60000u;
    z ^= z >> 18;
    return z;
}

float randomsource::between(double a, double b)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    const double f = static_cast<double>(next() >> 8) * 0x1p-24;
    float r = static_cast<float>(lo + f * (hi - lo));
    // Rounding to float can reach the upper end: between(1, 2) with the largest fraction gives 2 -
    // 2^-24, which rounds to 2 and is stepped down to 2 - 2^-23.
    if (r == static_cast<float>(hi)) r = std::nextafter(static_cast<float>(hi), static_cast<float>(lo));
    return r;
}

void randomsource::queue(std::span<const std::uint32_t> outputs)
{
    queued_.insert(queued_.end(), outputs.begin(), outputs.end());
}

std::uint32_t randomsource::outputfor(double a, double b, double want)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // The smallest fraction at or above `want`, so a truncating caller lands
    // on `want` itself rather than just below it.
    const double bits = std::ceil(std::clamp((want - lo) / (hi - lo), 0.0, 1.0) * 0x1p24);
    // The cap keeps `want` at the upper end within 24 bits; the shift undoes next() >> 8. For 5 in
    // 0 to 10: 0.5 * 2^24 = 8388608, giving 0x80000000.
    return static_cast<std::uint32_t>(std::min(bits, 0x1p24 - 1.0)) << 8;
}

randomsource::state randomsource::getstate() const
{
    return gen_;
}

void randomsource::setstate(const state& st)
{
    // Queued words are not part of the state, so leftovers are dropped lest they precede the
    // restored sequence.
    gen_ = st;
    queued_.clear();
    queuepos_ = 0;
}

}  // namespace neurotank
