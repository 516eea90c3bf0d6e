/*
 * Turns samples of doubles into p-values, effect sizes and intervals, with no state kept between
 * calls. The rank tests all go through rank, which gives mid-ranks and a tie term. They then get p
 * either by counting the arrangements exactly or from a tail function, normalsf or gammaq. The
 * bootstrap functions seed their own generator from the argument, so equal input and seed repeat
 * the same draws, and they read their bounds off with quantileof.
 */
#include "study/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace neurotank {

double quantileof(std::vector<double> values, double p)
{
    // An empty vector must stop here, since size() - 1 in sortedquantile would wrap around to a
    // huge index.
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    return sortedquantile(values, p);
}

double sortedquantile(const std::vector<double>& sorted, double p)
{
    // The fractional place in the sorted values. Of four values at p = 0.25 it is 0.75, so the
    // result lies three quarters of the way from the first to the second.
    const double at = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    // At p = 1 below is already the last index, and the clamp keeps above inside the vector.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    // The two nearest weighted, so that equal neighbours give themselves.
    return sorted[below] + (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

namespace {

// Mid-ranks (1-based) of all values, and the sum of t^3 - t over the
// groups of t tied values.
struct ranking {
    std::vector<double> ranks;
    // Zero exactly when no two values are equal, which mannwhitneyu uses as its test for ties.
    double tieterm = 0;
};
// Sorts indices rather than values, so the ranks come back in input order and callers can tell by
// position whose rank is whose. For {5, 3, 5} the ranks are 2.5, 1, 2.5 and tieterm is 2^3 - 2 =
// 6.
ranking rank(const std::vector<double>& all)
{
    std::vector<std::size_t> order(all.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return all[a] < all[b]; });
    ranking r;
    r.ranks.assign(all.size(), 0);
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && all[order[j + 1]] == all[order[i]]) ++j;
        const double mid = (static_cast<double>(i) + static_cast<double>(j)) / 2.0 + 1.0;
        for (std::size_t k = i; k <= j; ++k) r.ranks[order[k]] = mid;
        const double t = static_cast<double>(j - i + 1);
        r.tieterm += t * t * t - t;
        i = j + 1;
    }
    return r;
}

// The upper tail P(Z > z). Using erfc keeps digits in small tails that 1 minus the lower tail
// would round away.
double normalsf(double z)
{
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

// P(U >= k) for samples of m and n values with no ties: the coefficients
// of the Gaussian binomial [m + n choose m] count the arrangements with each
// U, made as the product over i of (1 - q^(n+i)) / (1 - q^i).
double exactsf(std::size_t m, std::size_t n, double k)
{
    // The distribution is the same with the sizes swapped, and the smaller m makes the fewer
    // rounds below.
    if (m > n) std::swap(m, n);
    const std::size_t top = m * n;
    std::vector<double> c(top + 1, 0.0);
    c[0] = 1;
    std::size_t degree = 0;
    for (std::size_t i = 1; i <= m; ++i) {
        // Times (1 - q^(n+i)).
        const std::size_t up = n + i;
        degree += n;
        // Runs downwards so that c[d - up] still holds the coefficient from before this factor.
        // For m = n = 2 the two rounds end with 1, 1, 2, 1, 1, whose sum 6 is the number of ways
        // to choose 2 of 4.
        for (std::size_t d = std::min(degree + i, top); d >= up; --d) c[d] -= c[d - up];
        // Divided by (1 - q^i): a running sum with stride i.
        for (std::size_t d = i; d <= top; ++d) c[d] += c[d - i];
    }
    double total = 0, tail = 0;
    for (std::size_t d = 0; d <= top; ++d) {
        total += c[d];
        if (static_cast<double>(d) >= k) tail += c[d];
    }
    return tail / total;
}

}  // namespace

mannwhitney mannwhitneyu(std::span<const double> x, std::span<const double> y)
{
    const std::size_t n1 = x.size(), n2 = y.size();
    std::vector<double> all(x.begin(), x.end());
    all.insert(all.end(), y.begin(), y.end());
    const ranking r = rank(all);
    double r1 = 0;
    // The values of x went into the pool first, so the first n1 ranks are theirs.
    for (std::size_t i = 0; i < n1; ++i) r1 += r.ranks[i];
    const double m1 = static_cast<double>(n1), m2 = static_cast<double>(n2);
    mannwhitney out;
    // Takes off the least rank sum x could have. For x = {3, 4} and y = {1, 2} the ranks sum to 7,
    // so U = 7 - 3 = 4, and the exact p is 2 * 1/6.
    out.u = r1 - m1 * (m1 + 1) / 2;
    // The larger of the two sides' U, so that the upper tail is the one to double and swapping x
    // and y leaves p alone.
    const double u = std::max(out.u, m1 * m2 - out.u);
    out.exact = (n1 <= 8 || n2 <= 8) && r.tieterm == 0;
    if (out.exact) {
        out.p = 2 * exactsf(n1, n2, u);
    } else {
        const double n = m1 + m2;
        // Ties shrink the variance. If all values are equal, s is 0, z is minus infinity and the
        // doubled tail of 2 is clamped to 1.
        const double s = std::sqrt(m1 * m2 / 12 * ((n + 1) - r.tieterm / (n * (n - 1))));
        const double z = (u - m1 * m2 / 2 - 0.5) / s;
        out.p = 2 * normalsf(z);
    }
    // Doubling counts the centre twice: for two against two with U = 2 the tail is 4/6, which
    // doubles to more than 1.
    out.p = std::clamp(out.p, 0.0, 1.0);
    return out;
}

double a12(std::span<const double> x, std::span<const double> y)
{
    double wins = 0;
    for (const double a : x)
        for (const double b : y) wins += a > b ? 1.0 : a == b ? 0.5 : 0.0;
    return wins / (static_cast<double>(x.size()) * static_cast<double>(y.size()));
}

double gammaq(double a, double x)
{
    // Written as negated comparisons so that NaN arguments are caught too.
    if (!(x >= 0) || !(a > 0)) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0) return 1;
    // The factor common to both expansions, built from logarithms so that a large a does not
    // overflow the gamma function.
    const double lead = std::exp(-x + a * std::log(x) - std::lgamma(a));
    // The series converges quickly below a + 1 and the continued fraction above it, hence the
    // split.
    if (x < a + 1) {
        // The series of P, then Q = 1 - P.
        double term = 1 / a, sum = term;
        for (int k = 1; k < 100000; ++k) {
            term *= x / (a + k);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-17) break;
        }
        return 1 - sum * lead;
    }
    // The continued fraction of Q (modified Lentz).
    const double tiny = 1e-300;
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        // A zero here would break the division below, so tiny stands in for it.
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        // The bound is finer than the spacing of doubles near 1, so the loop ends when step is
        // exactly 1 or at the cap on i.
        if (std::fabs(step - 1) < 1e-17) break;
    }
    return lead * h;
}

kruskal kruskalwallis(std::span<const std::vector<double>> groups)
{
    std::vector<double> all;
    for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
    const ranking r = rank(all);
    const double n = static_cast<double>(all.size());
    double sum = 0;
    std::size_t at = 0;
    for (const auto& g : groups) {
        double ranks = 0;
        // The pool keeps the groups in order, so at is where this group's ranks begin.
        for (std::size_t i = 0; i < g.size(); ++i) ranks += r.ranks[at + i];
        at += g.size();
        sum += ranks * ranks / static_cast<double>(g.size());
    }
    kruskal out;
    // For {1, 2} and {3, 4} the rank sums are 3 and 7, sum is 4.5 + 24.5 = 29, and h is 0.6 * 29 -
    // 15 = 2.4.
    out.h = 12 / (n * (n + 1)) * sum - 3 * (n + 1);
    const double ties = 1 - r.tieterm / (n * n * n - n);
    out.h /= ties;  // all values alike: 0 / 0, NaN as SciPy's
    out.p = gammaq((static_cast<double>(groups.size()) - 1) / 2, out.h / 2);
    return out;
}

std::vector<double> holm(std::span<const double> p)
{
    const std::size_t m = p.size();
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    std::vector<double> out(m);
    double running = 0;
    for (std::size_t i = 0; i < m; ++i) {
        // The smallest p is multiplied by m, the next by m - 1, and the running maximum keeps a
        // larger p from ending below a smaller one. {0.01, 0.04, 0.03} becomes {0.03, 0.06, 0.06}.
        running = std::max(running, std::min(1.0, static_cast<double>(m - i) * p[order[i]]));
        out[order[i]] = running;
    }
    return out;
}

wilcoxon wilcoxonsignedrank(std::span<const double> d)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (d.empty()) return {nan, nan, false};
    // Judged on d before the zeros are dropped, so a single zero selects the approximation.
    const bool exact = d.size() <= 50 && std::none_of(d.begin(), d.end(), [](double v) { return v == 0; });
    std::vector<double> kept, magnitudes;
    for (const double v : d)
        if (v != 0) kept.push_back(v), magnitudes.push_back(std::fabs(v));
    if (kept.empty()) return {nan, nan, false};
    const ranking r = rank(magnitudes);
    double plus = 0, minus = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) (kept[i] > 0 ? plus : minus) += r.ranks[i];
    wilcoxon out;
    out.t = std::min(plus, minus);
    out.exact = exact;
    const auto n = static_cast<double>(kept.size());
    if (exact) {
        // The distribution of the rank sum above zero: each rank in or out
        // with a half's chance, built up rank by rank.
        std::vector<double> pmf{1.0};
        for (std::size_t k = 1; k <= kept.size(); ++k) {
            std::vector<double> next(k * (k + 1) / 2 + 1, 0.0);
            for (std::size_t i = 0; i < pmf.size(); ++i) next[i] += pmf[i] * 0.5, next[i + k] += pmf[i] * 0.5;
            pmf = std::move(next);
        }
        const auto at = static_cast<std::size_t>(plus);
        // At the centre of the distribution both tails hold at least half, so p is 1 without
        // summing.
        if (at == (pmf.size() - 1) / 2) {
            out.p = 1;
        } else {
            double below = 0, above = 0;
            for (std::size_t i = 0; i <= at; ++i) below += pmf[i];
            for (std::size_t i = at; i < pmf.size(); ++i) above += pmf[i];
            // Both tails include the observed sum itself. Three positive differences give plus = 6
            // and above = 1/8, hence p = 0.25.
            out.p = std::clamp(2 * std::min(below, above), 0.0, 1.0);
        }
        return out;
    }
    const double mean = n * (n + 1) * 0.25;
    const double se = std::sqrt((n * (n + 1) * (2 * n + 1) - 0.5 * r.tieterm) / 24);
    out.p = 2 * normalsf(std::fabs((out.t - mean) / se));
    return out;
}

interval bootstrapmedian(std::span<const double> x, int resamples, std::uint32_t seed)
{
    std::mt19937 g(seed);
    std::vector<double> medians;
    medians.reserve(static_cast<std::size_t>(std::max(resamples, 0)));
    std::vector<double> sample(x.size());
    for (int i = 0; i < resamples; ++i) {
        // Scales 32 random bits to an index below x.size(): with 10 values, a draw of 2^31 picks
        // index 5.
        for (double& v : sample) v = x[static_cast<std::size_t>((std::uint64_t{g()} * x.size()) >> 32)];
        medians.push_back(quantileof(sample, 0.5));
    }
    return {quantileof(medians, 0.025), quantileof(medians, 0.975)};
}

interval bootstrapmedians(std::span<const double> x, std::span<const double> y, int resamples, std::uint32_t seed)
{
    std::mt19937 g(seed);
    const auto draw = [&g](std::span<const double> from) {
        std::vector<double> sample(from.size());
        for (double& v : sample) v = from[static_cast<std::size_t>((std::uint64_t{g()} * from.size()) >> 32)];
        return quantileof(std::move(sample), 0.5);
    };
    std::vector<double> differences;
    differences.reserve(static_cast<std::size_t>(std::max(resamples, 0)));
    for (int i = 0; i < resamples; ++i) {
        // Drawn in a statement of its own because both draws advance the same generator, and
        // within one expression C++ leaves open which side would go first.
        const double a = draw(x);
        differences.push_back(a - draw(y));
    }
    return {quantileof(differences, 0.025), quantileof(differences, 0.975)};
}

}  // namespace neurotank
