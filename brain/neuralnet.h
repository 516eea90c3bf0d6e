#pragma once
// A brain: its own ordered lists of neurons and connections. Lookup, copy
// and printout go by these lists; the propagation step goes by the
// registries and advances every brain at once.

#include "brain/neuron.h"
#include "base/console.h"

#include <cstdint>
#include <string_view>

namespace neurotank {

class neuralnet : public handle<neuralnet> {
public:
    static constexpr const char* kindname = "network";

    neuralnet() = default;
    neuralnet(brainpool* pool, std::uint32_t slot) : handle(pool, slot, pool->nets[slot].tenant) {}

    // Every line of the network: its neurons, then its connections.
    static void printnnet(neuralnet net, console& out);
    // A new network with empty lists, at the end of `allnets`.
    static neuralnet Create(brainpool& pool);

    void addneuron(neuron n) const;
    void addconnection(connection c) const;
    void removeneuron(neuron n) const;
    void removeconnection(connection c) const;
    // Out of `allnets` only; its neurons and connections stay registered.
    void remove() const;
    // The first neuron of that exact name, or none.
    neuron findneuron(std::string_view name) const;
    // The same by interned name number (brainpool::intern), without hashing.
    neuron findneuron(std::uint32_t nameid) const
    {
        const auto& d = slotdata();
        if (nameid >= brainpool::quicknames) return scanforname(nameid);
        const std::uint32_t pos = d.firstbyname[nameid];
        return pos ? neuron{pool_, d.neuronlist[pos - 1]} : neuron{};
    }

    // One propagation step for every registered neuron and connection: the
    // transfer plan's fast form where it applies.
    // `threads` share the step's work where they can: the same bits for any.
    static void update(brainpool& pool, int threads = 1);
    // The same step as its six numbered passes, one after the other: what
    // update does, written the straightforward way.
    static void updatebypasses(brainpool& pool);
    // Deep copy wired by list position, every energy 0, registered in list
    // order.
    static neuralnet copy(neuralnet source);
    // 1-based position of this very neuron in the list, or 0.
    int getlistposition(neuron n) const;

    // Takes the network, its neurons and its connections out of the
    // registries and frees their storage for new brains. For a brain that
    // nothing will use again: every handle to it becomes invalid.
    void withdraw() const;

    std::size_t neuroncount() const { return slotdata().neuronlist.size(); }
    std::size_t connectioncount() const { return slotdata().connectionlist.size(); }
    neuron neuronat(std::size_t index) const { return {pool_, slotdata().neuronlist[index]}; }
    connection connectionat(std::size_t index) const { return {pool_, slotdata().connectionlist[index]}; }

private:
    brainpool::netslot& slotdata() const { return pool_->nets[at(pool_->nets[slot_].tenant)]; }
    void reindexnames() const;
    neuron scanforname(std::uint32_t nameid) const;
};

// "%#.9g": how every float of the system is written.
std::string floattext(float v);

}  // namespace neurotank
