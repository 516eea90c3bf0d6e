#pragma once
// The brain view: one fish's brain as a researcher reads it, each neuron
// named with its energy and threshold, each connection drawn with its
// weight as thickness and its sign as colour. One picture, made of simple
// shapes in the panel's own coordinates, goes to the window and the page
// (drawn on the canvas over everything else) and to an SVG file.

#include "platform/canvas.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace neurotank {

struct Fish;
class neuralnet;

struct brainpicture {
    static constexpr float width = 330, height = 300;
    struct colour {
        int r, g, b;
    };
    // A band from one point to another, `thickness` pixels across.
    struct band {
        float x1, y1, x2, y2, thickness;
        colour c;
    };
    struct disc {
        float cx, cy, radius;
        colour c;
    };
    struct label {
        float left, top;  // of the 8 x 8 font's text
        std::string text;
        colour c;
    };
    // Drawn in this order: the bands, then the discs, then the labels.
    std::vector<band> bands;
    std::vector<disc> discs;
    std::vector<label> labels;
};

// Where each neuron sits: the senses in the top row (foodlft, heart,
// hunger, foodrgt), the three inner neurons in the middle (n2, n1, n3),
// the motors and c1 in the bottom row (left, c1, right).
struct neuronplace {
    float x, y;
};
neuronplace brainviewplace(std::uint32_t name);
inline constexpr float neuronradius = 13;

// The picture of `f`'s brain as it stands; of any brain, under a heading.
brainpicture brainview(const Fish& f);
brainpicture brainview(const neuralnet& brain, std::string heading);

// The brain with what each knockout did drawn over it: each connection
// coloured and thickened by the effect of setting it to zero, each
// neuron's ring by the effect of silencing it (written beneath, "k"):
// green where the fish lived shorter without it, orange where longer, grey
// for none; the largest effect the thickest.
brainpicture effectview(const neuralnet& brain, std::string heading, std::span<const double> connections,
                        std::span<const double> neurons);

// The colour of a weight: blue for positive, red for negative, grey for
// zero (and NaN); and its thickness, 1 to 9 pixels, growing with its
// magnitude up to 1 and no further.
brainpicture::colour weightcolour(float weight);
float weightthickness(float weight);

// The picture on `c` with its top-left corner at (left, top), on an
// opaque panel.
void drawbrainpicture(canvas& c, const brainpicture& p, float left, float top);
// The picture as an SVG document of its own, on an opaque background.
std::string brainsvg(const brainpicture& p);

}  // namespace neurotank
