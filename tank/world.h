#pragma once
// One simulation: the five registries, the program-wide values and the
// random source. Nothing of a simulation lives outside its world, so tests
// and the headless runner can hold as many as they like.

#include "brain/brainpool.h"
#include "base/random.h"
#include "tank/events.h"
#include "tank/fish.h"
#include "tank/food.h"
#include "tank/history.h"
#include "tank/lineage.h"
#include "tank/pelletgrid.h"
#include "tank/settings.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace neurotank {

// The last values the counters reach: a run stops there, and says so,
// rather than go past what a tank file holds.
inline constexpr std::int32_t lastgeneration = INT32_MAX - 1;
inline constexpr std::int64_t laststep = std::int64_t{1} << 62;
// Ids are given one by one, pellets eaten counted one by one: a run stops
// before a frame that could take either past this.
inline constexpr std::int64_t lastid = std::int64_t{1} << 62;
inline constexpr std::int64_t lasteaten = std::int64_t{1} << 62;

struct world {
    explicit world(std::uint32_t seed, const tanksettings& s = {});
    world(const world&) = delete;
    world& operator=(const world&) = delete;

    // The registries, in the order they come into being: pellets, fish, then
    // the networks, neurons and connections of `brains`.
    std::vector<food> allfood;
    std::vector<std::shared_ptr<Fish>> allfish;
    brainpool brains;
    // Where the pellets lie, to find those near a fish; made again from
    // `allfood` whenever that was replaced.
    pelletgrid pelletcells;

    std::int32_t generation = 0;
    std::int64_t simstep = 0;
    std::int64_t survivorstep = 0;
    std::uint8_t survivorset = 0;
    std::int32_t drawing = 1;
    bool byfounder = false;          // fish drawn in their founder's colour (key l)
    bool phylogenybrains = false;    // the phylogeny's rows carry the brains' parameters
    std::shared_ptr<Fish> selected;  // keeps a removed fish in existence
    float selectradius = 20.0f;
    std::int32_t alivecount = 0;
    std::int64_t eaten = 0;   // pellets eaten in this generation, for its data row
    std::int64_t nextid = 1;  // the id of the next fish born
    lineagetree lineage;
    // The finished generations as the chart shows them.
    generationhistory history;
    // Threads that may share a step (1: the plain one-thread step), and
    // the fish that give a thread enough work: a step is shared among at
    // most one thread for every `fishperthread` fish, so a tank of fewer
    // than twice as many runs on one (tests set 0 to share every step
    // among all). The results are the same bits for any number.
    int threads = 1;
    std::size_t fishperthread = 200;
    int stepthreads() const
    {
        if (threads <= 1 || fishperthread == 0) return std::max(threads, 1);
        const std::size_t most = allfish.size() / fishperthread;
        return most <= 1 ? 1 : static_cast<int>(std::min<std::size_t>(most, static_cast<std::size_t>(threads)));
    }
    bool sharedstep() const { return stepthreads() > 1; }
    int threadsused = 1;  // the most that shared a step so far
    sharedpass sharing;
    // What the frames have said since the program last drained them.
    eventbuffer events;

    randomsource rng;

    // What the run started from: its settings, and its seed (unknown for a
    // tank saved before tanks kept it).
    tanksettings settings;
    std::optional<std::uint32_t> startseed;
    // The settings changed on a loaded tank since, in order: undone, they
    // give the settings the run started with.
    std::vector<settingchange> changes;
};

}  // namespace neurotank
