#pragma once
// Tests of significance and effect sizes for comparing sets of outcomes
// (a sweep's seeds), computed as SciPy 1.10 computes them, so that a report
// can be checked against it: the Mann-Whitney U test, the Kruskal-Wallis H
// test, Holm's step-down adjustment, the Vargha-Delaney A12 and a
// percentile bootstrap interval of the difference of medians.

#include <cstdint>
#include <span>
#include <vector>

namespace neurotank {

// The p-quantile of the values, interpolated linearly between the two
// nearest in order (NumPy's default); the median at 0.5.
double quantileof(std::vector<double> values, double p);
// The same of values already sorted (at least one).
double sortedquantile(const std::vector<double>& sorted, double p);

// scipy.stats.mannwhitneyu(x, y, alternative="two-sided", method="auto"):
// U is the statistic of x (pairs in which x's value is larger, ties
// counting half). Exact when one side has 8 values or fewer and no value
// is tied; else the normal approximation with the tie and continuity
// corrections.
struct mannwhitney {
    double u = 0;
    double p = 1;
    bool exact = false;
};
mannwhitney mannwhitneyu(std::span<const double> x, std::span<const double> y);

// The chance that a value of x is larger than one of y, ties counting
// half: U / (|x| |y|).
double a12(std::span<const double> x, std::span<const double> y);

// scipy.stats.kruskal: H with the tie correction, p from the chi-squared
// distribution with one degree of freedom fewer than groups. NaN for both
// when every value is the same.
struct kruskal {
    double h = 0;
    double p = 1;
};
kruskal kruskalwallis(std::span<const std::vector<double>> groups);

// Holm's step-down adjustment of a family of p-values (as
// statsmodels' multipletests(method="holm")): in the order given.
std::vector<double> holm(std::span<const double> p);

// The 95 % percentile bootstrap interval of median(x) - median(y):
// `resamples` times, each side resampled with replacement on its own from
// a Mersenne Twister seeded with `seed`; the 2.5 and 97.5 percentiles of
// the differences, interpolated as quantileof does.
struct interval {
    double low = 0, high = 0;
};
interval bootstrapmedians(std::span<const double> x, std::span<const double> y, int resamples, std::uint32_t seed);

// scipy.stats.wilcoxon(d) (zero_method="wilcox", correction=False,
// two-sided, method="auto"): the zeros dropped, the statistic the smaller
// of the rank sums above and below zero. Exact when d has 50 values or
// fewer and no zero (the rank sum taken whole, as SciPy does when ties
// leave it a half), else the normal approximation with the tie
// correction. NaN for both when every value is zero or there are none.
struct wilcoxon {
    double t = 0;
    double p = 1;
    bool exact = false;
};
wilcoxon wilcoxonsignedrank(std::span<const double> d);

// The 95 % percentile bootstrap interval of median(x), resampled as
// bootstrapmedians resamples one side.
interval bootstrapmedian(std::span<const double> x, int resamples, std::uint32_t seed);

// The regularized upper incomplete gamma function Q(a, x), for the
// chi-squared tail: P(chi2_k > x) = Q(k / 2, x / 2).
double gammaq(double a, double x);

}  // namespace neurotank
