#pragma once
// Sine and cosine of angles in degrees, rounded to float, exactly as
// (float)std::sin((double)deg * (pi / 180)) gives them.

namespace neurotank {

// The sine and cosine of a heading: as floats, the library's to the bit;
// in double, within 5e-16 of the true values (enough to derive the
// whiskers' from).
struct sincosine {
    double s, c;
    float fs, fc;
};
sincosine sincosdeg(float deg);

// Float sine and cosine of `deg + turn` (turn is +30 or -30, added in float)
// derived from the heading's own: the angle sum formula in double, kept only
// when its error cannot change the float result; otherwise the maths
// library is asked. Saves two of every three library calls of a fish.
void turnedsincos(float deg, const sincosine& heading, float turn, float& s, float& c);

}  // namespace neurotank
