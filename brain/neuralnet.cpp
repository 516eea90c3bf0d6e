#include "brain/neuralnet.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>

namespace neurotank {

std::string floattext(float v)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%#.9g", static_cast<double>(v));
    return std::string(buf, static_cast<std::size_t>(n));
}

void neuralnet::printnnet(neuralnet net, console& out)
{
    for (std::size_t i = 0; i < net.neuroncount(); ++i) {
        const neuron n = net.neuronat(i);
        out.writeline("neuron: " + n.getname() + " Energy: " + floattext(n.getenergy()) +
                      " Threshold: " + floattext(n.getthreshold()));
    }
    for (std::size_t k = 0; k < net.connectioncount(); ++k) {
        const connection c = net.connectionat(k);
        out.writeline("connection from " + c.getsource().getname() + " to " + c.getdestination().getname() +
                      "  Weight: " + floattext(c.getweight()));
    }
}

neuralnet neuralnet::Create(brainpool& pool)
{
    return {&pool, pool.newnet()};
}

void neuralnet::addneuron(neuron n) const
{
    auto& d = slotdata();
    d.neuronlist.push_back(n.slot());
    const std::uint32_t name = pool_->neurons.name[n.slot()];
    if (name < brainpool::quicknames && d.firstbyname[name] == 0)
        d.firstbyname[name] = static_cast<std::uint32_t>(d.neuronlist.size());
}

void neuralnet::addconnection(connection c) const
{
    slotdata().connectionlist.push_back(c.slot());
}

void neuralnet::removeneuron(neuron n) const
{
    if (removefirst(slotdata().neuronlist, n.slot())) reindexnames();
}

void neuralnet::removeconnection(connection c) const
{
    removefirst(slotdata().connectionlist, c.slot());
}

void neuralnet::remove() const
{
    removefirst(pool_->allnets, slot_);
}

void neuralnet::reindexnames() const
{
    auto& d = slotdata();
    d.firstbyname.fill(0);
    for (std::size_t i = d.neuronlist.size(); i-- > 0;) {
        const std::uint32_t name = pool_->neurons.name[d.neuronlist[i]];
        if (name < brainpool::quicknames) d.firstbyname[name] = static_cast<std::uint32_t>(i + 1);
    }
}

neuron neuralnet::findneuron(std::string_view name) const
{
    const std::uint32_t id = pool_->nameid(name);
    if (id == brainpool::nonename) return {};
    return findneuron(id);
}

neuron neuralnet::scanforname(std::uint32_t nameid) const
{
    for (std::uint32_t i : slotdata().neuronlist)
        if (pool_->neurons.name[i] == nameid) return {pool_, i};
    return {};
}

namespace {

std::uint32_t rootof(std::vector<std::uint32_t>& parent, std::uint32_t i)
{
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

void buildplan(brainpool& pool)
{
    auto& plan = pool.plan;
    const std::size_t slots = pool.neurons.energy.size();
    const std::uint32_t* src = pool.connections.src.data();
    const std::uint32_t* dest = pool.connections.dest.data();

    // Islands: registered neurons joined by registered connections.
    std::vector<std::uint32_t> parent(slots);
    for (std::uint32_t i = 0; i < slots; ++i) parent[i] = i;
    for (std::uint32_t c : pool.allconnections) parent[rootof(parent, src[c])] = rootof(parent, dest[c]);
    std::vector<std::uint32_t> islandofroot(slots, 0);
    plan.islands.assign(1, {});
    plan.neuronisland.assign(slots, 0);
    std::vector<std::vector<std::uint32_t>> members(1);
    for (std::uint32_t i : pool.allneurons) {
        std::uint32_t& island = islandofroot[rootof(parent, i)];
        if (island == 0) {
            island = static_cast<std::uint32_t>(plan.islands.size());
            plan.islands.push_back({});
            members.emplace_back();
        }
        plan.neuronisland[i] = island;
        members[island].push_back(i);
    }
    plan.connectionisland.assign(pool.connections.energy.size(), 0);
    for (std::uint32_t c : pool.allconnections) plan.connectionisland[c] = plan.neuronisland[dest[c]];

    // Each destination's connections in registry order, then the groups
    // island by island.
    std::vector<std::vector<std::uint32_t>> incoming(slots);
    for (std::uint32_t c : pool.allconnections) incoming[dest[c]].push_back(c);
    plan.connection.clear();
    plan.src.clear();
    plan.dest.clear();
    plan.end.clear();
    for (std::size_t k = 1; k < plan.islands.size(); ++k) {
        for (std::uint32_t i : members[k]) {
            if (incoming[i].empty()) continue;
            for (std::uint32_t c : incoming[i]) {
                plan.connection.push_back(c);
                plan.src.push_back(src[c]);
            }
            plan.dest.push_back(i);
            plan.end.push_back(static_cast<std::uint32_t>(plan.connection.size()));
        }
        plan.islands[k].groupsend = static_cast<std::uint32_t>(plan.dest.size());
    }
    plan.valid = true;
}

}  // namespace

void neuralnet::updatebypasses(brainpool& pool)
{
    neuron::dothreshold(pool);
    connection::clearenergy(pool);
    connection::doweight(pool);
    neuron::clearenergy(pool);
    connection::dotransfer(pool);
    neuron::dothreshold(pool);
}

void neuralnet::update(brainpool& pool)
{
    // Some neuron is out of the registry but still wired: run the passes
    // exactly as written.
    if (pool.detached != 0) return updatebypasses(pool);
    // The same six passes, done the cheap way (every live neuron is
    // registered here, and the order of the neuron passes is free).
    //  1+4. After the first threshold pass every energy is 0 or has reached
    //       its threshold, so the clearing pass empties every neuron: keep
    //       the fired energies aside for the weighting and empty them now.
    //       Run over the storage itself, free slots too, harmlessly.
    //  2+3+5. Each connection's energy is its weight times its source's
    //       fired energy; each destination sums its connections, starting
    //       from the emptied 0, in registry order (the plan's order).
    //  6. A neuron that no connection reaches stays at 0 whatever its
    //       threshold, so only the sums need the last threshold test.
    // An island in which no source fired and every sum came to 0 is at
    // rest: the next step gives every value it already has (the first loop
    // leaves its zeros as they are), so its connections are passed by.
    if (!pool.plan.valid) buildplan(pool);
    float* energy = pool.neurons.energy.data();
    float* fired = pool.neurons.fired.data();
    const float* threshold = pool.neurons.threshold.data();
    const std::size_t slots = pool.neurons.energy.size();
    for (std::size_t i = 0; i < slots; ++i) {
        const float e = energy[i];
        fired[i] = e >= threshold[i] ? e : 0.0f;
        energy[i] = 0.0f;
    }
    float* cenergy = pool.connections.energy.data();
    const float* weight = pool.connections.weight.data();
    auto& plan = pool.plan;
    const std::uint32_t* order = plan.connection.data();
    const std::uint32_t* src = plan.src.data();
    const std::uint32_t* ends = plan.end.data();
    std::uint32_t g = 0;
    for (std::size_t k = 1; k < plan.islands.size(); ++k) {
        brainpool::island& island = plan.islands[k];
        if (island.resting && !island.touched) {
            g = island.groupsend;
            continue;
        }
        std::uint32_t c = g == 0 ? 0 : ends[g - 1];
        std::uint32_t bits = 0;  // any source fired, any sum left: not at rest
        for (; g < island.groupsend; ++g) {
            float sum = 0.0f;
            for (const std::uint32_t end = ends[g]; c < end; ++c) {
                const float f = fired[src[c]];
                const float e = weight[order[c]] * f;
                cenergy[order[c]] = e;
                sum = sum + e;
                bits |= std::bit_cast<std::uint32_t>(f);
            }
            const std::uint32_t d = plan.dest[g];
            const float result = sum >= threshold[d] ? sum : 0.0f;
            energy[d] = result;
            bits |= std::bit_cast<std::uint32_t>(result);
        }
        island.resting = bits == 0;
        island.touched = false;
    }
}

neuralnet neuralnet::copy(neuralnet source)
{
    brainpool& pool = *source.pool_;
    const neuralnet net = Create(pool);
    // Slots are re-read after each creation: creating may grow the storage.
    const std::size_t neurons = source.neuroncount();
    for (std::size_t i = 0; i < neurons; ++i) net.addneuron(neuron::copy(source.neuronat(i)));
    const std::size_t connections = source.connectioncount();
    for (std::size_t k = 0; k < connections; ++k) {
        const connection c = source.connectionat(k);
        const int p = source.getlistposition(c.getsource());
        const int q = source.getlistposition(c.getdestination());
        // A connection to a neuron outside the source network would tie the
        // copy to the source; such a connection is not copied.
        if (p == 0 || q == 0) continue;
        net.addconnection(connection::Create(pool, net.neuronat(static_cast<std::size_t>(p - 1)),
                                             net.neuronat(static_cast<std::size_t>(q - 1)), c.getweight()));
    }
    return net;
}

int neuralnet::getlistposition(neuron n) const
{
    if (n.pool() != pool_) return 0;
    const auto& list = slotdata().neuronlist;
    const auto it = std::find(list.begin(), list.end(), n.slot());
    return it == list.end() ? 0 : static_cast<int>(it - list.begin()) + 1;
}

void neuralnet::withdraw() const
{
    brainpool& pool = *pool_;
    auto& d = slotdata();
    removefirst(pool.allnets, slot_);
    // Mark, then one ordered sweep per registry.
    for (std::uint32_t c : d.connectionlist) pool.connections.registered[c] = 2;
    std::erase_if(pool.allconnections, [&](std::uint32_t c) { return pool.connections.registered[c] == 2; });
    pool.plan.valid = false;
    for (std::uint32_t i : d.neuronlist)
        if (pool.neurons.registered[i]) pool.neurons.registered[i] = 2;
    std::erase_if(pool.allneurons, [&](std::uint32_t i) { return pool.neurons.registered[i] == 2; });
    for (std::uint32_t c : d.connectionlist) pool.freeconnection(c);
    for (std::uint32_t i : d.neuronlist) pool.freeneuron(i);
    d.neuronlist.clear();
    d.connectionlist.clear();
    d.firstbyname.fill(0);
    pool.freenet(slot_);
}

}  // namespace neurotank
