/*
 * Turns a brain into a picture of plain bands, discs and labels, which can then be painted on a
 * canvas or written as SVG. brainview() lays the picture out from the template's wiring and fixed
 * neuron places. effectview() starts from that picture and repaints it by index, so it relies on
 * the order in which brainview() adds its shapes. Both outputs paint bands, then discs, then
 * labels, so that neurons cover the line ends and text stays on top.
 */
#include "tank/brainview.h"

#include "tank/braintemplate.h"
#include "tank/fish.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace neurotank {

namespace {

using namespace brainnames;

constexpr brainpicture::colour white{255, 255, 255}, grey{170, 170, 170}, ring{200, 200, 200}, panel{32, 32, 40};

// A value in at most four significant digits ("0.532", "-1.2e+03", "inf").
std::string shortnumber(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", static_cast<double>(v));
    return buf;
}

// A label centred on x.
brainpicture::label centred(float x, float top, std::string text, brainpicture::colour c)
{
    // Counts 8 pixels a character, half of them to the left: "hunger" at x = 205 starts at 181.
    const float left = x - 4.0f * static_cast<float>(text.size());
    return {left, top, std::move(text), c};
}

// Whether the wiring also holds the connection from `to` back to `from`, as it does for n1 and n2.
bool bothways(std::uint32_t from, std::uint32_t to)
{
    return std::any_of(templatewiring.begin(), templatewiring.end(),
                       [&](const auto& w) { return w[0] == to && w[1] == from; });
}

}  // namespace

// Three rows, at y = 60, 150 and 240. No two names share a place, and brainview() needs that,
// since it divides by the distance between connected neurons.
neuronplace brainviewplace(std::uint32_t name)
{
    switch (name) {
    case foodlft: return {45, 60};
    case heart: return {125, 60};
    case hunger: return {205, 60};
    case foodrgt: return {285, 60};
    case n2: return {75, 150};
    case n1: return {165, 150};
    case n3: return {255, 150};
    case left: return {60, 240};
    case c1: return {165, 240};
    default: return {270, 240};  // right
    }
}

brainpicture::colour weightcolour(float weight)
{
    // A NaN fails both comparisons and comes out grey, like zero.
    if (weight > 0) return {80, 160, 255};
    if (weight < 0) return {255, 90, 90};
    return {110, 110, 110};
}

float weightthickness(float weight)
{
    const float m = std::fabs(weight);
    // From 1 to 6: a weight of 0.5 or -0.5 gives 3.5, anything from 1 up in size gives 6, and a
    // NaN gives 1.
    return 1.0f + 5.0f * (m >= 1.0f ? 1.0f : m > 0.0f ? m : 0.0f);
}

brainpicture brainview(const Fish& f)
{
    return brainview(f.brain, "fish " + std::to_string(f.id) + ", generation " + std::to_string(f.gen));
}

// The order of shapes is a contract with effectview(): labels 0 and 1 are heading and legend,
// connection k owns bands 3k to 3k + 2 (shaft, then two head strokes), and neuron `name` owns
// discs 2 * name (ring) and 2 * name + 1 (energy).
brainpicture brainview(const neuralnet& brain, std::string heading)
{
    brainpicture p;
    p.labels.push_back({6, 6, std::move(heading), white});
    p.labels.push_back({6, brainpicture::height - 14, "weights: blue +, red -, thicker larger", grey});
    for (std::size_t k = 0; k < templatewiring.size(); ++k) {
        const std::uint32_t from = templatewiring[k][0], to = templatewiring[k][1];
        const float weight = brain.connectionat(k).getweight();
        const neuronplace a = brainviewplace(from), b = brainviewplace(to);
        const float dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
        // The unit vector from source to destination, used for the gaps at the ends, the sideways
        // shift and the head.
        const float ux = dx / length, uy = dy / length;
        // The two ways between one pair lie side by side, each on its right.
        const float side = bothways(from, to) ? 4.0f : 0.0f;
        // From n1 to n2 the direction is (-1, 0), so the shift is 4 up; from n2 to n1 it is 4
        // down, which leaves 8 pixels between the two.
        const float ox = -uy * side, oy = ux * side;
        const float x1 = a.x + ux * neuronradius + ox, y1 = a.y + uy * neuronradius + oy;
        // Stops at the ring's edge rather than the disc's, or the ring would cover the tip.
        const float x2 = b.x - ux * (neuronradius + 2) + ox, y2 = b.y - uy * (neuronradius + 2) + oy;
        const brainpicture::colour c = weightcolour(weight);
        p.bands.push_back({x1, y1, x2, y2, weightthickness(weight), c});
        // Its head, at the neuron it feeds.
        p.bands.push_back({x2, y2, x2 - ux * 8 - uy * 5, y2 - uy * 8 + ux * 5, 2, c});
        // For a band going right, the strokes end 8 pixels behind the tip, one 5 below it and this
        // one 5 above.
        p.bands.push_back({x2, y2, x2 - ux * 8 + uy * 5, y2 - uy * 8 - ux * 5, 2, c});
    }
    for (std::uint32_t name = 0; name < count; ++name) {
        const neuron n = brain.findneuron(name);
        const float e = n.getenergy();
        const neuronplace at = brainviewplace(name);
        // Added before the smaller energy disc, which is painted over it and leaves a rim 2 pixels
        // wide.
        p.discs.push_back({at.x, at.y, neuronradius + 2, ring});
        // As the small panel shows it: blue for positive, red for negative.
        p.discs.push_back({at.x, at.y, neuronradius, {colourcomponent(e * -255.0f), 0, colourcomponent(e * 255.0f)}});
        const bool below = at.y > 100;
        p.labels.push_back(centred(at.x, below ? at.y - 26 : at.y - 27, std::string(text[name]), white));
        p.labels.push_back(centred(at.x, at.y + 17, "e " + shortnumber(e), white));
        p.labels.push_back(centred(at.x, at.y + 27, "t " + shortnumber(n.getthreshold()), grey));
    }
    return p;
}

// Recolours a brain's picture by measured effects instead of weights. Entries beyond the template
// are ignored, and where a span is too short the remaining shapes keep brainview()'s look.
brainpicture effectview(const neuralnet& brain, std::string heading, std::span<const double> connections,
                        std::span<const double> neurons)
{
    brainpicture p = brainview(brain, std::move(heading));
    // One scale for connections and neurons together, so that their thicknesses can be compared.
    double largest = 0;
    for (const double e : connections) largest = std::max(largest, std::fabs(e));
    for (const double e : neurons) largest = std::max(largest, std::fabs(e));
    const auto colourof = [](double e) -> brainpicture::colour {
        if (e < 0) return {60, 200, 90};
        if (e > 0) return {250, 150, 40};
        return {110, 110, 110};
    };
    const auto thickness = [largest](double e) {
        // From 1 to 9: with a largest effect of 200, one of -50 gives 3. When all effects are 0
        // there is nothing to divide by, and everything gets 1.
        return largest > 0 ? 1.0f + 8.0f * static_cast<float>(std::fabs(e) / largest) : 1.0f;
    };
    for (std::size_t k = 0; k < templatewiring.size() && k < connections.size(); ++k) {
        const brainpicture::colour c = colourof(connections[k]);
        // Only the shaft changes thickness; the head strokes keep theirs and take just the colour.
        p.bands[3 * k].thickness = thickness(connections[k]);
        for (std::size_t b = 3 * k; b < 3 * k + 3; ++b) p.bands[b].c = c;
    }
    // Each neuron's ring shows what silencing it did, and says it.
    for (std::uint32_t name = 0; name < count && name < neurons.size(); ++name) {
        p.discs[2 * name].c = colourof(neurons[name]);
        // The ring grows from 1.5 to 5.5 pixels beyond the energy disc, which stays as it was.
        p.discs[2 * name].radius = neuronradius + 1 + thickness(neurons[name]) / 2;
        const neuronplace at = brainviewplace(name);
        char effect[32];
        // Whole numbers with a sign below ten million, as "k -340"; beyond that two significant
        // digits, as "k +1.2e+07", to keep the label short.
        std::snprintf(effect, sizeof effect, std::fabs(neurons[name]) < 1e7 ? "k %+.0f" : "k %+.2g", neurons[name]);
        p.labels.push_back(centred(at.x, at.y + 37, effect, colourof(neurons[name])));
    }
    // Takes the place of the legend about weights, which no longer applies.
    p.labels[1].text = "without it: green shorter lives, orange longer";
    return p;
}

void drawbrainpicture(canvas& c, const brainpicture& p, float left, float top)
{
    c.setblend();
    c.setalpha(1.0f);
    c.setcolour(panel.r, panel.g, panel.b);
    c.fillrect(left, top, brainpicture::width, brainpicture::height);
    for (const brainpicture::band& b : p.bands) {
        c.setcolour(b.c.r, b.c.g, b.c.b);
        // A band as lines side by side, whole pixels apart across its
        // steeper axis, so that each line shows.
        const bool steep = std::fabs(b.y2 - b.y1) > std::fabs(b.x2 - b.x1);
        // A thickness of 3.5 rounds to 4 lines, at offsets -2, -1, 0 and 1; one of 3 gives -1, 0
        // and 1.
        const int lines = std::max(1, static_cast<int>(std::lround(b.thickness)));
        for (int i = 0; i < lines; ++i) {
            const float o = static_cast<float>(i - lines / 2);
            // A steep band is widened sideways, any other up and down; shifted along its own
            // direction, the lines would fall on one another.
            const float ox = steep ? o : 0, oy = steep ? 0 : o;
            c.line(left + b.x1 + ox, top + b.y1 + oy, left + b.x2 + ox, top + b.y2 + oy);
        }
    }
    for (const brainpicture::disc& d : p.discs) {
        c.setcolour(d.c.r, d.c.g, d.c.b);
        // Takes the enclosing box's corner and size, hence the step from centre to corner.
        c.fillellipse(left + d.cx - d.radius, top + d.cy - d.radius, 2 * d.radius, 2 * d.radius);
    }
    for (const brainpicture::label& l : p.labels) {
        c.setcolour(l.c.r, l.c.g, l.c.b);
        c.text(left + l.left, top + l.top, l.text);
    }
}

std::string brainsvg(const brainpicture& p)
{
    const auto rgb = [](brainpicture::colour c) {
        return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
    };
    const auto num = [](float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
        return std::string(buf);
    };
    // Goes character by character, so the ampersand of an entity just written is not escaped
    // again. Quotes are left alone, which suits element text but not an attribute.
    const auto escaped = [](const std::string& s) {
        std::string out;
        for (const char ch : s) {
            if (ch == '&')
                out += "&amp;";
            else if (ch == '<')
                out += "&lt;";
            else if (ch == '>')
                out += "&gt;";
            else
                out += ch;
        }
        return out;
    };
    // The viewBox repeats the size, so the picture's coordinates serve unchanged as SVG units.
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(brainpicture::width) + "\" height=\"" +
                      num(brainpicture::height) + "\" viewBox=\"0 0 " + num(brainpicture::width) + " " +
                      num(brainpicture::height) + "\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"" + rgb(panel) + "\"/>\n";
    for (const brainpicture::band& b : p.bands)
        out += "<line x1=\"" + num(b.x1) + "\" y1=\"" + num(b.y1) + "\" x2=\"" + num(b.x2) + "\" y2=\"" + num(b.y2) +
               "\" stroke=\"" + rgb(b.c) + "\" stroke-width=\"" + num(b.thickness) + "\" stroke-linecap=\"round\"/>\n";
    for (const brainpicture::disc& d : p.discs)
        out += "<circle cx=\"" + num(d.cx) + "\" cy=\"" + num(d.cy) + "\" r=\"" + num(d.radius) + "\" fill=\"" +
               rgb(d.c) + "\"/>\n";
    // SVG places text by its baseline while a label holds its top, hence the 8 added to y.
    for (const brainpicture::label& l : p.labels)
        out += "<text x=\"" + num(l.left) + "\" y=\"" + num(l.top + 8) +
               "\" font-family=\"monospace\" font-size=\"10\" fill=\"" + rgb(l.c) + "\">" + escaped(l.text) +
               "</text>\n";
    out += "</svg>\n";
    return out;
}

}  // namespace neurotank
