#pragma once
// Neurons and connections: the elements of every brain, and the type-wide
// passes over their registries of which the propagation step is made.

#include "brain/brainpool.h"
#include "brain/handle.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace neurotank {

// A neuron: an energy, a firing threshold and a name.
class neuron : public handle<neuron> {
public:
    static constexpr const char* kindname = "neuron";

    neuron() = default;
    neuron(brainpool* pool, std::uint32_t slot) : handle(pool, slot, pool->neurons.tenant[slot]) {}

    // A new neuron with energy 0, at the end of `allneurons`.
    static neuron Create(brainpool& pool, float threshold, std::string_view name);

    float getthreshold() const { return pool_->neurons.threshold[s()]; }
    void setthreshold(float t) const
    {
        pool_->touchneuron(slot_);
        pool_->neurons.threshold[s()] = t;
    }
    float getenergy() const { return pool_->neuronenergy(s()); }
    void setenergy(float e) const
    {
        pool_->touchneuron(slot_);
        pool_->neurons.energy[s()] = e;
    }
    // Out of `allneurons` only: networks and connections keep it.
    void remove() const;
    const std::string& getname() const { return pool_->namestring(pool_->neurons.name[s()]); }

    // The six passes of the propagation step are these two (the threshold
    // pass runs twice) and the three of `connection`;
    // neuralnet::updatebypasses numbers them.

    // Reached: energy at or above the threshold. Reached neurons empty,
    // the others decay by 0.98.
    static void clearenergy(brainpool& pool);
    // Neurons below their threshold (NaN included) drop to 0.
    static void dothreshold(brainpool& pool);
    // Same threshold and name, energy 0, at the end of `allneurons`.
    static neuron copy(neuron n);

private:
    std::uint32_t s() const { return at(pool_->neurons.tenant[slot_]); }
};

// A weighted link from a source neuron to a destination neuron.
class connection : public handle<connection> {
public:
    static constexpr const char* kindname = "connection";

    connection() = default;
    connection(brainpool* pool, std::uint32_t slot) : handle(pool, slot, pool->connections.tenant[slot]) {}

    // A new connection with energy 0, at the end of `allconnections`.
    static connection Create(brainpool& pool, neuron src, neuron dest, float weight);

    float getweight() const { return pool_->connections.weight[s()]; }
    void setweight(float w) const
    {
        pool_->touchconnection(slot_);
        pool_->connections.weight[s()] = w;
    }
    float getenergy() const { return pool_->connectionenergy(s()); }
    void setenergy(float e) const
    {
        pool_->touchconnection(slot_);
        pool_->connections.energy[s()] = e;
    }
    neuron getsource() const { return {pool_, pool_->connections.src[s()]}; }
    void setsource(neuron n) const
    {
        pool_->connections.src[s()] = n.slot();
        pool_->invalidateplan();
    }
    neuron getdestination() const { return {pool_, pool_->connections.dest[s()]}; }
    void setdestination(neuron n) const
    {
        pool_->connections.dest[s()] = n.slot();
        pool_->invalidateplan();
    }
    // Out of `allconnections` only.
    void remove() const;

    static void clearenergy(brainpool& pool);
    // Energy becomes weight times the source's energy.
    static void doweight(brainpool& pool);
    // Adds the energy to the destination, in registry order.
    static void dotransfer(brainpool& pool);

private:
    std::uint32_t s() const { return at(pool_->connections.tenant[slot_]); }
};

}  // namespace neurotank
