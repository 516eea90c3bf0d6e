#pragma once
// Reading the tank off a screenshot of the window: fish bodies, the brain
// panel, pellets and the status text's numbers.

#include "xsession.h"

#include <optional>
#include <vector>

namespace neurotank::e2e {

inline constexpr pixel bodycolour{0, 50, 255};
inline constexpr pixel white{255, 255, 255};

// Reads the decimal number whose first digit's cell starts at (x, y).
std::optional<long> readnumber(const screenshot& s, int x, int y);
// The status text's step counter.
std::optional<long> stepcounter(const screenshot& s);

struct blob {
    int x, y, area;
};
// Fish bodies: connected areas of the body colour, largest first.
std::vector<blob> fishbodies(const screenshot& s);
// A fish that stands clear of the others, far enough from the edges that
// its brain panel fits in the window.
std::optional<blob> clearfish(const screenshot& s);
// A pixel of the brain panel's veil: 40 % white over black water.
bool veil(pixel p);
bool panelshown(const screenshot& s);
bool pellet(pixel p);

}  // namespace neurotank::e2e
