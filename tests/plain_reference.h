#pragma once
// The rules written the plain way: objects on the heap, registries of
// pointers, names compared as text, every square root and every sine taken,
// the six passes one by one. Shares no code with the simulation, so the two
// can be held against each other; also the baseline of the speed figures.

#include <cstdint>
#include <string>
#include <vector>

namespace plainreference {

struct result {
    std::vector<std::string> lines;
    std::int64_t frames = 0;
};

// Runs a headless simulation from `seed` until `generations` turnovers or
// `maxframes` frames.
result run(std::uint32_t seed, int generations, std::int64_t maxframes);

}  // namespace plainreference
