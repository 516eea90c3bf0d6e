/*
 * Builds, prints, copies, searches and withdraws networks, and runs the propagation step over a
 * whole pool. A network is a slot holding two lists of element slots, kept apart from the pool's
 * registries that the step walks, so joining a list and being registered are separate matters.
 * Positions in the neuron list count from 1, with 0 for absent, both in the quick name index and
 * in the wiring of a copy. Changes to the neuron list must therefore keep that index in line.
 */
#include "brain/neuralnet.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace neurotank {

// Nine significant digits are enough to read the same float back. The # flag keeps the point and
// trailing zeros, so 1 prints as 1.00000000.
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
    // Taking one out shifts the positions behind it, and the next neuron of the same name may
    // become the first, so the index is rebuilt.
    if (removefirst(slotdata().neuronlist, n.slot())) reindexnames();
}

void neuralnet::removeconnection(connection c) const
{
    removefirst(slotdata().connectionlist, c.slot());
}

// Takes the network out of the registry only; its neurons, connections and slot stay in use,
// unlike after withdraw.
void neuralnet::remove() const
{
    removefirst(pool_->allnets_, slot_);
}

void neuralnet::reindexnames() const
{
    auto& d = slotdata();
    d.firstbyname.fill(0);
    // Runs from the back so that the earliest neuron of a name writes last and wins.
    for (std::size_t i = d.neuronlist.size(); i-- > 0;) {
        const std::uint32_t name = pool_->neurons.name[d.neuronlist[i]];
        if (name < brainpool::quicknames) d.firstbyname[name] = static_cast<std::uint32_t>(i + 1);
    }
}

neuron neuralnet::findneuron(std::string_view name) const
{
    // Looks the name up without interning it, so asking for an unknown name does not add it to the
    // pool.
    const std::uint32_t id = pool_->nameid(name);
    if (id == brainpool::unknownname) return {};
    return findneuron(id);
}

neuron neuralnet::scanforname(std::uint32_t nameid) const
{
    for (std::uint32_t i : slotdata().neuronlist)
        if (pool_->neurons.name[i] == nameid) return {pool_, i};
    return {};
}

// The order matters: connections take their energy in pass 3 from the sources, before pass 4
// empties or decays the neurons and pass 5 adds the transfers.
void neuralnet::updatebypasses(brainpool& pool)
{
    neuron::dothreshold(pool);      // 1. below the threshold: 0
    connection::clearenergy(pool);  // 2. every connection empties
    connection::doweight(pool);     // 3. weight times the source's energy
    neuron::clearenergy(pool);      // 4. reached neurons empty, the rest decay
    connection::dotransfer(pool);   // 5. each connection adds to its destination
    neuron::dothreshold(pool);      // 6. below the threshold: 0, once more
}

void neuralnet::update(brainpool& pool, int threads)
{
    // A neuron out of the registry but still wired breaks the plan's
    // assumptions: run the passes exactly as written.
    if (pool.detached != 0) return updatebypasses(pool);
    transferplan::step(pool, threads);
}

neuralnet neuralnet::copy(neuralnet source)
{
    brainpool& pool = *source.pool_;
    const neuralnet net = Create(pool);
    // Slots are re-read after each creation: creating may grow the storage.
    const std::size_t neurons = source.neuroncount();
    // Copies go in list order, so a neuron has the same position in both networks. That is what
    // lets positions found in the source pick the ends of the copied connections below.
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
    // Slot numbers mean something only within one pool; without this test, a neuron of another
    // pool could match by number.
    if (n.pool() != pool_) return 0;
    const auto& list = slotdata().neuronlist;
    const auto it = std::find(list.begin(), list.end(), n.slot());
    return it == list.end() ? 0 : static_cast<int>(it - list.begin()) + 1;
}

// Ends the network and the elements in its lists. Registries and plan must let go of the slots
// before these are freed, since a freed slot may be given to another brain.
void neuralnet::withdraw() const
{
    brainpool& pool = *pool_;
    auto& d = slotdata();
    removefirst(pool.allnets_, slot_);
    // Mark, then one ordered sweep per registry.
    for (std::uint32_t c : d.connectionlist) pool.connections.registered[c] = registration::sweeping;
    std::erase_if(pool.allconnections_,
                  [&](std::uint32_t c) { return pool.connections.registered[c] == registration::sweeping; });
    pool.invalidateplan();
    // Neurons already taken out one by one keep their `out` mark, so they can still be told from
    // those swept here.
    for (std::uint32_t i : d.neuronlist)
        if (pool.neurons.registered[i] == registration::in) pool.neurons.registered[i] = registration::sweeping;
    std::erase_if(pool.allneurons_,
                  [&](std::uint32_t i) { return pool.neurons.registered[i] == registration::sweeping; });
    for (std::uint32_t c : d.connectionlist) pool.freeconnection(c);
    for (std::uint32_t i : d.neuronlist) pool.freeneuron(i);
    // Cleared only now, because the marking, sweeping and freeing above still needed the lists.
    d.neuronlist.clear();
    d.connectionlist.clear();
    d.firstbyname.fill(0);
    pool.freenet(slot_);
}

}  // namespace neurotank
