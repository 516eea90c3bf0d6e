/*
 * Creates, copies and unregisters neurons and connections, and runs the type-wide passes over
 * their registries. In a propagation step the order is neuron::dothreshold,
 * connection::clearenergy, doweight, neuron::clearenergy, dotransfer, then dothreshold again. The
 * passes hand values on through the pool's energy arrays, so doweight has to read the sources
 * before neuron::clearenergy empties them.
 */
#include "brain/neuron.h"

namespace neurotank {

neuron neuron::Create(brainpool& pool, float threshold, std::string_view name)
{
    return {&pool, pool.newneuron(threshold, pool.intern(name))};
}

void neuron::remove() const
{
    // A neuron already out of the list changes nothing, so a second remove does not count it in
    // `detached` twice.
    if (removefirst(pool_->allneurons_, s())) {
        pool_->neurons.registered[slot_] = registration::out;
        ++pool_->detached;
        pool_->invalidateplan();
    }
}

void neuron::clearenergy(brainpool& pool)
{
    pool.invalidateplan();  // may disturb brains at rest
    float* energy = pool.neurons.energy.data();
    const float* threshold = pool.neurons.threshold.data();
    // With a threshold of 1, an energy of 1 becomes 0 and 0.5 becomes 0.49. NaN fails the
    // comparison and stays NaN; within a step, dothreshold has already turned it into 0.
    for (std::uint32_t i : pool.allneurons_) energy[i] = energy[i] >= threshold[i] ? 0.0f : energy[i] * 0.98f;
}

void neuron::dothreshold(brainpool& pool)
{
    pool.invalidateplan();  // may disturb brains at rest
    float* energy = pool.neurons.energy.data();
    const float* threshold = pool.neurons.threshold.data();
    for (std::uint32_t i : pool.allneurons_)
        if (!(energy[i] >= threshold[i])) energy[i] = 0.0f;
}

neuron neuron::copy(neuron n)
{
    brainpool& pool = *n.pool_;
    return {&pool, pool.newneuron(n.getthreshold(), pool.neurons.name[n.s()])};
}

connection connection::Create(brainpool& pool, neuron src, neuron dest, float weight)
{
    return {&pool, pool.newconnection(src.slot(), dest.slot(), weight)};
}

void connection::remove() const
{
    if (removefirst(pool_->allconnections_, s())) {
        pool_->connections.registered[slot_] = registration::out;
        pool_->invalidateplan();
    }
}

void connection::clearenergy(brainpool& pool)
{
    pool.invalidateplan();  // may disturb brains at rest
    float* energy = pool.connections.energy.data();
    for (std::uint32_t c : pool.allconnections_) energy[c] = 0.0f;
}

void connection::doweight(brainpool& pool)
{
    pool.invalidateplan();  // may disturb brains at rest
    float* energy = pool.connections.energy.data();
    const float* weight = pool.connections.weight.data();
    const std::uint32_t* src = pool.connections.src.data();
    const float* neuronenergy = pool.neurons.energy.data();
    for (std::uint32_t c : pool.allconnections_) energy[c] = weight[c] * neuronenergy[src[c]];
}

void connection::dotransfer(brainpool& pool)
{
    pool.invalidateplan();  // may disturb brains at rest
    const float* energy = pool.connections.energy.data();
    const std::uint32_t* dest = pool.connections.dest.data();
    float* neuronenergy = pool.neurons.energy.data();
    // Float sums depend on their order: connections sharing a destination are added as the
    // registry lists them, and another order could change the last bits.
    for (std::uint32_t c : pool.allconnections_) neuronenergy[dest[c]] = neuronenergy[dest[c]] + energy[c];
}

}  // namespace neurotank
