// The report's statistics against SciPy 1.10.1 (Debian 12's python3-scipy):
// every pinned value below was printed by scipy.stats.mannwhitneyu(x, y,
// alternative="two-sided", method="auto"), scipy.stats.kruskal(*groups) or
// scipy.special.gammaincc(a, x) for the same inputs; the Wilcoxon rows by
// scipy.stats.wilcoxon(d) with its defaults.

#include "study/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace neurotank {
namespace {

TEST(Statistics, MannWhitneyAsScipyGivesIt)
{
    struct row {
        const char* name;
        std::vector<double> x, y;
        double u, p;
        bool exact;
    };
    std::vector<double> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(i * 0.7 + 0.35);
    for (const row& r : std::vector<row>{
             {"exact, no ties", {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, 0.0, 0.007936507936507936, true},
             {"exact, interleaved", {3.1, 0.5, 2.2}, {1.0, 4.0, 5.5, 6.1}, 2.0, 0.22857142857142856, true},
             {"ties: the normal approximation", {1, 2, 2, 3}, {2, 3, 4, 5, 5}, 2.5, 0.07854585095119067, false},
             {"all equal", {5, 5, 5}, {5, 5}, 3.0, 1.0, false},
             {"one a side", {1}, {2}, 0.0, 1.0, true},
             {"nine and twelve: the normal approximation",
              {51, 48, 60, 55, 47, 62, 58, 49, 53},
              {45, 44, 52, 41, 50, 46, 43, 40, 42, 39, 54, 38},
              96.0,
              0.003185187856377393,
              false},
             {"eight and twenty: exact",
              {10.5, 3.2, 7.7, 1.1, 9.9, 4.4, 6.6, 2.2},
              twenty,
              65.0,
              0.4688039818474602,
              true},
         }) {
        const mannwhitney m = mannwhitneyu(r.x, r.y);
        EXPECT_EQ(m.u, r.u) << r.name;
        EXPECT_NEAR(m.p, r.p, 1e-12 * std::max(1.0, r.p)) << r.name;
        EXPECT_EQ(m.exact, r.exact) << r.name;
        // A12 is U over the pairs, and the other way round its complement.
        EXPECT_DOUBLE_EQ(a12(r.x, r.y), r.u / static_cast<double>(r.x.size() * r.y.size())) << r.name;
        EXPECT_DOUBLE_EQ(a12(r.x, r.y) + a12(r.y, r.x), 1.0) << r.name;
        // The test is symmetric in its p-value.
        EXPECT_NEAR(mannwhitneyu(r.y, r.x).p, r.p, 1e-12) << r.name;
    }
}

TEST(Statistics, KruskalWallisAsScipyGivesIt)
{
    struct row {
        std::vector<std::vector<double>> groups;
        double h, p;
    };
    for (const row& r : std::vector<row>{
             {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 7.200000000000003, 0.02732372244729252},
             {{{1, 1, 2}, {2, 3, 3}, {5, 5, 6, 7}}, 7.900621118012417, 0.01924872298277071},
             {{{2.5, 3.5}, {1.5, 4.5, 0.5}, {6.0}}, 2.3809523809523796, 0.3040764312848335},
         }) {
        const kruskal k = kruskalwallis(r.groups);
        EXPECT_NEAR(k.h, r.h, 1e-12);
        EXPECT_NEAR(k.p, r.p, 1e-12);
    }
    // Every value alike: no test (SciPy refuses it).
    const std::vector<std::vector<double>> alike = {{1, 1}, {1, 1}, {1}};
    EXPECT_TRUE(std::isnan(kruskalwallis(alike).p));
    for (const auto& [a, x, q] : std::vector<std::tuple<double, double, double>>{{0.5, 0.3, 0.4385780260809997},
                                                                                 {1, 2.5, 0.0820849986238988},
                                                                                 {3.5, 10, 0.005569683072945574},
                                                                                 {10, 3, 0.9988975118698845},
                                                                                 {0.5, 40, 3.744097384202887e-19}})
        EXPECT_NEAR(gammaq(a, x), q, 1e-13 * q) << a << " " << x;
}

// Holm's step-down, worked by hand: sorted 0.01, 0.03, 0.04, 0.5 times 4,
// 3, 2, 1 give 0.04, 0.09, 0.08, 0.5; each at least its predecessor's, so
// 0.08 becomes 0.09; none above 1.
TEST(Statistics, HolmStepsDownAndStaysInOrder)
{
    const std::vector<double> p = {0.01, 0.04, 0.03, 0.5};
    const std::vector<double> want = {0.04, 0.09, 0.09, 0.5};
    const auto got = holm(p);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-15) << i;
    const std::vector<double> high = {0.6, 0.4};
    EXPECT_EQ(holm(high), (std::vector<double>{0.8, 0.8}));
    EXPECT_TRUE(holm(std::vector<double>{}).empty());
}

TEST(Statistics, TheBootstrapIntervalIsReproducibleAndHoldsTheDifference)
{
    const std::vector<double> x = {51, 48, 60, 55, 47, 62, 58, 49, 53}, y = {45, 44, 52, 41, 50, 46, 43, 40, 42};
    const interval a = bootstrapmedians(x, y, 10000, 1), b = bootstrapmedians(x, y, 10000, 1);
    EXPECT_EQ(a.low, b.low);
    EXPECT_EQ(a.high, b.high);
    // The observed difference (53 - 44 = 9) lies inside; the interval is
    // narrower than the widest difference possible.
    EXPECT_LT(a.low, 9);
    EXPECT_GT(a.high, 9);
    EXPECT_GT(a.low, 47 - 52);
    EXPECT_LT(a.high, 62 - 40);
    // One value a side: nothing varies.
    const interval one = bootstrapmedians(std::vector<double>{3}, std::vector<double>{1}, 100, 7);
    EXPECT_EQ(one.low, 2);
    EXPECT_EQ(one.high, 2);
    EXPECT_EQ(quantileof({1, 2, 3, 4}, 0.5), 2.5);
}

TEST(Statistics, WilcoxonSignedRankAsScipyGivesIt)
{
    struct row {
        const char* name;
        std::vector<double> d;
        double t, p;
        bool exact;
    };
    std::vector<double> sixty;
    for (int i = 0; i < 60; ++i) sixty.push_back(static_cast<double>((i * 37) % 61 - 25) / 10);
    for (const row& r : std::vector<row>{
             // SciPy's own example: Darwin's corn, as Wilcoxon gave it.
             {"exact", {6, 8, 14, 16, 23, 24, 28, 29, 41, -48, 49, 56, 60, -67, 75}, 24.0, 0.041259765625, true},
             {"ties, still exact", {0.1, -0.2, 0.2, 0.3, 0.4, -0.1, 0.5}, 5.0, 0.15625, true},
             {"zeros: dropped, the normal approximation",
              {0, 0.1, -0.2, 0.3, 0.4, 0.5, -0.6, 0, 0.7},
              8.0,
              0.3104944343172349,
              false},
             {"every value alike and above", {0.5, 0.5, 0.5, 0.5, 0.5}, 0.0, 0.0625, true},
             {"sixty: the normal approximation", sixty, 612.0, 0.0393246482200441, false},
             {"one", {0.25}, 0.0, 1.0, true},
         }) {
        const wilcoxon w = wilcoxonsignedrank(r.d);
        EXPECT_EQ(w.t, r.t) << r.name;
        EXPECT_NEAR(w.p, r.p, 1e-12) << r.name;
        EXPECT_EQ(w.exact, r.exact) << r.name;
        // Turned round, the same test.
        std::vector<double> negated;
        for (const double v : r.d) negated.push_back(-v);
        EXPECT_NEAR(wilcoxonsignedrank(negated).p, r.p, 1e-12) << r.name;
    }
    // Nothing to test: SciPy refuses every zero, and gives NaN for none.
    EXPECT_TRUE(std::isnan(wilcoxonsignedrank(std::vector<double>{0, 0}).p));
    EXPECT_TRUE(std::isnan(wilcoxonsignedrank(std::vector<double>{}).p));
}

// scipy.stats.bootstrap((x,), np.median, method="percentile",
// n_resamples=10000) gave 0.675 or 0.7 to 0.95 on random states 0, 1 and 2:
// the same resampling from another random source lands there too.
TEST(Statistics, TheBootstrapIntervalOfAMedianIsScipysPercentileInterval)
{
    const std::vector<double> x = {0.5, 0.8, 0.9, 1.0, 0.95, 0.7, 0.6, 1.0, 0.85, 0.75};
    const interval a = bootstrapmedian(x, 10000, 1);
    EXPECT_GE(a.low, 0.65);
    EXPECT_LE(a.low, 0.725);
    EXPECT_EQ(a.high, 0.95);
    const interval b = bootstrapmedian(x, 10000, 1);
    EXPECT_EQ(a.low, b.low);
    const interval one = bootstrapmedian(std::vector<double>{3}, 100, 7);
    EXPECT_EQ(one.low, 3);
    EXPECT_EQ(one.high, 3);
}

}  // namespace
}  // namespace neurotank
