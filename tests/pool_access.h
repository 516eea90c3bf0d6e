#pragma once
// For the tests and the bench only: a brain pool's storage and plan, to
// hold the fast step to the six passes element by element and to write
// values past the handles.

#include "brain/brainpool.h"

namespace neurotank {

struct brainpoolaccess {
    static auto& neurons(brainpool& p) { return p.neurons; }
    static const auto& neurons(const brainpool& p) { return p.neurons; }
    static auto& connections(brainpool& p) { return p.connections; }
    static const auto& connections(const brainpool& p) { return p.connections; }
    static transferplan& plan(brainpool& p) { return p.plan; }
    static const transferplan& plan(const brainpool& p) { return p.plan; }
    static std::size_t netslots(const brainpool& p) { return p.nets.size(); }
    static std::size_t detached(const brainpool& p) { return p.detached; }
};

}  // namespace neurotank
