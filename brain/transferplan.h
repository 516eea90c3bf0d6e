#pragma once
// The propagation step's fast form: how it walks the registries (its
// islands and groups), and what it keeps between steps. The plain form, the
// six passes one after the other, is neuralnet::updatebypasses; this one
// gives the very same bits: docs/propagation.md says why, and the tests
// hold the two together on random networks.
//
// The plan is rebuilt after any change to the wiring or to the registries
// (whatever changes them clears `valid`); writes of energies, thresholds
// and weights through the handles only wake their island.

#include <cstdint>
#include <vector>

namespace neurotank {

class brainpool;

struct transferplan {
    // Where an island stands between two steps.
    enum class phase : std::uint8_t {
        active,     // worked out at every step
        resting,    // its energies are 0 and stay so: passed by
        repeating,  // repeats its last `period` steps: replayed from the history
        heldback,   // passed by, and owes the steps until asked (heldback.cpp)
    };
    struct island {
        std::uint32_t groupend;  // one past its last group, in `dest` and `end`
        phase now = phase::active;
        bool touched = false;     // written into since the last step: worked out next
        bool tiny = false;        // energies close to zero: the next step multiplies the wide way
        bool inhistory = false;   // repeating: its energies are in the history, not the storage
        std::uint8_t calm = 0;    // steps in a row untouched and kept in the history
        std::uint8_t period = 0;  // repeating: the length of its cycle
        // While repeating: the history slots of the first and the last step
        // of its cycle, and of the step its latest step repeated.
        std::uint8_t first = 0, last = 0, replay = 0;
        // While held back: the step its energies in `held` belong to, and the
        // search for a cycle among its later steps (the cycle's length once
        // found, else the steps since `sample` was taken and the steps to
        // wait before the next is).
        std::uint64_t since = 0;
        std::uint32_t cycle = 0, steps = 0, wait = 1;
    };

    bool valid = false;
    std::vector<std::uint32_t> connection;  // slot, grouped
    std::vector<std::uint32_t> src;         // its source neuron's slot
    std::vector<std::uint32_t> dest;        // per group
    std::vector<std::uint32_t> end;         // per group: one past its last entry
    std::vector<island> islands;            // islands[0] stands for no island
    // The last `remembered` computed steps of every untouched island: its
    // sums per group and its connections' energies per entry, at slot
    // tick % remembered, one step's values side by side.
    static constexpr unsigned remembered = 16;
    std::uint64_t tick = 0;                       // steps taken: a brain may be held back for more than 2^32
    bool anyaside = false;                        // some island's energies are not in the storage
    std::vector<float> history;                   // slot * groups + group
    std::vector<float> chistory;                  // slot * entries + entry
    std::vector<std::uint32_t> neuronisland;      // by neuron slot
    std::vector<std::uint32_t> connectionisland;  // by connection slot
    // Held-back islands, per group: their sums as of step `since`, the
    // sample of the cycle search, and the thresholds; per entry: the
    // weights, and the source as an index into the island's sums (its
    // group count for a source that no connection reaches).
    std::vector<float> held, sample, heldthreshold;
    std::vector<float> heldweight;
    std::vector<std::uint32_t> heldsource;

    // Before a write that may wake an island at rest, one that repeats or
    // one held back: the island is marked, and gets its energies into the
    // storage first.
    void touchneuron(brainpool& pool, std::uint32_t slot)
    {
        if (valid) touch(pool, neuronisland[slot]);
    }
    void touchconnection(brainpool& pool, std::uint32_t slot)
    {
        if (valid) touch(pool, connectionisland[slot]);
    }
    // Before a read of an energy of island k of a valid plan: brings its
    // storage up to date.
    void bringup(brainpool& pool, std::uint32_t k)
    {
        if (islands[k].inhistory) settleisland(pool, k);
        if (islands[k].now == phase::heldback) catchup(pool, k);
    }

    // One propagation step over every registered neuron and connection of
    // `pool`, whose live neurons must all be registered. Builds the plan
    // first where it is not valid.
    // Up to `threads` share the islands; the same bits for any number.
    static void step(brainpool& pool, int threads = 1);
    // The pool's storage that the step works on.
    struct storage {
        float* energy;
        const float* fired;
        const float* threshold;
        float* cenergy;
        const float* weight;
    };

    // Every energy as the last step left it, by slot, without changing the
    // pool: for saving.
    void currentenergies(const brainpool& pool, std::vector<float>& energy, std::vector<float>& cenergy) const;
    // Writes the energies that islands keep aside into the storage itself,
    // and gives up holding any back: before the plan is given up.
    void settle(brainpool& pool);

private:
    static void build(brainpool& pool);
    // One island's step: done, its energies kept aside (repeating), or to
    // be held back once every island has stepped.
    enum class stepped : std::uint8_t { done, aside, hold };
    stepped stepisland(const storage& at, std::size_t k, std::uint64_t stepnumber, unsigned slot);
    std::vector<stepped> outcomes;  // by island, of a shared step
    void touch(brainpool& pool, std::uint32_t k)
    {
        if (anyaside) bringup(pool, k);
        // Written into: worked out at the next step, whatever it was.
        islands[k].now = phase::active;
        islands[k].touched = true;
    }
    void settleisland(brainpool& pool, std::size_t k);
    void hold(const brainpool& pool, std::size_t k);
    void catchup(brainpool& pool, std::size_t k);
    // Island k's steps owed, to be made up one after the other, and where:
    // its sums, its cycle search's sample, and the fired energies of its
    // last step.
    struct heldrun {
        std::size_t k;
        island* state;  // the island's or a copy of it
        float* sums;
        float* samples;
        float* fired;
        std::uint64_t owed;
    };
    heldrun startheld(std::size_t k, island& state, float* sums, float* samples, float* fired) const;
    void runheld(std::vector<heldrun>& runs) const;
    void stepheld(heldrun& r) const;
    bool alike(std::size_t a, std::size_t b) const;
    void runlanes(const std::vector<heldrun*>& kin) const;
    void writeheld(const heldrun& r, float* energy, float* cenergy) const;
    void writehistory(std::size_t k, float* energy, float* cenergy) const;
    std::uint32_t groupsbegin(std::size_t k) const { return k == 1 ? 0 : islands[k - 1].groupend; }
    std::uint32_t entriesbegin(std::uint32_t group) const { return group == 0 ? 0 : end[group - 1]; }
};

}  // namespace neurotank
