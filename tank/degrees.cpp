#include "tank/degrees.h"

#include <cmath>
#include <numbers>

namespace neurotank {

namespace {

constexpr double radiansperdegree = std::numbers::pi / 180.0;

// The values worked out here are within 2e-15 of the true sine or cosine,
// and the library's within a unit in the last place; any float that every
// value within this margin rounds to is the library's float.
constexpr double margin = 1e-14;

bool settled(double v, float& out)
{
    const float lo = static_cast<float>(v - margin), hi = static_cast<float>(v + margin);
    if (lo != hi) return false;
    out = lo;
    return true;
}

// pi/2 in three parts. The first two have 33 significant bits, so their
// products with a quadrant count below 2^20 are exact; the three together
// are pi/2 to within 2^-120.
constexpr double pio2a = 0x1.921fb544p+0;
constexpr double pio2b = 0x1.0b4611a6p-34;
constexpr double pio2c = 0x1.3198a2e037073p-69;
constexpr double twooverpi = 0x1.45f306dc9c883p-1;
// Added and taken away again, it rounds a double below 2^51 to a whole one.
constexpr double roundwhole = 0x1.8p52;

// Sine and cosine of x (|x| < 2^16) within 5e-16: x less its nearest
// multiple of pi/2, then the Taylor series of both on [-pi/4, pi/4], whose
// terms left out are below 1e-19.
void quicksincos(double x, double& s, double& c)
{
    const double k = (x * twooverpi + roundwhole) - roundwhole;
    const double r = ((x - k * pio2a) - k * pio2b) - k * pio2c;
    const double z = r * r;
    const double ps =
        r + r * z *
                (-1.0 / 6 +
                 z * (1.0 / 120 +
                      z * (-1.0 / 5040 +
                           z * (1.0 / 362880 +
                                z * (-1.0 / 39916800 + z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000 +
                                                                                    z * (1.0 / 355687428096000))))))));
    const double pc =
        1.0 - z * 0.5 +
        z * z *
            (1.0 / 24 +
             z * (-1.0 / 720 +
                  z * (1.0 / 40320 + z * (-1.0 / 3628800 + z * (1.0 / 479001600 + z * (-1.0 / 87178291200 +
                                                                                       z * (1.0 / 20922789888000)))))));
    switch (static_cast<int>(k) & 3) {
    case 0: s = ps, c = pc; break;
    case 1: s = pc, c = -ps; break;
    case 2: s = -ps, c = -pc; break;
    default: s = -pc, c = ps; break;
    }
}

// pi/6 as a pair of doubles, so that the small remainder of a turn of about
// 30 degrees comes out exact.
constexpr double pi6hi = 0x1.0c152382d7366p-1;
constexpr double pi6lo = -0x1.ee6913347c2a6p-55;
constexpr double root3half = 0x1.bb67ae8584caap-1;  // cos(pi/6)

}  // namespace

sincosine sincosdeg(float deg)
{
    sincosine r;
    const double x = static_cast<double>(deg) * radiansperdegree;
    // Worked out here where that settles both floats, as it nearly always
    // does; otherwise sincos gives the very bits of sin and cos.
    if (std::fabs(x) < 0x1p16) {
        quicksincos(x, r.s, r.c);
        if (settled(r.s, r.fs) && settled(r.c, r.fc)) return r;
    }
    ::sincos(x, &r.s, &r.c);
    r.fs = static_cast<float>(r.s);
    r.fc = static_cast<float>(r.c);
    return r;
}

void turnedsincos(float deg, const sincosine& heading, float turn, float& s, float& c)
{
    const float turned = deg + turn;
    const double x0 = static_cast<double>(deg) * radiansperdegree;
    const double x = static_cast<double>(turned) * radiansperdegree;
    // x = x0 + d, d = +-pi/6 + e with e small (float rounding of the turn).
    const double d = x - x0;
    const double e = turn > 0 ? (d - pi6hi) - pi6lo : (d + pi6hi) + pi6lo;
    if (std::isfinite(x0) && std::isfinite(d) && std::fabs(e) < 1e-3) {
        const double e2 = e * e;
        // Taylor series; the terms left out are below 1e-20.
        const double cose = 1.0 - e2 * 0.5 + e2 * e2 * (1.0 / 24.0);
        const double sine = e - e * e2 * (1.0 / 6.0) + e * e2 * e2 * (1.0 / 120.0);
        const double half = turn > 0 ? 0.5 : -0.5;  // sin(+-pi/6)
        const double sind = half * cose + root3half * sine;
        const double cosd = root3half * cose - half * sine;
        const double sx = heading.s * cosd + heading.c * sind;
        const double cx = heading.c * cosd - heading.s * sind;
        if (settled(sx, s) && settled(cx, c)) return;
    }
    double ls, lc;
    ::sincos(x, &ls, &lc);
    s = static_cast<float>(ls);
    c = static_cast<float>(lc);
}

}  // namespace neurotank
