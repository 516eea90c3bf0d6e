#pragma once
// The propagation step's fast form: how it walks the registries, and the
// step itself. The straightforward form, the six passes one after the other,
// is neuralnet::updatebypasses; this one gives the very same bits (the
// argument is in transferplan.cpp, and the tests hold the two together on
// random networks).
//
// Connections are grouped by destination, in registry order within each
// group: the order in which each neuron's sum must form. Neurons joined by
// connections form islands (in the tank, one brain each); an island whose
// energies are all 0 and whose connections carry weight times 0 is at rest,
// and stays so until something writes an energy, a threshold or a weight in
// it, so a step can pass it by. An island left alone that has come to repeat
// its steps keeps its energies in a short history of them, read from there
// when asked for (see transferplan.cpp).
//
// The plan is rebuilt after any change to the wiring or to the registries:
// whatever changes them clears `valid` (a new or freed element, a removal
// from a registry, setsource and setdestination, and the single passes run
// by hand, which may write into islands at rest). Writes of energies,
// thresholds and weights through the handles only wake their island
// (brainpool::touchneuron, touchconnection).

#include <cstdint>
#include <vector>

namespace neurotank {

class brainpool;

struct transferplan {
    struct island {
        std::uint32_t groupsend;  // into `dest` and `end`
        bool resting = false;
        bool touched = false;
        bool tiny = false;        // energies close to zero: the next step multiplies the wide way
        bool stale = false;       // repeating: its energies are in the history, not the storage
        std::uint8_t calm = 0;    // steps in a row untouched and kept in the history
        std::uint8_t period = 0;  // repeats itself with this period (0: does not)
        // While repeating: the history slots of the first and the last step
        // of its cycle, and of the step its latest step repeated.
        std::uint8_t first = 0, last = 0, replay = 0;
    };

    bool valid = false;
    std::vector<std::uint32_t> connection;  // slot, grouped
    std::vector<std::uint32_t> src;         // its source neuron's slot
    std::vector<std::uint32_t> dest;        // per group
    std::vector<std::uint32_t> end;         // per group: one past its last entry
    std::vector<island> islands;            // islands[0] stands for no island
    // The last `remembered` computed steps of every untouched island: its
    // sums per group and its connections' energies per entry, at slot
    // tick % remembered, one step's values side by side. Dead fish's brains
    // settle into cycles of up to 14 steps.
    static constexpr unsigned remembered = 16;
    std::uint32_t tick = 0;
    bool anystale = false;
    std::vector<float> history;   // slot * groups + group
    std::vector<float> chistory;  // slot * entries + entry
    std::vector<std::uint32_t> entryof;  // by connection slot: its entry in `connection`
    std::vector<std::uint32_t> neuronisland;      // by neuron slot
    std::vector<std::uint32_t> connectionisland;  // by connection slot
    std::vector<std::uint32_t> groupof;           // by neuron slot: its group + 1, or 0

    // Before a write that may wake an island at rest, or one that repeats:
    // the island is marked, and one that repeats gets its energies back
    // from its history first.
    void touchneuron(brainpool& pool, std::uint32_t slot)
    {
        if (valid) touch(pool, neuronisland[slot]);
    }
    void touchconnection(brainpool& pool, std::uint32_t slot)
    {
        if (valid) touch(pool, connectionisland[slot]);
    }

    // One propagation step over every registered neuron and connection of
    // `pool`, whose live neurons must all be registered. Builds the plan
    // first where it is not valid.
    static void step(brainpool& pool);

    // The energy of neuron `slot` as the last step left it, given what its
    // storage holds.
    float neuronenergy(std::uint32_t slot, float stored) const
    {
        if (!anystale || !valid) return stored;
        const island& i = islands[neuronisland[slot]];
        const std::uint32_t g = groupof[slot];
        return i.stale && g != 0 ? history[i.replay * dest.size() + (g - 1)] : stored;
    }
    // The energy of connection `slot` as the last step left it.
    float connectionenergy(const brainpool& pool, std::uint32_t slot) const;
    // Writes the energies that repeating islands keep in their history into
    // the storage itself: before anything else reads or writes there, and
    // before the plan is given up.
    void settle(brainpool& pool);

private:
    static void build(brainpool& pool);
    void touch(brainpool& pool, std::uint32_t k)
    {
        if (islands[k].stale) settleisland(pool, k);
        islands[k].touched = true;
    }
    void settleisland(brainpool& pool, std::size_t k);
};

}  // namespace neurotank
