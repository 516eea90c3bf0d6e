#pragma once
// Neurons and connections: the elements of every brain, and the type-wide
// passes over their registries of which the propagation step is made.

#include "brain/brainpool.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace neurotank {

// A neuron: an energy, a firing threshold and a name. A handle (pool and
// slot); two handles are the same neuron when both are equal. A
// default-made handle is no neuron.
class neuron {
public:
    neuron() = default;
    neuron(brainpool* pool, std::uint32_t slot) : pool_(pool), slot_(slot) {}

    // A new neuron with energy 0, at the end of `allneurons`.
    static neuron Create(brainpool& pool, float threshold, std::string_view name);

    float getthreshold() const { return pool_->neurons.threshold[slot_]; }
    void setthreshold(float t) const { pool_->neurons.threshold[slot_] = t; }
    float getenergy() const { return pool_->neurons.energy[slot_]; }
    void setenergy(float e) const
    {
        pool_->neurons.energy[slot_] = e;
        pool_->touchneuron(slot_);
    }
    // Out of `allneurons` only: networks and connections keep it.
    void remove() const;
    const std::string& getname() const { return pool_->namestring(pool_->neurons.name[slot_]); }

    // Reached: energy at or above the threshold. Reached neurons empty,
    // the others decay by 0.98.
    static void clearenergy(brainpool& pool);
    // Neurons below their threshold (NaN included) drop to 0.
    static void dothreshold(brainpool& pool);
    // Same threshold and name, energy 0, at the end of `allneurons`.
    static neuron copy(neuron n);

    explicit operator bool() const { return pool_ != nullptr; }
    bool operator==(const neuron&) const = default;
    brainpool* pool() const { return pool_; }
    std::uint32_t slot() const { return slot_; }

private:
    brainpool* pool_ = nullptr;
    std::uint32_t slot_ = 0;
};

// A weighted link from a source neuron to a destination neuron.
class connection {
public:
    connection() = default;
    connection(brainpool* pool, std::uint32_t slot) : pool_(pool), slot_(slot) {}

    // A new connection with energy 0, at the end of `allconnections`.
    static connection Create(brainpool& pool, neuron src, neuron dest, float weight);

    float getweight() const { return pool_->connections.weight[slot_]; }
    void setweight(float w) const
    {
        pool_->connections.weight[slot_] = w;
        pool_->touchconnection(slot_);
    }
    float getenergy() const { return pool_->connections.energy[slot_]; }
    void setenergy(float e) const
    {
        pool_->connections.energy[slot_] = e;
        pool_->touchconnection(slot_);
    }
    neuron getsource() const { return {pool_, pool_->connections.src[slot_]}; }
    void setsource(neuron n) const
    {
        pool_->connections.src[slot_] = n.slot();
        pool_->plan.valid = false;
    }
    neuron getdestination() const { return {pool_, pool_->connections.dest[slot_]}; }
    void setdestination(neuron n) const
    {
        pool_->connections.dest[slot_] = n.slot();
        pool_->plan.valid = false;
    }
    // Out of `allconnections` only.
    void remove() const;

    static void clearenergy(brainpool& pool);
    // Energy becomes weight times the source's energy.
    static void doweight(brainpool& pool);
    // Adds the energy to the destination, in registry order.
    static void dotransfer(brainpool& pool);

    explicit operator bool() const { return pool_ != nullptr; }
    bool operator==(const connection&) const = default;
    brainpool* pool() const { return pool_; }
    std::uint32_t slot() const { return slot_; }

private:
    brainpool* pool_ = nullptr;
    std::uint32_t slot_ = 0;
};

}  // namespace neurotank
