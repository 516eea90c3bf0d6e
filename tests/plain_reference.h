#pragma once
// The rules written the plain way: objects on the heap, registries of
// pointers, names compared as text, every square root and every sine taken,
// the six passes one by one. Shares no code with the simulation, so the two
// can be held against each other; also the baseline of the speed figures.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plainreference {

struct result {
    std::vector<std::string> lines;
    std::int64_t frames = 0;
    // The whole state after the frame in which the last fish of each
    // generation died (the next frame turns it over), again once its
    // turnover is done, and at the end (see digest below).
    std::vector<std::string> digests;
};

// A short fingerprint of a sequence of values by their bits (FNV-1a), so
// that two renderings of the state can be compared part by part.
struct fingerprint {
    std::uint64_t h = 14695981039346656037ull;
    void add(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xffu)) * 1099511628211ull;
    }
    void add(float v) { add(std::bit_cast<std::uint32_t>(v)); }
    void add(std::int64_t v)
    {
        add(static_cast<std::uint32_t>(v));
        add(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
    }
};

// The state as both renderings write it: the fish (position, heading, turning speed, hunger, heart,
// life, birth), the pellets, every brain element in registry order, and
// the random source's next two draws between 0 and 1.
inline std::string digest(std::int64_t generation, std::int64_t simstep, const fingerprint& fish,
                          const fingerprint& pellets, const fingerprint& brains, float draw1, float draw2)
{
    char buf[200];
    std::snprintf(
        buf, sizeof buf, "generation %lld step %lld fish %016llx pellets %016llx brains %016llx random %08x %08x",
        static_cast<long long>(generation), static_cast<long long>(simstep), static_cast<unsigned long long>(fish.h),
        static_cast<unsigned long long>(pellets.h), static_cast<unsigned long long>(brains.h),
        std::bit_cast<std::uint32_t>(draw1), std::bit_cast<std::uint32_t>(draw2));
    return buf;
}

// The tank's settings, as the rules with settings say them (the defaults are
// the rules' own numbers).
struct tanksize {
    int fish = 21, pellets = 21, survivors = 11, mutation = 50, width = 800, height = 600;
    float hungerrate = 0.001f, pelletvalue = 0.7f;
};

// Runs a headless simulation from `seed` until `generations` turnovers or
// `maxframes` frames.
result run(std::uint32_t seed, int generations, std::int64_t maxframes, const tanksize& settings = {});

}  // namespace plainreference
