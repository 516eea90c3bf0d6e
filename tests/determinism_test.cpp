// Runs replay bit for bit from a seed.

#include "tank/frame.h"
#include "plain_reference.h"
#include "recording_platform.h"

#include <gtest/gtest.h>

#include <limits>

namespace neurotank {
namespace {

std::vector<std::string> simulate(std::uint32_t seed, int generations, std::int64_t maxframes)
{
    world w(seed);
    testing::recordingplatform p;
    p.record = false;
    w.drawing = 0;
    populate(w);
    runfor(w, p, generations, maxframes);
    return p.lines;
}

// Seed 1, the first three generations. Any change to a rounding, a draw or
// an order shows here.
TEST(Determinism, SeedOnePinned)
{
    const std::vector<std::string> want = {
        "0  length: 3102", "bad 1001",  "good 1002", "good 1003", "bad 349",   "good 1701", "good 1702", "good 1703",
        "good 1004",       "good 1005", "bad 311",   "good 3101", "bad 897",   "bad 333",   "good 1006", "good 1007",
        "bad 95",          "bad 81",    "bad 20",    "bad 37",    "good 2401", "bad 856",   "1  length: 3102",
        "good 2401",       "bad 1001",  "bad 1002",  "bad 1003",  "bad 1004",  "good 1701", "bad 1005",  "bad 1006",
        "bad 1007",        "bad 1008",  "bad 1009",  "bad 1010",  "good 1011", "good 1012", "good 1013", "good 1014",
        "bad 199",         "good 1015", "good 1702", "good 1016", "good 3101", "good 1017", "2  length: 3802",
        "good 2401",       "good 1701", "bad 1001",  "bad 1002",  "good 1702", "bad 1003",  "bad 1004",  "good 1703",
        "bad 1005",        "good 1704", "good 1705", "good 3801", "bad 1006",  "bad 1007",  "good 1706", "good 1707",
        "bad 286",         "bad 730",   "bad 229",   "good 1708", "good 1008", "bad 371",
    };
    EXPECT_EQ(simulate(1, 3, std::numeric_limits<std::int64_t>::max()), want);
}

// The same rules written the plain way give the same lines, seed after seed.
TEST(Determinism, MatchesThePlainRules)
{
    for (std::uint32_t seed : {2u, 42u, 1000u, 4294967295u}) {
        const auto plain = plainreference::run(seed, 15, 100000);
        EXPECT_EQ(simulate(seed, 30, plain.frames), plain.lines) << "seed " << seed;
    }
}

}  // namespace
}  // namespace neurotank
