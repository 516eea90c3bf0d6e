#pragma once
// What must hold for any text given to the tank loader: it is refused with
// a line number, or it loads a tank whose save loads back to the same save
// (the loader takes other spellings of a number than the writer's own), and
// the tank runs, and its save then loads back to the same save too. A
// loaded tank gives each fish a brain of its own. Shared by the fuzzer and the unit test that replays every
// input the fuzzer has kept.

#include "brain/neuralnet.h"
#include "platform/null_platform.h"
#include "tank/frame.h"
#include "tank/tankfile.h"

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace neurotank::fuzzing {

// Gives an empty string when all holds, else what did not.
inline std::string checktankinput(std::string_view input)
{
    world w(1);
    if (const auto read = readtank(input, w); !read) {
        if (read.error().line == 0 || read.error().what.empty()) return "refused without a line or a reason";
        if (!w.allfish.empty() || !w.allfood.empty() || !w.brains.allneurons().empty()) return "refused half loaded";
        return {};
    }
    // What every tank is, seen from the world rather than the file: each
    // fish has a brain of its own, and no neuron or connection belongs to
    // two brains.
    std::set<std::uint32_t> brains, neurons, connections;
    for (const auto& f : w.allfish) {
        if (!f->brain || !brains.insert(f->brain.slot()).second) return "loaded fish that share a brain";
        for (std::size_t i = 0; i < f->brain.neuroncount(); ++i)
            if (!neurons.insert(f->brain.neuronat(i).slot()).second) return "loaded brains that share a neuron";
        for (std::size_t k = 0; k < f->brain.connectioncount(); ++k)
            if (!connections.insert(f->brain.connectionat(k).slot()).second)
                return "loaded brains that share a connection";
    }
    // Each fish has an id of its own below nextid, and a node in the tree of
    // lines, whose nodes hang from nodes it holds.
    std::set<std::int64_t> ids;
    for (const auto& f : w.allfish) {
        if (f->id < 1 || f->id >= w.nextid || !ids.insert(f->id).second) return "loaded fish that share an id";
        if (!w.lineage.nodes().count(f->id)) return "loaded a fish with no node in the lineage";
    }
    for (const auto& [id, n] : w.lineage.nodes())
        if (n.parent != 0 && (n.parent >= id || !w.lineage.nodes().count(n.parent)))
            return "loaded a lineage whose node hangs from no earlier node";
    // Saved, it loads back to the same save.
    const auto roundtrip = [](const world& from, const char* when) -> std::string {
        const auto saved = writetank(from);
        if (!saved) return std::string(when) + " but cannot be saved: " + saved.error();
        world back(2);
        if (const auto read = readtank(*saved, back); !read)
            return std::string(when) + " and saved a tank that does not load: line " +
                   std::to_string(read.error().line) + ": " + read.error().what;
        const auto again = writetank(back);
        if (!again || *again != *saved) return std::string(when) + " and saved a tank that loads back differently";
        return {};
    };
    if (std::string why = roundtrip(w, "loaded"); !why.empty()) return why;
    nullplatform p;
    nullconsole none;
    w.drawing = 0;
    runfor(w, p, none, static_cast<std::int64_t>(w.generation) + 2, 200);
    if (std::string why = roundtrip(w, "ran"); !why.empty()) return why;
    return {};
}

}  // namespace neurotank::fuzzing
