#include "tank/braintemplate.h"
#include "tank/fish.h"

namespace neurotank {

namespace {

struct dot {
    std::uint32_t name;
    float dx, dy;
};

// Food senses in the top corners with the motors beneath them, n1 at the top
// centre, heart and hunger side by side in the middle, c1 at the bottom.
constexpr dot dots[] = {
    {brainnames::heart, 87, 92},    {brainnames::hunger, 97, 92}, {brainnames::n1, 92, 40},
    {brainnames::n2, 52, 115},      {brainnames::n3, 132, 115},   {brainnames::c1, 92, 140},
    {brainnames::left, 30, 70},     {brainnames::right, 157, 70}, {brainnames::foodlft, 30, 30},
    {brainnames::foodrgt, 157, 30},
};

}  // namespace

void Fish::drawnnet(canvas& p) const
{
    p.setalpha(0.4f);
    p.setcolour(255, 255, 255);
    p.fillrect(x + 20.0f, y + 20.0f, 150.0f, 150.0f);
    p.setalpha(1.0f);
    for (const dot& d : dots) {
        const float e = brain.findneuron(d.name).getenergy();
        p.setcolour(colourcomponent(e * -255.0f), 0, colourcomponent(e * 255.0f));
        p.fillellipse(x + d.dx, y + d.dy, 6.0f, 6.0f);
    }
}

}  // namespace neurotank
