#pragma once
// Whole numbers read from text (command lines, tank files): plain decimal,
// an optional '-', nothing before or after, within the type's range.

#include <charconv>
#include <optional>
#include <string_view>

namespace neurotank {

template <class Int>
std::optional<Int> parsewhole(std::string_view text)
{
    Int v{};
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || res.ec != std::errc{} || res.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace neurotank
