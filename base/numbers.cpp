#include "base/numbers.h"

#include <cctype>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace neurotank {

// libstdc++ defines this once to_chars and from_chars take floats.
#if defined(__cpp_lib_to_chars)

void appendfloat(std::string& out, float v)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

std::optional<float> parsefloat(std::string_view t)
{
    float v = 0.0f;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || res.ec != std::errc{} || res.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

#else

void appendfloat(std::string& out, float v)
{
    portable::appendfloat(out, v);
}
std::optional<float> parsefloat(std::string_view t)
{
    return portable::parsefloat(t);
}

#endif

namespace {

// A decimal as its sign, its significant digits (no leading or trailing
// zeros) and where its point stands among them: d1 d2 ... x 10^(point - count).
struct decimal {
    bool negative = false;
    std::string digits;
    long long point = 0;
};

std::optional<decimal> readdecimal(std::string_view t)
{
    decimal d;
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') d.negative = true, ++i;
    std::string all;
    long long point = -1;
    bool any = false;
    for (; i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.'); ++i) {
        if (t[i] == '.') {
            if (point >= 0) return std::nullopt;
            point = static_cast<long long>(all.size());
        } else {
            all += t[i];
            any = true;
        }
    }
    if (!any) return std::nullopt;
    if (point < 0) point = static_cast<long long>(all.size());
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        const auto e = parsewhole<int>(t.substr(i + 1));
        if (!e || *e < -1000000000 || *e > 1000000000) return std::nullopt;
        point += *e;
        i = t.size();
    }
    if (i != t.size()) return std::nullopt;
    const std::size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return decimal{};  // zero, whatever its sign
    const std::size_t last = all.find_last_not_of('0');
    d.digits = all.substr(first, last - first + 1);
    d.point = point - static_cast<long long>(first);
    return d;
}

int comparemagnitudes(const decimal& a, const decimal& b)
{
    if (a.digits.empty() || b.digits.empty())
        return a.digits.empty() == b.digits.empty() ? 0 : a.digits.empty() ? -1 : 1;
    if (a.point != b.point) return a.point < b.point ? -1 : 1;
    const int c = a.digits.compare(b.digits);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

std::optional<int> comparedecimals(std::string_view a, std::string_view b)
{
    const auto x = readdecimal(a), y = readdecimal(b);
    if (!x || !y) return std::nullopt;
    const bool xn = x->negative && !x->digits.empty(), yn = y->negative && !y->digits.empty();
    if (xn != yn) return xn ? -1 : 1;
    const int m = comparemagnitudes(*x, *y);
    return xn ? -m : m;
}

namespace portable {

namespace {

bool samebits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// `digits` (no sign, no point) times 10^(exponent - digits + 1), read back.
bool readsback(const std::string& digits, int exponent, float v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%c.%se%d", digits[0], digits.c_str() + 1, exponent);
    return samebits(std::strtof(buf, nullptr), v);
}

// Adds `delta` (+1 or -1) to a string of decimal digits of the same length;
// false if it would need another digit or lose the leading one.
bool nudge(std::string& digits, int delta)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        int d = digits[i] - '0' + delta;
        if (d >= 0 && d <= 9) {
            digits[i] = static_cast<char>('0' + d);
            return digits[0] != '0';
        }
        digits[i] = delta > 0 ? '0' : '9';
    }
    return false;
}

}  // namespace

void appendfloat(std::string& out, float v)
{
    if (std::signbit(v)) out += '-';
    const float a = std::fabs(v);
    if (std::isinf(a)) {
        out += "inf";
        return;
    }
    if (a == 0.0f) {
        out += '0';
        return;
    }
    // The fewest significant digits that read back. printf's nearest n-digit
    // decimal nearly always does when any does; next to a power of two the
    // one beside it, on the side where floats lie farther apart, may.
    std::string digits;
    int exponent = 0;
    for (int n = 1; n <= 9; ++n) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.*e", n - 1, static_cast<double>(a));
        digits.assign(1, buf[0]);
        const char* p = buf + 1;
        if (*p == '.')
            for (++p; *p != 'e'; ++p) digits += *p;
        exponent = std::atoi(p + 1);
        if (readsback(digits, exponent, a)) break;
        std::string up = digits, down = digits;
        if (nudge(up, +1) && readsback(up, exponent, a)) {
            digits = up;
            break;
        }
        if (nudge(down, -1) && readsback(down, exponent, a)) {
            digits = down;
            break;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());

    std::string scientific(1, digits[0]);
    if (n > 1) {
        scientific += '.';
        scientific.append(digits, 1);
    }
    char e[16];
    std::snprintf(e, sizeof e, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += e;

    std::string fixed;
    if (exponent >= n - 1) {
        // A whole number is written whole, every digit exact, as "%.0f"
        // writes it.
        char whole[48];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(a));
        fixed = whole;
    } else if (exponent >= 0) {
        fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    } else {
        fixed = "0.";
        fixed.append(static_cast<std::size_t>(-exponent - 1), '0');
        fixed += digits;
    }
    out += fixed.size() <= scientific.size() ? fixed : scientific;
}

std::optional<float> parsefloat(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    const std::string_view body = t.substr(i);
    const auto named = [&](std::string_view word) {
        if (body.size() != word.size()) return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if ((body[k] | 0x20) != word[k]) return false;
        return true;
    };
    bool nonzero = false;
    if (!named("inf") && !named("infinity")) {
        const auto isdigit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
        std::size_t mantissa = 0;
        for (; isdigit(i); ++i, ++mantissa) nonzero |= t[i] != '0';
        if (i < t.size() && t[i] == '.')
            for (++i; isdigit(i); ++i, ++mantissa) nonzero |= t[i] != '0';
        if (mantissa == 0) return std::nullopt;
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
            if (!isdigit(i)) return std::nullopt;
            while (isdigit(i)) ++i;
        }
        if (i != t.size()) return std::nullopt;
    }
    const std::string z(t);
    const float v = std::strtof(z.c_str(), nullptr);
    // Out of range: a finite decimal that became infinite, or a nonzero one
    // that became zero.
    if ((std::isinf(v) && !named("inf") && !named("infinity")) || (v == 0.0f && nonzero)) return std::nullopt;
    return v;
}

}  // namespace portable

}  // namespace neurotank
