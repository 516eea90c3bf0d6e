#include "tank/frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace neurotank {

namespace {

// "<label><n>" in a stack buffer: the status text is drawn every frame.
template <class Int>
std::string_view labelled(char (&buf)[64], std::string_view label, Int n)
{
    label.copy(buf, label.size());
    const auto res = std::to_chars(buf + label.size(), buf + sizeof buf, n);
    return {buf, static_cast<std::size_t>(res.ptr - buf)};
}

}  // namespace

void placepellets(world& w)
{
    const tanksettings& s = w.settings;
    for (int i = 0; i < s.pellets; ++i) {
        const float y = w.rng.between(0, s.height);
        const float x = w.rng.between(0, s.width);
        food::Create(w, x, y);
    }
}

std::shared_ptr<Fish> placefish(world& w, neuralnet brain)
{
    const float y = w.rng.between(0, w.settings.height);
    const float x = w.rng.between(0, w.settings.width);
    return Fish::Create(w, x, y, 0.0f, brain);
}

void populate(world& w)
{
    placepellets(w);
    for (int i = 0; i < w.settings.fish; ++i) placefish(w, Fish::MakeBrain(w));
}

status changesetting(world& w, std::string_view name, std::string_view value)
{
    if (const status ok = changeable(name); !ok) return ok;
    auto next = withsetting(w.settings, name, value);
    if (!next) return next.passon();
    if (const status ok = checksettings(*next); !ok) return ok.passon();
    const std::string from = settingvalue(w.settings, name), to = settingvalue(*next, name);
    if (from == to) return done{};
    w.changes.push_back({w.generation, w.simstep, std::string(name), from, to});
    w.settings = *next;
    const auto pellets = static_cast<std::size_t>(w.settings.pellets);
    if (w.allfood.size() > pellets) w.allfood.resize(pellets);
    while (w.allfood.size() < pellets) {
        const float y = w.rng.between(0, w.settings.height);
        const float x = w.rng.between(0, w.settings.width);
        food::Create(w, x, y);
    }
    w.pelletcells.forget();
    return done{};
}

void selectfish(world& w, point at)
{
    w.selected = nullptr;
    const double radius = w.selectradius;
    for (const auto& f : w.allfish) {
        const double dx = static_cast<double>(at.x) - double{f->x};
        const double dy = static_cast<double>(at.y) - double{f->y};
        if (std::sqrt(dx * dx + dy * dy) <= radius) w.selected = f;
    }
}

void drawstatus(const world& w, canvas& c)
{
    char buf[64];
    c.setcolour(255, 255, 255);
    c.screentext(1, 1, labelled(buf, "Generation: ", w.generation));
    c.screentext(1, 20, labelled(buf, "Simulation Step: ", w.simstep));
}

void frame(world& w, platform& p)
{
    // 1. Space: however often it was pressed, drawing toggles once.
    if (p.spacepresses() > 0) w.drawing = 1 - w.drawing;
    p.beginframe(w.drawing != 0);
    // 2. Clear.
    if (w.drawing) p.clear();
    // 3. Count the step.
    ++w.simstep;
    // 4. Pellets.
    food::update(w, p);
    w.threadsused = std::max(w.threadsused, w.stepthreads());
    // 5. Fish: sense, swim, eat, perhaps die.
    Fish::update(w, p);
    // 6. The selected fish's brain, while it lives, drawn or not.
    for (const auto& f : w.allfish)
        if (f == w.selected && f->alive) f->drawnnet(p);
    // 7. A click picks a fish (its diagram follows from the next frame).
    if (p.clicks() > 0) selectfish(w, p.pointer());
    // 8. One propagation step for every brain.
    neuralnet::update(w.brains, w.stepthreads());
    // 9. Status text.
    drawstatus(w, p);
    // 10. Survivor threshold.
    survivorthreshold(w);
    // 11. Turnover, once no fish was alive at the start of the fish pass.
    if (w.alivecount == 0) turnover(w, w.events);
    // 12. Show it, paced to 60 frames a second.
    if (w.drawing) p.present();
}

std::int64_t mostfish(const tanksettings& s)
{
    return std::max<std::int64_t>(s.fish, std::int64_t{2} * s.survivors);
}

std::int64_t framesleft(const world& w)
{
    if (w.generation >= lastgeneration || w.simstep >= laststep) return 0;
    // A frame feeds each fish a pellet at most, and its turnover, if any,
    // gives each fish a child at most; no turnover makes more fish than
    // mostfish.
    const auto fish = static_cast<std::int64_t>(w.allfish.size());
    std::int64_t most = w.eaten;
    for (const auto& f : w.allfish) most = std::max({most, f->eaten, f->lifeeaten});
    const std::int64_t ids = lastid - w.nextid, meals = lasteaten - most;
    if (ids < fish || meals < fish) return 0;
    const std::int64_t per = std::max<std::int64_t>({fish, mostfish(w.settings), 1});
    return std::max<std::int64_t>(1, std::min({laststep - w.simstep, ids / per, meals / per}));
}

bool atlimit(const world& w)
{
    return framesleft(w) == 0;
}

// A function of its own, never inlined into its caller's loop: the runner
// calls it from a loop that also keeps the clock, and there the frame's
// code came out about 13 % slower.
[[gnu::noinline]] std::int64_t runfor(world& w, platform& p, console& out, std::int64_t generations,
                                      std::int64_t maxframes)
{
    return runframes(
        w, out, generations, maxframes, [&] { return !p.closerequested(); },
        [&] {
            frame(w, p);
            drain(w, out);
        });
}

std::string benchline(std::int64_t steps, double seconds, const world& w)
{
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "steps=%lld seconds=%.3f steps_per_second=%.0f generations=%d neurons=%zu threads=%d",
                  static_cast<long long>(steps), seconds, seconds > 0 ? static_cast<double>(steps) / seconds : 0.0,
                  w.generation, w.brains.allneurons().size(), w.threadsused);
    return buf;
}

void run(world& w, platform& p, console& out)
{
    while (!p.closerequested()) {
        frame(w, p);
        drain(w, out);
    }
}

}  // namespace neurotank
