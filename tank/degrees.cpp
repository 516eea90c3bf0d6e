#include "tank/degrees.h"

#include <cmath>
#include <numbers>

namespace neurotank {

namespace {

constexpr double radiansperdegree = std::numbers::pi / 180.0;

// pi/6 as a pair of doubles, so that the small remainder of a turn of about
// 30 degrees comes out exact.
constexpr double pi6hi = 0x1.0c152382d7366p-1;
constexpr double pi6lo = -0x1.ee6913347c2a6p-55;
constexpr double root3half = 0x1.bb67ae8584caap-1;  // cos(pi/6)

// The derived value is within 1e-15 of the true sine or cosine and the
// library's within a unit in the last place; any float that every value
// within this margin rounds to is the library's float.
constexpr double margin = 1e-14;

bool settled(double v, float& out)
{
    const float lo = static_cast<float>(v - margin), hi = static_cast<float>(v + margin);
    if (lo != hi) return false;
    out = lo;
    return true;
}

}  // namespace

sincosine sincosdeg(float deg)
{
    sincosine r;
    // sincos gives the very bits of sin and cos, in one call.
    ::sincos(static_cast<double>(deg) * radiansperdegree, &r.s, &r.c);
    return r;
}

void turnedsincos(float deg, sincosine heading, float turn, float& s, float& c)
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
    const sincosine r = sincosdeg(turned);
    s = static_cast<float>(r.s);
    c = static_cast<float>(r.c);
}

}  // namespace neurotank
