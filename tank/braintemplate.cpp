/*
 * Builds brains of the one template, reads their parameters back, and mutates them. The name
 * numbers index thresholds and made neurons alike, and position k in templatewiring stands for the
 * k-th connection throughout, so the CSV names, the CSV values and brainvalues agree only while
 * those orders do. Random draws are kept apart in drawnvalues(), so that making a brain and
 * skipping one use up the same amount of randomness.
 */
#include "tank/braintemplate.h"

#include "base/numbers.h"
#include "tank/world.h"
#include "tank/fish.h"

#include <cassert>

namespace neurotank {

void internbrainnames(brainpool& pool)
{
    for (std::uint32_t id = 0; id < brainnames::count; ++id) {
        // The call stays outside the assert, so names are interned even where asserts are compiled
        // out.
        [[maybe_unused]] const std::uint32_t got = pool.intern(brainnames::text[id]);
        assert(got == id && "the template's names must be the pool's first");
    }
}

using namespace brainnames;

std::string brainparameternames()
{
    std::string out;
    for (std::uint32_t id = 0; id < count; ++id) out += (id ? ",threshold_" : "threshold_") + std::string(text[id]);
    for (const auto& [from, to] : templatewiring)
        out += ",weight_" + std::string(text[from]) + "_" + std::string(text[to]);
    return out;
}

std::string brainparameters(const neuralnet& brain)
{
    std::string out;
    const auto put = [&out](float v) {
        if (!out.empty()) out += ',';
        if (std::isnan(v))
            out += "nan";
        else
            appendfloat(out, v);
    };
    // Same order as brainparameternames(), or values would land under the wrong columns.
    for (std::uint32_t id = 0; id < count; ++id) put(brain.findneuron(id).getthreshold());
    for (std::size_t k = 0; k < templatewiring.size(); ++k) put(brain.connectionat(k).getweight());
    return out;
}

namespace {

// A fresh brain's parameters, drawn as start-up draws them: the hidden
// thresholds in name order (c1 sixth), then the weights.
brainvalues drawnvalues(world& w)
{
    brainvalues v;
    for (std::uint32_t id = 0; id < count; ++id) {
        // A fixed value takes no draw: four thresholds and 23 weights make 27 draws per brain.
        v.thresholds[id] = -1.0f;
        if (id == heart)
            v.thresholds[id] = 0.0f;
        else if (id == n1 || id == n2 || id == n3 || id == c1)
            v.thresholds[id] = w.rng.between(-1, 1);
    }
    for (float& weight : v.weights) weight = w.rng.between(-1, 1);
    return v;
}

}  // namespace

neuralnet Fish::MakeBrain(world& w)
{
    return brainof(w, drawnvalues(w));
}

brainvalues valuesof(const neuralnet& brain)
{
    brainvalues v;
    for (std::uint32_t id = 0; id < count; ++id) v.thresholds[id] = brain.findneuron(id).getthreshold();
    for (std::size_t k = 0; k < templatewiring.size(); ++k) v.weights[k] = brain.connectionat(k).getweight();
    return v;
}

neuralnet brainof(world& w, const brainvalues& v)
{
    brainpool& pool = w.brains;
    const neuralnet net = neuralnet::Create(pool);
    // Created in name order, so that the wiring's numbers index it directly; the list order
    // applies only to joining the net.
    neuron made[count];
    for (std::uint32_t id = 0; id < count; ++id) made[id] = neuron::Create(pool, v.thresholds[id], text[id]);
    for (std::uint32_t id : templatelistorder) net.addneuron(made[id]);
    connection links[templatewiring.size()];
    for (std::size_t k = 0; k < templatewiring.size(); ++k)
        links[k] = connection::Create(pool, made[templatewiring[k][0]], made[templatewiring[k][1]], v.weights[k]);
    for (const connection& c : links) net.addconnection(c);
    return net;
}

void skipbrain(world& w)
{
    static_cast<void>(drawnvalues(w));
}

// Gives each threshold, then each weight, its chance to be replaced by a new draw, and returns how
// many were. Thresholds that drawnvalues() fixes, such as the heart's, can change here too.
int Fish::makemistake(world& w)
{
    int changed = 0;
    // One draw per element; a second only for the one in M that changes
    // (M = 50: a draw of 20).
    const int m = w.settings.mutation;
    // The remainder keeps the target below a positive m: 20 for m = 50, but 4 for m = 8.
    const auto hit = [&w, m] { return static_cast<int>(w.rng.between(m, 0)) == 20 % m; };
    const std::size_t neurons = brain.neuroncount();
    for (std::size_t i = 0; i < neurons; ++i)
        if (hit()) brain.neuronat(i).setthreshold(w.rng.between(-1, 1)), ++changed;
    const std::size_t connections = brain.connectioncount();
    for (std::size_t k = 0; k < connections; ++k)
        if (hit()) brain.connectionat(k).setweight(w.rng.between(-1, 1)), ++changed;
    return changed;
}

}  // namespace neurotank
