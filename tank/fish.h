#pragma once
// A fish: a body in the tank steered by its own brain. It feels its
// heartbeat, its hunger and the smell of food at its two whisker tips, and
// its "left" and "right" neurons turn it and drive it.

#include "brain/neuralnet.h"
#include "platform/canvas.h"
#include "tank/degrees.h"
#include "tank/food.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace neurotank {

struct world;
struct Fish;

// A founder's colour, one of a fixed twelve: its fish in the tank (key l)
// and its line in a Muller plot.
std::array<int, 3> foundercolour(std::int64_t founder);

// What the shared fish pass keeps between its two rounds: each fish's turn
// as the first left it, which fish the second has to stop at, each
// thread's list of nearby pellets, and the places of the pellets eaten so
// far in the step.
struct sharedpass {
    // By the fish's place in the registry, for a fish alive: where it
    // sensed; whether the second round has more to do than look for
    // pellets eaten near it (a pellet to eat, a wrap); whether it is out
    // of hunger's range (it dies if no fish before it did). Its senses lie
    // apart: the second round reads them only for the few fish it stops at.
    struct turn {
        float x, y;
        bool more, over;
    };
    std::vector<turn> turns;
    std::vector<food::senses> senses;
    // Each fish's cell in the map of eaten places (0 for a fish the second
    // round stops at anyway: dead, with a pellet to eat or a wrap, or
    // outside the map), which the round asks of every fish it passes once
    // a pellet was eaten.
    std::vector<std::uint32_t> cells;
    // A bit a fish, 64 to a word, a word the first round's piece: the fish
    // alive; those the second round stops at whatever was eaten (a pellet
    // to eat, a wrap, outside the map); and those out of hunger's range,
    // which it stops at until one of them dies (often thousands wait their
    // turn to die, one a step).
    std::vector<std::uint64_t> alive, stops, overs;
    // A cache line each: threads that wrote to neighbouring lists would
    // take the line from each other at every pellet.
    struct alignas(64) list {
        std::vector<food::nearby> found;
    };
    std::vector<list> found;
    food::eatenplaces moved;
};

struct Fish {
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;  // degrees, 0 along +x, 90 down the screen; never normalised
    float anglespd = 0.0f;
    float hunger = 0.0f;
    std::int32_t heartcount = 0;
    std::uint8_t hearton = 0;
    neuralnet brain;
    std::uint8_t alive = 0;
    std::int64_t life = 0;  // simstep of the last death; 0 until the first
    std::int32_t gen = 0;
    std::int64_t eaten = 0;  // pellets eaten in this generation
    // Its line: its id (from 1, in order of birth), its parent's (0 for a
    // first fish) and its founder's, the first fish its line goes back to;
    // the parent links from it to its founder; how many thresholds and
    // weights its birth changed; pellets eaten over its life; turnovers
    // survived.
    std::int64_t id = 0;
    std::int64_t parent = 0;
    std::int64_t founder = 0;
    std::int32_t depth = 0;
    std::int32_t mutations = 0;
    std::int64_t lifeeaten = 0;
    std::int32_t turnovers = 0;

    // One step for every living fish: senses, turn, move, draw, eat, at most
    // one death, wrap. Keeps `alivecount`.
    static void update(world& w, canvas& p);
    // `byfounder`: the body in its founder's colour, one of a fixed few.
    void draw(canvas& p, bool byfounder = false) const;
    void checkfood(world& w);
    // A living fish at the end of `allfish`, holding `brain` itself, with
    // the next id: a child of `parent`, or a first fish.
    static std::shared_ptr<Fish> Create(world& w, float x, float y, float angle, neuralnet brain,
                                        const Fish* parent = nullptr);
    // The live picture of the brain beside the fish.
    void drawnnet(canvas& p) const;
    // A fresh brain of the template: 27 draws, thresholds then weights.
    static neuralnet MakeBrain(world& w);
    // Each threshold and weight is replaced by a fresh draw with a chance of
    // 1 in 50; how many were.
    int makemistake(world& w);
    // Out of `allfish`; nothing else changes.
    void remove(world& w);

    // Cosine and sine of the heading, and of the two whisker directions
    // (angle - 30 to the left, angle + 30 to the right). Derived from `angle`
    // and kept until it changes, so a fish swimming straight, or not at all,
    // costs no trigonometry; the whiskers' are only worked out when asked.
    struct whiskertrig {
        float cl, sl, cr, sr;
    };
    const sincosine& heading() const;
    const whiskertrig& whiskers() const;

    // The smells at the whisker tips and the pellet it could eat, gathering
    // the pellets near it in `found`; and those senses taken in (a pellet
    // eaten is moved, its place before and after added to `moved`, if
    // given).
    food::senses sensefood(world& w, std::vector<food::nearby>& found) const;
    food::whiskertips tips() const;
    // Whether a pellet eaten so far in the step, where it was or where it
    // went, counts in what the fish senses now: if none does, its senses
    // are what they were before any pellet moved.
    bool sensesmoved(const food::eatenplaces& moved) const;
    void takein(world& w, const food::senses& s, food::eatenplaces* moved = nullptr);
    // The two halves of takein: the smells told to the brain, and pellet
    // `f` eaten.
    void smell(const food::senses& s);
    void eat(world& w, food& f, food::eatenplaces* moved);

private:
    // Up to 64 fish of the registry at once, as both passes take them: each
    // living fish's turn (`living`, n of them, the k-th at place index[k]
    // of the 64, bit k of `alive`), then the headings of those that move,
    // worked out side by side so that they do not wait for each other; then
    // each swims in turn, with the pellets' cells around the fish a few
    // ahead asked for meanwhile.
    struct batch {
        static constexpr std::size_t most = 64;
        Fish* living[most];
        std::uint8_t index[most];
        float speeds[most];
        bool moving[most];
        std::size_t n = 0;
        std::uint64_t alive = 0;
        void turn(const std::shared_ptr<Fish>* fish, std::size_t count, float hungerrate);
        Fish& swim(const world& w, std::size_t i);
    };
    // The heartbeat, the hunger and the turn of one step; the speed to swim
    // at. In two halves: what the brain is told and what it says (the
    // motors' energies), then the turn and the speed from those.
    float turn(float hungerrate);
    void feel(float hungerrate, float& l, float& r);
    float steer(float l, float r);
    // update with each fish's turn, move and senses shared among threads
    // and the rest (eating, dying, wrapping) in registry order: the same
    // bits.
    static void updateshared(world& w, canvas& p);
    // Dying (at most one fish a pass: `died`) and wrapping past the edges.
    void endturn(const world& w, bool& died, float wrapright, float wrapbottom);
    // Whether swimming at `speed` changes the position.
    bool moves(float speed) const;

    mutable sincosine heading_{};
    mutable whiskertrig whiskers_{};
    mutable std::uint32_t headingangle_ = 0;
    mutable std::uint32_t whiskerangle_ = 0;
    mutable bool headingvalid_ = false;
    mutable bool whiskersvalid_ = false;
};

}  // namespace neurotank
