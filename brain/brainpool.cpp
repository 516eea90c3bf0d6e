/*
 * Keeps the neurons, connections and nets of brains in numbered slots, and names as small ids. A
 * freed slot goes on a free list and is handed out again before the storage grows, while its
 * tenant count goes up, so that a later element in the same slot can be told from an earlier one.
 * Adding or freeing a neuron or connection also invalidates the plan; nets do not touch it.
 */
#include "brain/brainpool.h"

#include <tuple>
#include "brain/handle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace neurotank {

std::uint32_t brainpool::intern(std::string_view name)
{
    if (auto it = nameids_.find(name); it != nameids_.end()) return it->second;
    // The id is the index the name is about to get in names_, so the size is read before the
    // append.
    const auto id = static_cast<std::uint32_t>(names_.size());
    names_.emplace_back(name);
    nameids_.emplace(names_.back(), id);
    return id;
}

std::uint32_t brainpool::nameid(std::string_view name) const
{
    auto it = nameids_.find(name);
    return it == nameids_.end() ? unknownname : it->second;
}

namespace {

// Gives the slot freed last, or, with none free, the index just past the end: with 5 slots in use
// it returns 5, and the caller must grow the columns before writing there.
template <class Slots>
std::uint32_t takeslot(Slots& s)
{
    if (!s.free.empty()) {
        const std::uint32_t slot = s.free.back();
        s.free.pop_back();
        return slot;
    }
    return static_cast<std::uint32_t>(s.live.size());
}

// A new slot at the end: a zero in every column (a new slot is out and not
// live until it is given its element).
template <class Slots>
void growslots(Slots& s)
{
    // All columns grow together, so one slot number stays valid in each of them.
    std::apply([](auto&... column) { (column.emplace_back(), ...); }, s.columns());
}

}  // namespace

std::uint32_t brainpool::newneuron(float threshold, std::uint32_t name)
{
    const std::uint32_t slot = takeslot(neurons);
    if (slot == neurons.live.size()) growslots(neurons);
    // A reused slot may hold its former element's values, so these are set afresh; tenant is left
    // as the last free made it.
    neurons.energy[slot] = 0.0f;
    neurons.threshold[slot] = threshold;
    neurons.name[slot] = name;
    neurons.registered[slot] = registration::in;
    neurons.live[slot] = 1;
    allneurons_.push_back(slot);
    invalidateplan();
    return slot;
}

std::uint32_t brainpool::newconnection(std::uint32_t src, std::uint32_t dest, float weight)
{
    const std::uint32_t slot = takeslot(connections);
    if (slot == connections.live.size()) growslots(connections);
    connections.weight[slot] = weight;
    connections.energy[slot] = 0.0f;
    connections.src[slot] = src;
    connections.dest[slot] = dest;
    connections.registered[slot] = registration::in;
    connections.live[slot] = 1;
    allconnections_.push_back(slot);
    invalidateplan();
    return slot;
}

std::uint32_t brainpool::newnet()
{
    std::uint32_t slot;
    if (!freenets.empty()) {
        slot = freenets.back();
        freenets.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(nets.size());
        nets.emplace_back();
    }
    netslot& n = nets[slot];
    n.neuronlist.clear();  // keeps its capacity: a reused brain allocates nothing
    n.connectionlist.clear();
    n.firstbyname.fill(0);
    n.live = true;
    allnets_.push_back(slot);
    return slot;
}

void brainpool::freeneuron(std::uint32_t slot)
{
    // A second free does nothing; otherwise the slot would be on the free list twice and go to two
    // neurons.
    if (!neurons.live[slot]) return;
    invalidateplan();  // first: it settles energies kept aside into the storage
    // Must read the registration before it is overwritten below, or every freed neuron would count
    // as detached.
    if (neurons.registered[slot] == registration::out) --detached;
    neurons.live[slot] = 0;
    ++neurons.tenant[slot];
    neurons.registered[slot] = registration::out;
    neurons.energy[slot] = 0.0f;
    neurons.threshold[slot] = 0.0f;
    neurons.free.push_back(slot);
}

void brainpool::freeconnection(std::uint32_t slot)
{
    if (!connections.live[slot]) return;
    invalidateplan();  // first: it settles energies kept aside into the storage
    connections.live[slot] = 0;
    ++connections.tenant[slot];
    connections.registered[slot] = registration::out;
    connections.energy[slot] = 0.0f;
    connections.free.push_back(slot);
}

// Frees only the net's own slot: its lists stay filled until newnet() clears them, and its neurons
// and connections are not freed here.
void brainpool::freenet(std::uint32_t slot)
{
    if (!nets[slot].live) return;
    nets[slot].live = false;
    ++nets[slot].tenant;
    freenets.push_back(slot);
}

// Ends the program and does not return to the caller.
void stalehandle(const char* kind, std::uint32_t slot)
{
    std::fprintf(stderr, "neurotank: a %s handle to slot %u outlived its brain\n", kind, slot);
    std::abort();
}

// Erases one occurrence at most and keeps the others in order; false means the slot was not in the
// list.
bool removefirst(std::vector<std::uint32_t>& list, std::uint32_t slot)
{
    auto it = std::find(list.begin(), list.end(), slot);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace neurotank
