/*
 * Splits text into lines and escapes control bytes for messages. The lines are views into the
 * caller's text, which must outlive them.
 */
#include "base/text.h"

namespace neurotank {

std::vector<std::string_view> splitlines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

std::string shown(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        // Plain char may be signed: byte 0xc3 would then be negative, fall below 0x20 and be
        // escaped.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
            continue;
        }
        const char hex[] = "0123456789abcdef";
        out += "\\x";
        out += hex[u >> 4];
        out += hex[u & 15];
    }
    return out;
}

}  // namespace neurotank
