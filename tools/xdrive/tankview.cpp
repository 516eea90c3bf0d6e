#include "tankview.h"

#include "platform/sdl/surface_platform.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace neurotank::e2e {

namespace {

// The status text's digits, as the program's own font draws them.
const std::array<std::vector<bool>, 10>& digitglyphs()
{
    static const auto glyphs = [] {
        std::array<std::vector<bool>, 10> g;
        surfaceplatform s(16, 8);
        for (int d = 0; d < 10; ++d) {
            s.clear();
            s.setcolour(255, 255, 255);
            s.text(0, 0, std::string(1, static_cast<char>('0' + d)));
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) g[d].push_back(s.pixel(x, y) == rgb{255, 255, 255});
        }
        return g;
    }();
    return glyphs;
}

}  // namespace

// Reads the decimal number whose first digit's cell starts at (x, y). The
// text is drawn last, so every pixel of a digit is white; a fish beneath it
// can only add white (its heading line, its number). A cell is the digit
// whose glyph it holds whole with the fewest white pixels to spare.
std::optional<long> readnumber(const screenshot& s, int x, int y)
{
    long value = 0;
    int digits = 0;
    for (;; x += 8, ++digits) {
        int best = -1, bestextra = 65;
        for (int d = 0; d < 10; ++d) {
            const auto& glyph = digitglyphs()[d];
            int extra = 0;
            bool holds = true;
            for (int k = 0; k < 64 && holds; ++k) {
                const bool lit = s.at(x + k % 8, y + k / 8) == white;
                if (glyph[k] && !lit) holds = false;
                extra += lit && !glyph[k];
            }
            if (holds && extra < bestextra) best = d, bestextra = extra;
        }
        if (best < 0) break;
        value = value * 10 + best;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

std::optional<long> stepcounter(const screenshot& s)
{
    return readnumber(s, 1 + 8 * 17, 20);  // after "Simulation Step: "
}

// Fish bodies: connected areas of the body colour, largest first.
std::vector<blob> fishbodies(const screenshot& s)
{
    std::vector<char> seen(s.pixels.size(), 0);
    std::vector<blob> out;
    for (int y0 = 0; y0 < s.height; ++y0)
        for (int x0 = 0; x0 < s.width; ++x0) {
            const auto i0 = static_cast<std::size_t>(y0 * s.width + x0);
            if (seen[i0] || !(s.pixels[i0] == bodycolour)) continue;
            long sx = 0, sy = 0, n = 0;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            seen[i0] = 1;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                sx += x, sy += y, ++n;
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= s.width || ny >= s.height) continue;
                    const auto i = static_cast<std::size_t>(ny * s.width + nx);
                    if (seen[i] || !(s.pixels[i] == bodycolour)) continue;
                    seen[i] = 1;
                    stack.emplace_back(nx, ny);
                }
            }
            out.push_back({static_cast<int>(sx / n), static_cast<int>(sy / n), static_cast<int>(n)});
        }
    std::sort(out.begin(), out.end(), [](const blob& a, const blob& b) { return a.area > b.area; });
    return out;
}

bool veil(pixel p)
{
    return p.r == p.g && p.g == p.b && p.r >= 96 && p.r <= 108;  // 40 % white over black water
}

// A fish that stands clear of the others, far enough from the edges that
// its brain panel fits in the window.
std::optional<blob> clearfish(const screenshot& s)
{
    for (const blob& b : fishbodies(s))
        if (b.area > 900 && b.x > 60 && b.x < 560 && b.y > 80 && b.y < 380) return b;
    return std::nullopt;
}

bool panelshown(const screenshot& s)
{
    return s.count(veil) > 150 * 150 / 3;
}

bool pellet(pixel p)
{
    return p == pixel{0, 255, 0};
}

}  // namespace neurotank::e2e
