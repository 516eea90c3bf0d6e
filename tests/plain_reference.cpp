/*
 * Runs a seeded simulation in which small neuron nets steer fish among pellets, and reports it as
 * text lines and state digests. run places the pellets, then the fish with their nets, and calls
 * frame until a generation or frame limit is reached. A frame moves the living fish, passes energy
 * through the nets and, once it began with no fish alive, lets turnover drop the early dead and
 * add mutated copies of the survivors. Randomness comes from one generator, so moving, adding or
 * removing a draw changes the rest of the run.
 */
#include "plain_reference.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace plainreference {

namespace {

struct Neuron {
    float threshold, energy;
    std::string name;
};
struct Connection {
    Neuron *src, *dest;
    float weight, energy;
};
struct Net {
    std::vector<Neuron*> neurons;
    std::vector<Connection*> connections;
    // Returns the first neuron whose text matches, or null. fishupdate dereferences the result
    // unchecked, so a net given to a fish must contain the names looked up there.
    Neuron* find(const std::string& name) const
    {
        for (Neuron* n : neurons)
            if (n->name == name) return n;
        return nullptr;
    }
};
struct Food {
    float x, y;
};
struct Fish {
    float x, y, angle, anglespd = 0, hunger = 0;
    int heartcount = 0;
    int hearton = 0;
    Net* brain;
    int alive = 1;
    // The simstep of the latest death; 0 means the fish has never died. turnover relies on that to
    // pass over newborns, and a survivor keeps its old value until it dies again.
    std::int64_t life = 0;
    int gen = 0;
};

// The registries own the objects; the pointers in nets, connections and fish do not. Registry
// order is part of the state, because the digests hash in that order and float sums depend on it.
struct sim {
    std::mt19937 gen;
    std::vector<std::unique_ptr<Food>> allfood;
    std::vector<std::shared_ptr<Fish>> allfish;
    std::vector<std::unique_ptr<Net>> allnets;
    std::vector<std::unique_ptr<Neuron>> allneurons;
    std::vector<std::unique_ptr<Connection>> allconnections;
    int generation = 0, alivecount = 0, survivorset = 0;
    std::int64_t simstep = 0, survivorstep = 0;
    std::vector<std::string> lines, digests;

    // Hashes dead fish and their brains along with the living. The casts to int64 select the
    // overload that feeds eight bytes, so changing a field's width leaves the fingerprint alone.
    std::string digestnow() const
    {
        fingerprint fish, pellets, brains;
        for (const auto& f : allfish) {
            for (float v : {f->x, f->y, f->angle, f->anglespd, f->hunger}) fish.add(v);
            for (std::int64_t v : {std::int64_t{f->heartcount}, std::int64_t{f->hearton}, std::int64_t{f->alive},
                                   f->life, std::int64_t{f->gen}})
                fish.add(v);
        }
        for (const auto& p : allfood) pellets.add(p->x), pellets.add(p->y);
        for (const auto& n : allneurons) brains.add(n->energy), brains.add(n->threshold);
        for (const auto& c : allconnections) brains.add(c->weight), brains.add(c->energy);
        // The two draws are taken from a copy of the generator, so making a digest does not
        // advance the run.
        sim ahead(0, set);
        ahead.gen = gen;
        const float a = ahead.draw(0, 1), b = ahead.draw(0, 1);
        return digest(generation, simstep, fish, pellets, brains, a, b);
    }

    tanksize set;

    explicit sim(std::uint32_t seed, const tanksize& s = {}) : gen(seed), set(s) {}

    // Uses one generator output per call and accepts the bounds in either order. The lower bound
    // can be returned, the upper one cannot unless the two are equal.
    float draw(double a, double b)
    {
        double lo = std::min(a, b), hi = std::max(a, b);
        double f = static_cast<double>(static_cast<std::uint32_t>(gen()) >> 8) / 16777216.0;
        float r = static_cast<float>(lo + f * (hi - lo));
        // Rounding to float can land on the upper bound: between 1 and 2 the top fraction gives 2
        // - 2^-24, which rounds to 2 and is moved down to 2 - 2^-23.
        if (r == static_cast<float>(hi)) r = std::nextafter(static_cast<float>(hi), static_cast<float>(lo));
        return r;
    }
    static float cosd(float d) { return static_cast<float>(std::cos(static_cast<double>(d) * (M_PI / 180.0))); }
    static float sind(float d) { return static_cast<float>(std::sin(static_cast<double>(d) * (M_PI / 180.0))); }

    // The returned pointer survives later growth of the registry, since the vector moves its
    // unique_ptrs and not the neurons they own.
    Neuron* neuron(float t, const char* name)
    {
        allneurons.push_back(std::make_unique<Neuron>(Neuron{t, 0.0f, name}));
        return allneurons.back().get();
    }
    Connection* connection(Neuron* s, Neuron* d, float w)
    {
        allconnections.push_back(std::make_unique<Connection>(Connection{s, d, w, 0.0f}));
        return allconnections.back().get();
    }
    Net* net()
    {
        allnets.push_back(std::make_unique<Net>());
        return allnets.back().get();
    }

    Net* makebrain()
    {
        Net* n = net();
        Neuron* heart = neuron(0.0f, "heart");
        Neuron* hunger = neuron(-1.0f, "hunger");
        Neuron* n1 = neuron(draw(-1, 1), "n1");
        Neuron* n2 = neuron(draw(-1, 1), "n2");
        Neuron* n3 = neuron(draw(-1, 1), "n3");
        Neuron* c1 = neuron(draw(-1, 1), "c1");
        Neuron* left = neuron(-1.0f, "left");
        Neuron* right = neuron(-1.0f, "right");
        Neuron* foodlft = neuron(-1.0f, "foodlft");
        Neuron* foodrgt = neuron(-1.0f, "foodrgt");
        // c1 is listed last although it was created before left. mutate draws in this order and
        // copy registers in it, so a copied brain has a different registry order from one built
        // here.
        n->neurons = {heart, hunger, n1, n2, n3, left, right, foodlft, foodrgt, c1};
        Neuron* pairs[][2] = {{heart, n1},   {heart, n2},   {heart, n3},   {hunger, n1},  {hunger, n2}, {hunger, n3},
                              {n1, n2},      {n2, n1},      {n2, n3},      {n3, n2},      {n1, n3},     {n3, n1},
                              {foodlft, n1}, {foodlft, n2}, {foodrgt, n3}, {foodrgt, n1}, {n1, left},   {n2, left},
                              {n3, right},   {n1, right},   {n1, c1},      {n2, c1},      {n3, c1}};
        for (auto& p : pairs) {
            const float w = draw(-1, 1);
            n->connections.push_back(connection(p[0], p[1], w));
        }
        return n;
    }

    // Connections are rewired by position, so both ends must be in src->neurons. Thresholds and
    // weights carry over; energies start at 0.
    Net* copy(Net* src)
    {
        Net* n = net();
        for (Neuron* x : src->neurons) n->neurons.push_back(neuron(x->threshold, x->name.c_str()));
        for (Connection* c : src->connections) {
            auto pos = [&](Neuron* x) {
                return std::find(src->neurons.begin(), src->neurons.end(), x) - src->neurons.begin();
            };
            n->connections.push_back(connection(n->neurons[pos(c->src)], n->neurons[pos(c->dest)], c->weight));
        }
        return n;
    }

    // Destroys the net and its parts. The net itself goes last because the first two steps read
    // its lists, and no fish may use this brain afterwards.
    void withdraw(Net* n)
    {
        std::erase_if(allconnections,
                      [&](auto& c) { return std::count(n->connections.begin(), n->connections.end(), c.get()) > 0; });
        std::erase_if(allneurons,
                      [&](auto& x) { return std::count(n->neurons.begin(), n->neurons.end(), x.get()) > 0; });
        std::erase_if(allnets, [&](auto& x) { return x.get() == n; });
    }

    void makefish(float x, float y, Net* brain)
    {
        auto f = std::make_shared<Fish>();
        f->x = x;
        f->y = y;
        f->angle = 0;
        f->brain = brain;
        // Truncation gives 0 to 18, so hearts start out of step. A fish starting at 18 flips its
        // heart on its third frame, and from then on every 21 frames.
        f->heartcount = static_cast<int>(draw(0, 19));
        f->gen = generation;
        allfish.push_back(f);
    }

    void mutate(Net* n)
    {
        // With mutation 50 the truncated draw is 0 to 49 and must equal 20, one chance in 50. The
        // remainder keeps the target reachable for small settings: 10 gives 0 to 9 against 0. The
        // setting must not be 0. A hit costs a second draw, so the number of draws varies.
        for (Neuron* x : n->neurons)
            if (static_cast<int>(draw(set.mutation, 0)) == 20 % set.mutation) x->threshold = draw(-1, 1);
        for (Connection* c : n->connections)
            if (static_cast<int>(draw(set.mutation, 0)) == 20 % set.mutation) c->weight = draw(-1, 1);
    }

    // A pellet counts 1 up to distance 15, then (50 - d) / 50: 0.4 at 30 and nothing from 50 on.
    // The sum is rounded to float after each pellet, so pellet order can affect the last bits.
    float smell(float x, float y)
    {
        float s = 0;
        for (auto& p : allfood) {
            double dx = static_cast<double>(x) - p->x, dy = static_cast<double>(y) - p->y;
            double d = std::sqrt(dx * dx + dy * dy);
            if (d <= 15.0)
                s = static_cast<float>(s + 1.0);
            else if (d < 50.0)
                s = static_cast<float>(s + (50.0 - d) / 50.0);
        }
        return s;
    }

    Food* closefood(float x, float y)
    {
        double best = 10000.0;
        Food* c = nullptr;
        for (auto& p : allfood) {
            double dx = static_cast<double>(x) - p->x, dy = static_cast<double>(y) - p->y;
            double d = std::sqrt(dx * dx + dy * dy);
            // The strict comparison lets the earlier pellet win a tie.
            if (d < best) {
                best = d;
                c = p.get();
            }
        }
        return best < 25.0 ? c : nullptr;
    }

    void fishupdate()
    {
        alivecount = 0;
        bool died = false;
        for (auto& fp : allfish) {
            Fish& f = *fp;
            if (!f.alive) continue;
            // Counted before this frame's death, so a fish dying now still counts and its loss
            // shows in the next frame.
            ++alivecount;
            f.hunger = f.hunger + set.hungerrate;
            if (++f.heartcount > 20) {
                f.hearton = 1 - f.hearton;
                f.heartcount = 0;
            }
            f.brain->find("heart")->energy = static_cast<float>(f.hearton);
            f.brain->find("hunger")->energy = f.hunger;
            // These energies were left by the previous frame's propagate; what is sensed below can
            // affect steering in the next frame at the earliest.
            float L = f.brain->find("left")->energy, R = f.brain->find("right")->energy;
            f.anglespd = ((f.anglespd - 5.0f * L) + 5.0f * R) * 0.9f;
            if (f.anglespd > 4.0f) f.anglespd = 4.0f;
            if (f.anglespd < -4.0f) f.anglespd = -4.0f;
            f.angle = f.angle + f.anglespd;
            float speed = 7.0f * L + 7.0f * R;
            if (speed > 5.0f) speed = 5.0f;
            if (speed < -5.0f) speed = -5.0f;
            f.x = f.x + cosd(f.angle) * speed;
            f.y = f.y + sind(f.angle) * speed;
            f.brain->find("foodlft")->energy =
                smell(f.x + 30.0f * cosd(f.angle - 30.0f), f.y + 30.0f * sind(f.angle - 30.0f));
            f.brain->find("foodrgt")->energy =
                smell(f.x + 30.0f * cosd(f.angle + 30.0f), f.y + 30.0f * sind(f.angle + 30.0f));
            // The eaten pellet moves at once, so fish later in the list already smell and reach it
            // at its new place.
            if (Food* p = closefood(f.x, f.y)) {
                p->x = draw(0, set.width);
                p->y = draw(0, set.height);
                f.hunger = f.hunger - set.pelletvalue;
            }
            // Overeating kills too: from hunger 0, two quick pellets at 0.7 lead to about -1.4.
            // Only one fish dies per frame; another past the limit must wait, which keeps the
            // lives within a generation distinct.
            if (std::fabs(f.hunger) > 1.0f && !died) {
                f.alive = 0;
                f.life = simstep;
                died = true;
            }
            const float right = static_cast<float>(set.width) + 20.0f, bottom = static_cast<float>(set.height) + 20.0f;
            if (f.x < -20.0f) f.x = right;
            if (f.x > right) f.x = -20.0f;
            if (f.y < -20.0f) f.y = bottom;
            if (f.y > bottom) f.y = -20.0f;
        }
    }

    void propagate()
    {
        // Written as a negated comparison so that a NaN energy is cleared as well.
        for (auto& n : allneurons)
            if (!(n->energy >= n->threshold)) n->energy = 0.0f;
        for (auto& c : allconnections) c->energy = 0.0f;
        // Signals are stored for all connections before any neuron changes, so each reads the same
        // earlier state whatever the registry order.
        for (auto& c : allconnections) c->energy = c->weight * c->src->energy;
        for (auto& n : allneurons) n->energy = n->energy >= n->threshold ? 0.0f : n->energy * 0.98f;
        // The neurons all stand at 0 here, so the new energy is the sum of the incoming signals.
        // The last pass keeps it only if it reaches the threshold: 0.5 through weight 0.4 gives
        // 0.2, lost at threshold 0.3.
        for (auto& c : allconnections) c->dest->energy = c->dest->energy + c->energy;
        for (auto& n : allneurons)
            if (!(n->energy >= n->threshold)) n->energy = 0.0f;
    }

    void turnover()
    {
        ++generation;
        survivorset = 0;
        lines.push_back(std::to_string(generation - 1) + "  length: " + std::to_string(simstep));
        for (std::size_t i = 0; i < allfish.size();) {
            // A copy of the shared pointer, not a reference: makefish may reallocate the list, and
            // after the erase below f->brain is still needed by withdraw.
            auto f = allfish[i];
            // With 21 fish and 11 survivors, the eleventh death leaves 10 alive and its step
            // becomes survivorstep. That fish and the 10 outliving it pass, and each adds a child,
            // making 22.
            if (f->life >= survivorstep && f->life > 0) {
                lines.push_back("good " + std::to_string(f->life));
                f->alive = 1;
                f->hunger = 0.0f;
                Net* c = copy(f->brain);
                float y = draw(0, set.height);
                float x = draw(0, set.width);
                makefish(x, y, c);
                // Runs after makefish has drawn the heart count, and touches only the child's net;
                // the parent's brain stays as it was.
                mutate(c);
                ++i;
            } else if (f->life > 0) {
                lines.push_back("bad " + std::to_string(f->life));
                allfish.erase(allfish.begin() + static_cast<std::ptrdiff_t>(i));
                withdraw(f->brain);
            } else {
                // Children appended during this loop are reached too, and their life of 0 sends
                // them here.
                ++i;
            }
        }
        simstep = 0;
        digests.push_back(digestnow());
    }

    void frame()
    {
        ++simstep;
        fishupdate();
        propagate();
        // The drop was caused by a death in the previous frame, hence simstep - 1. This must
        // precede turnover, which compares lives with it; with survivors at 1 both happen in the
        // same frame.
        if (alivecount <= set.survivors - 1 && survivorset == 0) {
            survivorstep = simstep - 1;
            survivorset = 1;
        }
        if (alivecount == 0) turnover();
    }
};

}  // namespace

result run(std::uint32_t seed, int generations, std::int64_t maxframes, const tanksize& settings)
{
    sim s(seed, settings);
    for (int i = 0; i < settings.pellets; ++i) {
        // y is drawn before x, here and for the fish; swapping them would give another tank for
        // the same seed.
        float y = s.draw(0, settings.height);
        float x = s.draw(0, settings.width);
        s.allfood.push_back(std::make_unique<Food>(Food{x, y}));
    }
    for (int i = 0; i < settings.fish; ++i) {
        Net* b = s.makebrain();
        float y = s.draw(0, settings.height);
        float x = s.draw(0, settings.width);
        s.makefish(x, y, b);
    }
    result r;
    while (s.generation < generations && r.frames < maxframes) {
        s.frame();
        ++r.frames;
        // Every fish dead: the next frame turns the generation over.
        if (std::none_of(s.allfish.begin(), s.allfish.end(), [](const auto& f) { return f->alive; }))
            s.digests.push_back(s.digestnow());
    }
    r.lines = std::move(s.lines);
    r.digests = std::move(s.digests);
    // Added however the loop ended, so it can repeat the digest before it when the last frame
    // already recorded one.
    r.digests.push_back(s.digestnow());
    return r;
}

}  // namespace plainreference
