// Headings and the whisker directions derived from them must be the
// library's floats.

#include "tank/degrees.h"

#include <gtest/gtest.h>

#include "sanitized.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace neurotank {
namespace {

// Holds sincosdeg and turnedsincos, bit for bit, to std::sin and std::cos computed in double and
// rounded to float once at the end. check compares one heading and its turns by 30 degrees either
// way; the tests feed it special values, multiples of 15 with their neighbours, and seeded random
// headings. A failed ASSERT leaves only check, so the loops go on to the next heading.
float libsin(float deg)
{
    return static_cast<float>(std::sin(static_cast<double>(deg) * (std::numbers::pi / 180.0)));
}
float libcos(float deg)
{
    return static_cast<float>(std::cos(static_cast<double>(deg) * (std::numbers::pi / 180.0)));
}

void check(float deg)
{
    const sincosine h = sincosdeg(deg);
    // Bits are compared because == would take -0 for 0 and would fail on the NaN that an infinite
    // heading gives.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(h.fs), std::bit_cast<std::uint32_t>(libsin(deg))) << deg;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(h.fc), std::bit_cast<std::uint32_t>(libcos(deg))) << deg;
    // The doubles the whiskers are derived from: the library's is within a
    // unit in the last place of the true value.
    const double x = static_cast<double>(deg) * (std::numbers::pi / 180.0);
    // An infinite heading makes both sides NaN, which no tolerance accepts.
    if (std::isfinite(x)) {
        ASSERT_NEAR(h.s, std::sin(x), 6e-16) << deg;
        ASSERT_NEAR(h.c, std::cos(x), 6e-16) << deg;
    }
    for (float turn : {-30.0f, 30.0f}) {
        float s, c;
        turnedsincos(deg, h, turn, s, c);
        // The sum is rounded to float before the reference sees it: at 1e30, adding 30 changes
        // nothing.
        const float turned = deg + turn;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(s), std::bit_cast<std::uint32_t>(libsin(turned))) << deg << " " << turn;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(c), std::bit_cast<std::uint32_t>(libcos(turned))) << deg << " " << turn;
    }
}

TEST(Degrees, SpecialAndExactAngles)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> angles = {0.0f,  -0.0f,  inf,  -inf,   std::numeric_limits<float>::quiet_NaN(),
                                 1e30f, -1e30f, 3e9f, 1e-40f, std::numeric_limits<float>::max()};
    for (int k = -48; k <= 48; ++k) {
        const float a = static_cast<float>(k) * 15.0f;
        // k = 2 gives 30 and the floats just below and above it.
        for (float v : {a, std::nextafter(a, -inf), std::nextafter(a, inf)}) angles.push_back(v);
    }
    for (float a : angles) {
        // Only being NaN is asked here, not which NaN bits come back.
        if (std::isnan(a)) {
            float s, c;
            turnedsincos(a, sincosdeg(a), 30.0f, s, c);
            EXPECT_TRUE(std::isnan(s) && std::isnan(c));
            continue;
        }
        check(a);
    }
}

TEST(Degrees, MillionsOfHeadingsAtEveryScale)
{
    std::mt19937 g(7);
    for (float range : {400.0f, 5000.0f, 1e5f, 1e7f}) {
        std::uniform_real_distribution<float> angle(-range, range);
        for (int i = 0; i < 1'000'000 / testrun::shorter; ++i) check(angle(g));
    }
    // Headings as fish reach them: sums of float turns of up to 4 degrees.
    std::uniform_real_distribution<float> turn(-4.0f, 4.0f);
    float a = 0.0f;
    for (int i = 0; i < 2'000'000 / testrun::shorter; ++i) {
        a = a + turn(g);
        check(a);
    }
}

}  // namespace
}  // namespace neurotank
