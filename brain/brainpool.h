#pragma once
// Where every neuron, connection and network of a simulation lives, and the
// three registries that the propagation step walks.
//
// The propagation step touches every registered neuron and connection six
// times a frame, so elements are kept as plain arrays indexed by a slot
// number (structure of arrays, no per-element allocation), and the handles
// `neuron`, `connection` and `neuralnet` are a pool and a slot. A registry is
// the list of slots in registry order. Slots of withdrawn brains are reused,
// so storage stays flat over any number of generations.

#include "brain/transferplan.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <tuple>
#include <vector>

namespace neurotank {

// Where an element stands with its registry.
enum class registration : std::uint8_t {
    out,       // taken out one by one (remove) or never in: still wired, not walked
    in,        // in `allneurons` or `allconnections`
    sweeping,  // marked for the one ordered sweep that takes a whole brain out
};

class brainpool {
public:
    // Names interned first get a direct entry in every network's name index,
    // so looking them up costs no scan (the fish asks for six names a step).
    static constexpr std::uint32_t quicknames = 16;
    static constexpr std::uint32_t unknownname = UINT32_MAX;

    brainpool() = default;
    brainpool(const brainpool&) = delete;
    brainpool& operator=(const brainpool&) = delete;

    // Registries: slots in registry order.
    const std::vector<std::uint32_t>& allnets() const { return allnets_; }
    const std::vector<std::uint32_t>& allneurons() const { return allneurons_; }
    const std::vector<std::uint32_t>& allconnections() const { return allconnections_; }

    // An element's values by its slot, read without disturbing anything
    // (for a save: energies come from currentenergies).
    float threshold(std::uint32_t neuronslot) const { return neurons.threshold[neuronslot]; }
    const std::string& name(std::uint32_t neuronslot) const { return names_[neurons.name[neuronslot]]; }
    float weight(std::uint32_t connectionslot) const { return connections.weight[connectionslot]; }
    std::uint32_t source(std::uint32_t connectionslot) const { return connections.src[connectionslot]; }
    std::uint32_t destination(std::uint32_t connectionslot) const { return connections.dest[connectionslot]; }
    const std::vector<std::uint32_t>& netneurons(std::uint32_t net) const { return nets[net].neuronlist; }
    const std::vector<std::uint32_t>& netconnections(std::uint32_t net) const { return nets[net].connectionlist; }
    // Every energy as the last step left it, by slot, without changing
    // anything: brains left alone keep some aside from the storage.
    void currentenergies(std::vector<float>& neuron, std::vector<float>& connection) const
    {
        plan.currentenergies(*this, neuron, connection);
    }

    // Gives up the plan after a change to the wiring or the registries.
    void invalidateplan()
    {
        if (plan.valid) plan.settle(*this);
        plan.valid = false;
    }

    std::uint32_t intern(std::string_view name);
    // The name's number, or unknownname if no neuron ever had it.
    std::uint32_t nameid(std::string_view name) const;
    const std::string& namestring(std::uint32_t id) const { return names_[id]; }

    std::uint32_t newneuron(float threshold, std::uint32_t name);
    std::uint32_t newconnection(std::uint32_t src, std::uint32_t dest, float weight);
    std::uint32_t newnet();

private:
    // The handles, the propagation step and its plan work on the storage
    // itself; tests and the bench reach it through brainpoolaccess.
    friend class neuron;
    friend class connection;
    friend class neuralnet;
    friend struct transferplan;
    friend struct brainpoolaccess;

    std::vector<std::uint32_t> allnets_;
    std::vector<std::uint32_t> allneurons_;
    std::vector<std::uint32_t> allconnections_;

    // Per slot: `live` while the slot holds an element (a free slot is on
    // `free`, waiting for the next one), and `tenant`, how many elements
    // the slot has held before, which tells a stale handle from a good one.
    struct neuronslots {
        std::vector<float> energy;
        std::vector<float> threshold;
        std::vector<float> fired;  // scratch of the propagation step
        std::vector<std::uint32_t> name;
        std::vector<registration> registered;
        std::vector<std::uint8_t> live;
        std::vector<std::uint32_t> tenant;
        std::vector<std::uint32_t> free;
        // Every column a slot has a place in (all but the free list).
        auto columns() { return std::tie(energy, threshold, fired, name, registered, live, tenant); }
    } neurons;

    struct connectionslots {
        std::vector<float> weight;
        std::vector<float> energy;
        std::vector<std::uint32_t> src;
        std::vector<std::uint32_t> dest;
        std::vector<registration> registered;
        std::vector<std::uint8_t> live;
        std::vector<std::uint32_t> tenant;
        std::vector<std::uint32_t> free;
        auto columns() { return std::tie(weight, energy, src, dest, registered, live, tenant); }
    } connections;

    struct netslot {
        std::vector<std::uint32_t> neuronlist;
        std::vector<std::uint32_t> connectionlist;
        // For a quick name: 1 + the position of its first neuron, or 0.
        std::array<std::uint32_t, quicknames> firstbyname{};
        bool live = false;
        std::uint32_t tenant = 0;
    };
    std::vector<netslot> nets;
    std::vector<std::uint32_t> freenets;

    // Neurons that exist but were taken out of `allneurons` one by one. While
    // there are any, the propagation step runs its six passes one by one.
    std::size_t detached = 0;

    transferplan plan;

    void touchneuron(std::uint32_t slot) { plan.touchneuron(*this, slot); }
    void touchconnection(std::uint32_t slot) { plan.touchconnection(*this, slot); }
    // Energies as the last step left them: an island that keeps its
    // energies aside brings them into the storage first.
    float neuronenergy(std::uint32_t slot)
    {
        if (plan.anyaside && plan.valid) plan.bringup(*this, plan.neuronisland[slot]);
        return neurons.energy[slot];
    }
    float connectionenergy(std::uint32_t slot)
    {
        if (plan.anyaside && plan.valid) plan.bringup(*this, plan.connectionisland[slot]);
        return connections.energy[slot];
    }

    void freeneuron(std::uint32_t slot);
    void freeconnection(std::uint32_t slot);
    void freenet(std::uint32_t slot);

    struct stringhash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t, stringhash, std::equal_to<>> nameids_;
};

// Takes the first entry equal to `slot` out of `list`; false if there is none.
bool removefirst(std::vector<std::uint32_t>& list, std::uint32_t slot);

}  // namespace neurotank
