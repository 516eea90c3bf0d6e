// The random recipe and the present schedule.

#include "base/numbers.h"
#include "platform/pacing.h"
#include "platform/platform.h"
#include "base/random.h"

#include <gtest/gtest.h>

#include "sanitized.h"

#include <optional>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace neurotank {
namespace {

// The generator's default seed and another: a source that ignored its seed
// would pass with the first alone. Several blocks of 624 outputs, against
// the standard library's own mt19937.
TEST(Random, FollowsTheRecipeOverTheGeneratorOfItsSeed)
{
    for (std::uint32_t seed : {5489u, 42u}) {
        randomsource r(seed);
        std::mt19937 g(seed);
        for (int i = 0; i < 5000; ++i) {
            const auto u = static_cast<std::uint32_t>(g());
            const double f = static_cast<double>(u >> 8) * 0x1p-24;
            ASSERT_EQ(r.between(0, 800), static_cast<float>(0.0 + f * 800.0)) << "seed " << seed;
        }
    }
}

TEST(Random, DrawsStayInTheHalfOpenRangeWhicheverWayTheBoundsCome)
{
    randomsource r(1);
    for (int i = 0; i < 100000; ++i) {
        const float a = r.between(-1, 1);
        ASSERT_GE(a, -1.0f);
        ASSERT_LT(a, 1.0f);
        const float b = r.between(50, 0);
        ASSERT_GE(b, 0.0f);
        ASSERT_LT(b, 50.0f);
    }
}

// The largest fraction, 1 - 2^-24, scaled between bounds where its product
// rounds up to the upper bound (worked by hand: 1 + (1 - 2^-24) lies halfway
// between 2 - 2^-23 and 2, and rounds to the even 2): the draw stays just
// below it. Between 0 and 800 the product, 799.99995, rounds down to
// 799.99994 by itself and needs nothing.
TEST(Random, ATopFractionThatRoundsToTheBoundStaysBelowIt)
{
    struct row {
        double a, b;
        float want;
    };
    for (const row& r :
         {row{1, 2, std::nextafter(2.0f, 1.0f)}, row{2, 4, std::nextafter(4.0f, 2.0f)},
          row{-2, -1, std::nextafter(-1.0f, -2.0f)}, row{2, 1, std::nextafter(2.0f, 1.0f)}, row{0, 800, 799.99994f}}) {
        randomsource q(1);
        const std::uint32_t top = 0xFFFFFF00u;
        q.queue(std::vector<std::uint32_t>{top});
        EXPECT_EQ(q.between(r.a, r.b), r.want) << r.a << " " << r.b;
    }
}

TEST(Random, QueuedOutputsComeFirstThenTheGeneratorResumes)
{
    randomsource r(7), plain(7);
    r.queue(std::vector<std::uint32_t>{randomsource::outputfor(50, 0, 20.0)});
    EXPECT_EQ(static_cast<int>(r.between(50, 0)), 20);
    EXPECT_EQ(r.between(0, 1), plain.between(0, 1));
}

TEST(Pacing, SixtyFramesTakeExactlyOneSecondInSteps16And17)
{
    pacer p(1000);
    std::uint64_t last = 1000;
    for (int k = 1; k <= 60; ++k) {
        const std::uint64_t due = p.next(last);  // always on time
        const std::uint64_t step = due - last;
        ASSERT_TRUE(step == 16 || step == 17) << "frame " << k << " step " << step;
        last = due;
    }
    EXPECT_EQ(last, 2000u);
    EXPECT_EQ(p.next(last), 2016u);
}

TEST(Pacing, AnEarlyFrameWaitsForItsSlot)
{
    pacer p(0);
    EXPECT_EQ(p.next(3), 16u);   // drawn in 3 ms, shown at 16
    EXPECT_EQ(p.next(16), 33u);  // exactly on the slot boundary is not late
}

TEST(Pacing, ALateFrameRestartsTheScheduleInsteadOfCatchingUp)
{
    pacer p(0);
    EXPECT_EQ(p.next(10), 16u);
    EXPECT_EQ(p.next(100), 100u);  // due at 33: late, shown at once
    EXPECT_EQ(p.next(101), 116u);  // the schedule counts again from 100
    EXPECT_EQ(p.next(116), 133u);
}

TEST(Colour, TruncatesThenClampsAndIsDefinedForEveryFloat)
{
    struct row {
        float v;
        int want;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const row& r : std::vector<row>{{0.0f, 0},
                                         {127.5f, 127},
                                         {254.99f, 254},
                                         {255.0f, 255},
                                         {510.0f, 255},
                                         {-0.5f, 0},
                                         {-300.0f, 0},
                                         {inf, 255},
                                         {-inf, 0},
                                         {std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(colourcomponent(r.v), r.want) << r.v;
}

// The float writer and reader of libraries without float to_chars and
// from_chars give what the standard ones give: every exponent, the
// neighbours of powers of two (where the shortest decimal is hardest to
// find), subnormals, and random bit patterns.
// Decimals compare as the numbers they write, digit for digit: a float or
// a double would take 2.0000001 or 2.00000000000000000001 for 2.
TEST(Numbers, DecimalsCompareExactlyAsWritten)
{
    struct row {
        std::string_view a, b;
        std::optional<int> want;
    };
    for (const row& r : {row{"2.0000001", "2", 1},
                         row{"2.00000000000000000001", "2", 1},
                         row{"2", "2.000", 0},
                         row{"0.20e1", "2", 0},
                         row{"1e-50", "0", 1},
                         row{"-1e-50", "0", -1},
                         row{"-0", "0", 0},
                         row{"0.000001", "1e-6", 0},
                         row{"0.0000009999", "0.000001", -1},
                         row{"-2", "-3", 1},
                         row{"10", "9.99", 1},
                         row{".5", "0.5", 0},
                         row{"007", "7", 0},
                         row{"1e3", "999", 1},
                         row{"inf", "1", std::nullopt},
                         row{"nan", "1", std::nullopt},
                         row{"+1", "1", std::nullopt},
                         row{"1.2.3", "1", std::nullopt},
                         row{"", "1", std::nullopt},
                         row{"1e", "1", std::nullopt},
                         row{"-", "1", std::nullopt}})
        EXPECT_EQ(comparedecimals(r.a, r.b), r.want) << r.a << " vs " << r.b;
}

TEST(Numbers, TheOwnFloatWriterAndReaderAgreeWithTheStandardOnes)
{
    std::vector<std::uint32_t> patterns = {0x00000000u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x00000001u,
                                           0x007fffffu, 0x00800000u, 0x7f7fffffu, 0x3f800000u, 0x4f000000u};
    for (std::uint32_t e = 0; e < 255; ++e)
        for (std::uint32_t m : {0u, 1u, 2u, 0x7ffffeu, 0x7fffffu, 0x400000u}) patterns.push_back(e << 23 | m);
    std::mt19937 g(3);
    // (A quarter of the random ones under the sanitizers: the same code on
    // fewer numbers.)
    for (int i = 0; i < 200000 / testrun::shorter; ++i)
        patterns.push_back(static_cast<std::uint32_t>(g()) & 0xff7fffffu);
    for (std::uint32_t bits : patterns) {
        const float v = std::bit_cast<float>(bits);
        char buf[32];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        const std::string want(buf, res.ptr);
        std::string got;
        portable::appendfloat(got, v);
        ASSERT_EQ(got, want) << std::hex << bits;
        const auto back = portable::parsefloat(got);
        ASSERT_TRUE(back) << got;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(*back), bits) << got;
    }
}

TEST(Numbers, TheOwnFloatReaderTakesAndRefusesWhatTheStandardOneDoes)
{
    for (const char* t : {"0",        "-0",
                          "1",        "1.",
                          ".5",       "-.5",
                          "1e5",      "1E+05",
                          "1e-05",    "007",
                          "1.5e-45",  "1e-46",
                          "3.5e38",   "3.4028235e38",
                          "1e39",     "-1e39",
                          "inf",      "-inf",
                          "INF",      "infinity",
                          "Infinity", "",
                          "-",        ".",
                          "e5",       "1e",
                          "1e+",      "+1",
                          " 1",       "1 ",
                          "1x",       "0x1p3",
                          "nan",      "1..2",
                          "1e5.5",    "--1",
                          "0e999999", "0.000000000000000000000000000000000000000000000000001"}) {
        const std::string_view text(t);
        float want = 0.0f;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), want);
        const bool ok =
            !text.empty() && res.ec == std::errc{} && res.ptr == text.data() + text.size() && !std::isnan(want);
        const auto got = portable::parsefloat(text);
        ASSERT_EQ(got.has_value(), ok) << '"' << t << '"';
        if (ok) EXPECT_EQ(std::bit_cast<std::uint32_t>(*got), std::bit_cast<std::uint32_t>(want)) << t;
    }
}

}  // namespace
}  // namespace neurotank
