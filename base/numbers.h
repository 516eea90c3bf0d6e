#pragma once
// Numbers read from text and written to it (command lines, tank files).

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace neurotank {

// Whole numbers: plain decimal, an optional '-', nothing before or after,
// within the type's range.
template <class Int>
std::optional<Int> parsewhole(std::string_view text)
{
    Int v{};
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || res.ec != std::errc{} || res.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// A float (not NaN) as the shortest decimal that reads back to the same
// bits, in std::to_chars's form: fixed or scientific, whichever is shorter.
void appendfloat(std::string& out, float v);

// A decimal float as std::from_chars reads it (an optional '-', digits with
// an optional point and exponent, or "inf"), the whole text and nothing
// else; nothing for a value that is out of float's range.
std::optional<float> parsefloat(std::string_view text);

// How two decimals compare as the numbers they write, exactly (-1, 0 or
// 1): each an optional '-', digits with an optional point, and an
// optional exponent ("2.0000001", "1e-50"); nothing if either is not so
// written.
std::optional<int> comparedecimals(std::string_view a, std::string_view b);

// The same two without std::to_chars and std::from_chars for floats, which
// some standard libraries lack (the browser build's): the shortest digits
// found through printf and strtof, which round correctly. Used where the
// standard ones are missing; tested against them where they are not.
namespace portable {
void appendfloat(std::string& out, float v);
std::optional<float> parsefloat(std::string_view text);
}  // namespace portable

}  // namespace neurotank
