#include "tank/frame.h"

#include <string>

namespace neurotank {

void survivorthreshold(world& w)
{
    // "Ten or less" at the default eleven survivors.
    if (w.alivecount <= w.settings.survivors - 1 && w.survivorset == 0) {
        w.survivorstep = w.simstep - 1;
        w.survivorset = 1;
    }
}

void turnover(world& w, console& out)
{
    ++w.generation;
    w.survivorset = 0;
    out.writeline(std::to_string(w.generation - 1) + "  length: " + std::to_string(w.simstep));

    // The walk survives the removal of the fish it visits and reaches the
    // children appended behind it, which have never died and are skipped.
    for (std::size_t i = 0; i < w.allfish.size();) {
        const std::shared_ptr<Fish> f = w.allfish[i];
        if (f->life >= w.survivorstep && f->life > 0) {
            out.writeline("good " + std::to_string(f->life));
            f->alive = 1;
            f->hunger = 0.0f;
            const neuralnet brain = neuralnet::copy(f->brain);
            const float y = w.rng.between(0, w.settings.height);
            const float x = w.rng.between(0, w.settings.width);
            Fish::Create(w, x, y, 0.0f, brain)->makemistake(w);
            ++i;
        } else if (f->life > 0) {
            out.writeline("bad " + std::to_string(f->life));
            f->remove(w);
            // Nothing reads a discarded brain again; freeing it keeps the
            // cost of a step and the memory flat over the generations.
            f->brain.withdraw();
            f->brain = {};
        } else {
            ++i;
        }
    }
    w.simstep = 0;
}

}  // namespace neurotank
