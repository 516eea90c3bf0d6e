#include "brain/neuralnet.h"

#include <algorithm>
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
    const brainpool& pool = *net.pool_;
    const auto& n = net.slotdata();
    for (std::uint32_t i : n.neuronlist) {
        const neuron x{net.pool_, i};
        out.writeline("neuron: " + x.getname() + " Energy: " + floattext(x.getenergy()) +
                      " Threshold: " + floattext(x.getthreshold()));
    }
    for (std::uint32_t c : n.connectionlist) {
        out.writeline("connection from " + pool.namestring(pool.neurons.name[pool.connections.src[c]]) + " to " +
                      pool.namestring(pool.neurons.name[pool.connections.dest[c]]) +
                      "  Weight: " + floattext(pool.connections.weight[c]));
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

neuron neuralnet::findneuron(std::uint32_t nameid) const
{
    const auto& d = slotdata();
    if (nameid < brainpool::quicknames) {
        const std::uint32_t pos = d.firstbyname[nameid];
        return pos ? neuron{pool_, d.neuronlist[pos - 1]} : neuron{};
    }
    for (std::uint32_t i : d.neuronlist)
        if (pool_->neurons.name[i] == nameid) return {pool_, i};
    return {};
}

namespace {

void buildplan(brainpool& pool)
{
    auto& plan = pool.plan;
    const std::uint32_t* dest = pool.connections.dest.data();
    // A stable counting sort of the registry by destination slot.
    std::vector<std::uint32_t> count(pool.neurons.energy.size() + 1, 0);
    for (std::uint32_t c : pool.allconnections) ++count[dest[c] + 1];
    for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
    plan.connection.resize(pool.allconnections.size());
    plan.src.resize(pool.allconnections.size());
    plan.dest.clear();
    plan.end.clear();
    for (std::size_t i = 0; i + 1 < count.size(); ++i) {
        if (count[i + 1] == count[i]) continue;
        plan.dest.push_back(static_cast<std::uint32_t>(i));
        plan.end.push_back(count[i + 1]);
    }
    for (std::uint32_t c : pool.allconnections) {
        const std::uint32_t at = count[dest[c]]++;
        plan.connection[at] = c;
        plan.src[at] = pool.connections.src[c];
    }
    plan.valid = true;
}

}  // namespace

void neuralnet::update(brainpool& pool)
{
    if (pool.detached != 0) {
        // Some neuron is out of the registry but still wired: run the passes
        // exactly as written.
        neuron::dothreshold(pool);
        connection::clearenergy(pool);
        connection::doweight(pool);
        neuron::clearenergy(pool);
        connection::dotransfer(pool);
        neuron::dothreshold(pool);
        return;
    }
    // The same six passes, done the cheap way. Every live neuron is
    // registered here, and the order of the neuron passes is free, so they
    // run over the storage itself (free slots too, harmlessly).
    //  1+4. After the first threshold pass every energy is 0 or has reached
    //       its threshold, so the clearing pass empties every neuron: keep
    //       the fired energies aside for the weighting and empty them now.
    //  2+3+5. Each connection's energy is its weight times its source's
    //       fired energy; each destination sums its connections, starting
    //       from the emptied 0, in registry order (the plan's order).
    //  6. A neuron that no connection reaches stays at 0 whatever its
    //       threshold, so only the sums need the last threshold test.
    if (!pool.plan.valid) buildplan(pool);
    float* energy = pool.neurons.energy.data();
    float* fired = pool.neurons.fired.data();
    const float* threshold = pool.neurons.threshold.data();
    const std::size_t neurons = pool.neurons.energy.size();
    for (std::size_t i = 0; i < neurons; ++i) {
        const float e = energy[i];
        fired[i] = e >= threshold[i] ? e : 0.0f;
        energy[i] = 0.0f;
    }
    float* cenergy = pool.connections.energy.data();
    const float* weight = pool.connections.weight.data();
    const auto& plan = pool.plan;
    const std::uint32_t* order = plan.connection.data();
    const std::uint32_t* src = plan.src.data();
    std::size_t k = 0;
    for (std::size_t g = 0; g < plan.dest.size(); ++g) {
        float sum = 0.0f;
        for (const std::size_t end = plan.end[g]; k < end; ++k) {
            const std::uint32_t c = order[k];
            const float e = weight[c] * fired[src[k]];
            cenergy[c] = e;
            sum = sum + e;
        }
        const std::uint32_t d = plan.dest[g];
        energy[d] = sum >= threshold[d] ? sum : 0.0f;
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
