#include "tank/fish.h"

#include "base/bits.h"
#include "base/sharing.h"
#include "tank/braintemplate.h"
#include "tank/degrees.h"
#include "tank/world.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace neurotank {

namespace {

// A fish leaves the tank by a whole body width (20 px) before it comes back
// in at the other side.
constexpr float wrapmargin = 20.0f;
// How many fish ahead of the one at work the pellets' cells around a fish
// are asked for (and twice as many ahead, the cells' lists).
constexpr std::size_t ahead = 4;

// Greater than the top gives the top, less than the bottom the bottom; NaN
// passes through.
float limit(float v, float bound)
{
    if (v > bound) return bound;
    if (v < -bound) return -bound;
    return v;
}

}  // namespace

const sincosine& Fish::heading() const
{
    const auto bits = bitcast<std::uint32_t>(angle);
    if (!headingvalid_ || bits != headingangle_) {
        // Field by field: a copy of the whole would read back the fresh
        // stores in one piece, which stalls.
        const sincosine r = sincosdeg(angle);
        heading_.s = r.s;
        heading_.c = r.c;
        heading_.fs = r.fs;
        heading_.fc = r.fc;
        headingangle_ = bits;
        headingvalid_ = true;
    }
    return heading_;
}

const Fish::whiskertrig& Fish::whiskers() const
{
    const auto bits = bitcast<std::uint32_t>(angle);
    if (!whiskersvalid_ || bits != whiskerangle_) {
        const sincosine& h = heading();
        turnedsincos(angle, h, -30.0f, whiskers_.sl, whiskers_.cl);
        turnedsincos(angle, h, 30.0f, whiskers_.sr, whiskers_.cr);
        whiskerangle_ = bits;
        whiskersvalid_ = true;
    }
    return whiskers_;
}

std::shared_ptr<Fish> Fish::Create(world& w, float x, float y, float angle, neuralnet brain, const Fish* parent)
{
    auto f = std::make_shared<Fish>();
    f->id = w.nextid++;
    f->parent = parent ? parent->id : 0;
    f->founder = parent ? parent->founder : f->id;
    f->depth = parent ? parent->depth + 1 : 0;
    f->x = x;
    f->y = y;
    f->angle = angle;
    f->brain = brain;
    f->heartcount = static_cast<std::int32_t>(w.rng.between(0, 19));
    f->hearton = 0;
    f->alive = 1;
    f->gen = w.generation;
    w.lineage.born(f->id, f->parent, f->gen);
    w.allfish.push_back(f);
    return f;
}

// The pass in three rounds over up to 64 fish at a time: turning, then the
// headings, then moving, eating and the rest. A fish's turn and heading
// touch nothing but the fish itself and its brain's heart, hunger, left and
// right neurons, which nothing in the last round of another fish reads or
// writes; so the rounds give what one fish after the other would.
void Fish::update(world& w, canvas& p)
{
    if (w.sharedstep()) return updateshared(w, p);
    w.alivecount = 0;
    bool died = false;
    // Fish wrap a body width beyond the tank's edges (820 and 620 at the
    // default size).
    const float wrapright = static_cast<float>(w.settings.width) + wrapmargin;
    const float wrapbottom = static_cast<float>(w.settings.height) + wrapmargin;
    // Nothing is added to or taken from `allfish` during the pass.
    const std::size_t fish = w.allfish.size();
    for (std::size_t base = 0; base < fish; base += batch::most) {
        const std::size_t end = std::min(fish, base + batch::most);
        // In a big tank the fish lie apart in memory: ask for the next
        // batch's while this one is worked on.
        for (std::size_t i = end; i < std::min(fish, end + batch::most); ++i) __builtin_prefetch(w.allfish[i].get());
        batch b;
        b.turn(w.allfish.data() + base, end - base, w.settings.hungerrate);
        w.alivecount += static_cast<std::int32_t>(b.n);
        for (std::size_t i = 0; i < b.n; ++i) {
            Fish& f = b.swim(w, i);
            if (w.drawing) f.draw(p, w.byfounder);
            f.checkfood(w);
            f.endturn(w, died, wrapright, wrapbottom);
        }
    }
}

[[gnu::always_inline]] inline void Fish::batch::turn(const std::shared_ptr<Fish>* fish, std::size_t count,
                                                     float hungerrate)
{
    for (std::size_t k = 0; k < count; ++k) {
        Fish& f = *fish[k];
        if (!f.alive) continue;
        alive |= std::uint64_t{1} << k;
        speeds[n] = f.turn(hungerrate);
        moving[n] = f.moves(speeds[n]);
        index[n] = static_cast<std::uint8_t>(k);
        living[n++] = &f;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (moving[i]) living[i]->heading();
}

[[gnu::always_inline]] inline Fish& Fish::batch::swim(const world& w, std::size_t i)
{
    if (i + 2 * ahead < n) food::prefetch(w, living[i + 2 * ahead]->x, living[i + 2 * ahead]->y, 0);
    if (i + ahead < n) food::prefetch(w, living[i + ahead]->x, living[i + ahead]->y, 1);
    Fish& f = *living[i];
    if (moving[i]) {
        const sincosine& h = f.heading();
        f.x = f.x + h.fc * speeds[i];
        f.y = f.y + h.fs * speeds[i];
    }
    return f;
}

[[gnu::always_inline]] inline float Fish::turn(float hungerrate)
{
    float l = 0, r = 0;
    feel(hungerrate, l, r);
    return steer(l, r);
}

// Each of these is one part of a fish's step, inlined where the step
// runs it: the pass over every fish costs about a tenth more with calls.
[[gnu::always_inline]] inline void Fish::feel(float hungerrate, float& l, float& r)
{
    hunger = hunger + hungerrate;
    if (++heartcount > 20) {
        hearton = static_cast<std::uint8_t>(1 - hearton);
        heartcount = 0;
    }
    brain.findneuron(brainnames::heart).setenergy(hearton ? 1.0f : 0.0f);
    brain.findneuron(brainnames::hunger).setenergy(hunger);
    l = brain.findneuron(brainnames::left).getenergy();
    r = brain.findneuron(brainnames::right).getenergy();
}

[[gnu::always_inline]] inline float Fish::steer(float l, float r)
{
    anglespd = limit(((anglespd - 5.0f * l) + 5.0f * r) * 0.9f, 4.0f);
    angle = angle + anglespd;
    return limit(7.0f * l + 7.0f * r, 5.0f);
}

void Fish::updateshared(world& w, canvas& p)
{
    sharedpass& s = w.sharing;
    const float wrapright = static_cast<float>(w.settings.width) + wrapmargin;
    const float wrapbottom = static_cast<float>(w.settings.height) + wrapmargin;
    // Each fish's turn on its own, whichever thread takes it: what its
    // brain is told and says, the turn, the move and the senses against the
    // pellets as the step found them. A fish touches nothing but itself and
    // its brain's own islands (a brain that kept its energies aside brings
    // back its own), and no pellet moves before the next round.
    food::ready(w);
    // The map of eaten places is laid out now, so that each fish finds its
    // cell in this round; nothing is eaten before the next.
    s.moved.clear(w.settings.width, w.settings.height);
    const int threads = w.stepthreads();
    constexpr std::size_t piece = batch::most;
    const std::size_t fish = w.allfish.size();
    const std::size_t pieces = (fish + piece - 1) / piece;
    s.turns.resize(fish);
    s.senses.resize(fish);
    // Whole words: the second round asks a word's 64 cells at once.
    s.cells.resize(pieces * piece);
    s.alive.resize(pieces);
    s.stops.resize(pieces);
    s.overs.resize(pieces);
    s.found.resize(static_cast<std::size_t>(threads));
    // In pieces of 64 fish, each worked through by one thread, so that the
    // fish a few ahead, whose places the cells are asked for, are not being
    // moved by another meanwhile; a piece writes one word of `alive`,
    // `stops` and `overs`, and its fish's turns, senses and cells.
    const float hungerrate = w.settings.hungerrate;
    const std::shared_ptr<Fish>* const all = w.allfish.data();
    sharedpass::turn* const allturns = s.turns.data();
    food::senses* const allsenses = s.senses.data();
    std::uint32_t* const allcells = s.cells.data();
    sharedfor<handout::balanced>(threads, static_cast<std::int64_t>(pieces), [&](std::int64_t at) {
        const std::size_t begin = static_cast<std::size_t>(at) * piece;
        const std::size_t end = std::min(fish, begin + piece);
        std::vector<food::nearby>& found = s.found[static_cast<std::size_t>(sharingthread())].found;
        // The fish lie apart in memory: the next piece's are asked for
        // while this one is worked on (a thread mostly takes the next).
        for (std::size_t k = end; k < std::min(fish, end + piece); ++k) __builtin_prefetch(all[k].get());
        for (std::size_t k = begin; k < begin + piece; ++k) allcells[k] = 0;
        batch b;
        b.turn(all + begin, end - begin, hungerrate);
        std::uint64_t stops = 0, overs = 0;
        for (std::size_t i = 0; i < b.n; ++i) {
            Fish& f = b.swim(w, i);
            const food::senses sensed = f.sensefood(w, found);
            f.smell(sensed);
            const float fx = f.x, fy = f.y;
            const bool more =
                sensed.close != nullptr || fx < -wrapmargin || fx > wrapright || fy < -wrapmargin || fy > wrapbottom;
            const bool over = std::fabs(f.hunger) > 1.0f;
            const std::size_t k = begin + b.index[i];
            allsenses[k] = sensed;
            allturns[k] = {fx, fy, more, over};
            const std::uint32_t cell = s.moved.cellof(fx, fy);
            if (over) overs |= std::uint64_t{1} << b.index[i];
            if (more || cell == food::eatenplaces::none)
                stops |= std::uint64_t{1} << b.index[i];
            else
                allcells[k] = cell;
        }
        s.alive[static_cast<std::size_t>(at)] = b.alive;
        s.stops[static_cast<std::size_t>(at)] = stops;
        s.overs[static_cast<std::size_t>(at)] = overs;
    });
    // The rest in registry order. A fish near a pellet that an earlier one
    // ate in this step (where it was, or where it went) senses again, as
    // the one-thread pass would have it. The round stops only at the fish
    // the first marked, at those out of hunger's range until one of them
    // has died, and at those in a cell of the map that a pellet eaten
    // before them marked: the rest have nothing to do. Once a fish in a
    // word eats, the cells of the fish after it in the word are asked
    // again.
    bool died = false;
    std::int32_t alive = 0;
    const auto marked = [&](std::size_t word, std::uint64_t among) {
        return s.moved.marked(allcells + word * piece, among);
    };
    for (std::size_t word = 0; word < pieces; ++word) {
        const std::uint64_t living = s.alive[word];
        alive += __builtin_popcountll(living);
        std::uint64_t todo = w.drawing ? living : s.stops[word] | (died ? 0 : s.overs[word]) | marked(word, living);
        while (todo != 0) {
            const unsigned b = static_cast<unsigned>(__builtin_ctzll(todo));
            todo &= todo - 1;
            const std::size_t i = word * piece + b;
            const sharedpass::turn& t = s.turns[i];
            const bool maybe = s.moved.near(t.x, t.y);
            if (!maybe && !t.more && !(t.over && !died) && !w.drawing) continue;
            Fish& f = *w.allfish[i];
            if (w.drawing) f.draw(p, w.byfounder);
            food::senses senses = s.senses[i];
            if (maybe && f.sensesmoved(s.moved)) {
                senses = f.sensefood(w, w.pelletcells.found);
                f.smell(senses);
            }
            if (senses.close) {
                f.eat(w, *senses.close, &s.moved);
                const std::uint64_t after = living & ~((std::uint64_t{2} << b) - 1);
                todo |= marked(word, after & ~todo);
            }
            f.endturn(w, died, wrapright, wrapbottom);
        }
    }
    w.alivecount = alive;
}

// The end of a fish's turn in either pass: the first fish out of hunger's
// range in the pass dies, and a fish past an edge comes in at the other.
[[gnu::always_inline]] inline void Fish::endturn(const world& w, bool& died, float wrapright, float wrapbottom)
{
    if (!died && std::fabs(hunger) > 1.0f) {
        alive = 0;
        life = w.simstep;
        died = true;
    }
    if (x < -wrapmargin) x = wrapright;
    if (x > wrapright) x = -wrapmargin;
    if (y < -wrapmargin) y = wrapbottom;
    if (y > wrapbottom) y = -wrapmargin;
}

// Standing still moves nothing: with a finite heading the step is a zero,
// which leaves any position but -0 as it is.
bool Fish::moves(float speed) const
{
    return speed != 0.0f || !std::isfinite(angle) || x == 0.0f || y == 0.0f;
}

std::array<int, 3> foundercolour(std::int64_t founder)
{
    // Twelve colours apart from the water, the pellets and the bars.
    static constexpr std::array<int, 3> palette[] = {{230, 25, 75},   {255, 225, 25}, {0, 130, 200},   {245, 130, 48},
                                                     {145, 30, 180},  {70, 240, 240}, {240, 50, 230},  {170, 110, 40},
                                                     {250, 190, 212}, {0, 128, 128},  {220, 190, 255}, {128, 128, 128}};
    return palette[static_cast<std::uint64_t>(founder - 1) % std::size(palette)];
}

void Fish::draw(canvas& p, bool byfounder) const
{
    const sincosine& h = heading();
    const whiskertrig& b = whiskers();
    p.setcolour(100, 255, 100);
    p.line(x, y, x + 30.0f * b.cr, y + 30.0f * b.sr);
    p.line(x, y, x + 30.0f * b.cl, y + 30.0f * b.sl);
    if (byfounder) {
        const auto c = foundercolour(founder);
        p.setcolour(c[0], c[1], c[2]);
    } else {
        p.setcolour(0, 50, 255);
    }
    p.fillellipse(x - 20.0f, y - 20.0f, 40.0f, 40.0f);
    p.setcolour(255, 255, 255);
    p.line(x, y, x + 30.0f * h.fc, y + 30.0f * h.fs);

    // Hunger bar: green and full when sated, red and empty when starving.
    p.setcolour(colourcomponent((hunger + 1.0f) / 2.0f * 255.0f), colourcomponent((1.0f - hunger) / 2.0f * 255.0f), 0);
    p.setblend();
    p.setalpha(0.5f);
    p.fillrect(x - 20.0f, y - 35.0f, (1.0f - hunger) / 2.0f * 40.0f, 5.0f);
    p.setalpha(1.0f);

    p.setcolour(255, 255, 255);
    p.text(x - 10.0f, y - 10.0f, std::to_string(gen));
}

void Fish::checkfood(world& w)
{
    takein(w, sensefood(w, w.pelletcells.found));
}

[[gnu::always_inline]] inline food::senses Fish::sensefood(world& w, std::vector<food::nearby>& found) const
{
    return food::sense(
        w, x, y, [this] { return tips(); }, found);
}

[[gnu::always_inline]] inline food::whiskertips Fish::tips() const
{
    const whiskertrig& b = whiskers();
    return {x + 30.0f * b.cl, y + 30.0f * b.sl, x + 30.0f * b.cr, y + 30.0f * b.sr};
}

bool Fish::sensesmoved(const food::eatenplaces& moved) const
{
    const food::whiskertips t = tips();
    return moved.any(moved.cellof(x, y), [&](food::place p) { return food::counts(p, t, x, y); });
}

[[gnu::always_inline]] inline void Fish::takein(world& w, const food::senses& s, food::eatenplaces* moved)
{
    smell(s);
    if (food* f = s.close) eat(w, *f, moved);
}

[[gnu::always_inline]] inline void Fish::smell(const food::senses& s)
{
    brain.findneuron(brainnames::foodlft).setenergy(s.left);
    brain.findneuron(brainnames::foodrgt).setenergy(s.right);
}

[[gnu::always_inline]] inline void Fish::eat(world& w, food& f, food::eatenplaces* moved)
{
    const float nx = w.rng.between(0, w.settings.width);
    const float ny = w.rng.between(0, w.settings.height);
    if (moved) moved->add({f.x, f.y}), moved->add({nx, ny});
    food::moveto(w, f, nx, ny);
    hunger = hunger - w.settings.pelletvalue;
    ++eaten;
    ++lifeeaten;
    ++w.eaten;
}

void Fish::remove(world& w)
{
    for (auto it = w.allfish.begin(); it != w.allfish.end(); ++it) {
        if (it->get() == this) {
            w.allfish.erase(it);
            return;
        }
    }
}

}  // namespace neurotank
