// Threads sharing one tank's steps (--threads): the log, the data and
// phylogeny rows, the saved tank and the drawing are the same bits for any
// number of threads, on crowded tanks where fish reach for the same
// pellets and on brains that run to infinity and NaN. The shared step is
// forced on every tank here (fishperthread 0), however small.

#include "recording_platform.h"
#include "sanitized.h"
#include "tank/frame.h"
#include "tank/tankfile.h"

#include "base/sharing.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

// Under ThreadSanitizer: what the OpenMP runtime does inside itself, where
// it is not instrumented, is not read as races (as Archer asks), and the
// first report ends the test.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:ignore_noninstrumented_modules=1";
}
#endif
#endif

namespace neurotank {
namespace {

using testing::recordingplatform;

struct outcome {
    std::vector<std::string> lines, datarows, phylogenyrows;
    std::string tank;
};

// `frames` frames of `w` on `threads`, everything it says kept.
outcome run(world& w, int threads, std::int64_t frames, recordingplatform& p)
{
    w.threads = threads;
    w.fishperthread = 0;
    w.events.keepphylogeny(true);
    runfor(w, p, p, std::numeric_limits<std::int64_t>::max(), frames);
    // Every thread shared the steps, however few the fish.
    EXPECT_EQ(w.threadsused, threads);
    auto tank = writetank(w);
    EXPECT_TRUE(tank.ok());
    return {p.lines, p.datarows, p.phylogenyrows, tank ? *tank : std::string()};
}

outcome fresh(std::uint32_t seed, const tanksettings& s, int threads, std::int64_t frames)
{
    world w(seed, s);
    w.drawing = 0;
    populate(w);
    recordingplatform p;
    p.record = false;
    return run(w, threads, frames, p);
}

struct tankcase {
    const char* name;
    std::uint32_t seed;
    tanksettings settings;
    std::int64_t frames;
};

std::vector<tankcase> cases()
{
    tanksettings crowded;  // 300 fish at 10 pellets in a small tank: many reach for one
    crowded.fish = 300, crowded.survivors = 40, crowded.pellets = 10, crowded.width = 150, crowded.height = 150;
    tanksettings large;  // past the grid's 64 pellets
    large.fish = 1500, large.survivors = 200, large.pellets = 1500, large.width = 2000, large.height = 2000;
    const std::int64_t cut = neurotank::testrun::shorter;
    // Seed 4's brains reach infinity within 3,000 steps, seed 76's NaN
    // within 2,000 (the tank tests say so of their saved tanks).
    return {{"default", 1, {}, 9000 / cut},
            {"crowded", 2, crowded, 3000 / cut},
            {"large", 3, large, 400 / cut},
            {"infinite energies", 4, {}, 4000},
            {"NaN energies", 76, {}, 2500}};
}

TEST(Threads, EveryThreadCountGivesTheSameBits)
{
    for (const tankcase& c : cases()) {
        const outcome one = fresh(c.seed, c.settings, 1, c.frames);
        ASSERT_FALSE(one.lines.empty() && c.frames > 3000) << c.name;
        if (c.seed == 4) EXPECT_NE(one.tank.find(" inf"), std::string::npos) << "seed 4 no longer reaches infinity";
        if (c.seed == 76) EXPECT_NE(one.tank.find(" nan:"), std::string::npos) << "seed 76 no longer reaches NaN";
        // Under the sanitizers, three threads only: they take long.
        const std::vector<int> counts = neurotank::testrun::sanitized ? std::vector<int>{3} : std::vector<int>{2, 3, 8};
        for (const int threads : counts) {
            const outcome many = fresh(c.seed, c.settings, threads, c.frames);
            EXPECT_EQ(many.lines, one.lines) << c.name << " on " << threads << " threads";
            EXPECT_EQ(many.datarows, one.datarows) << c.name << " on " << threads << " threads";
            EXPECT_EQ(many.phylogenyrows, one.phylogenyrows) << c.name << " on " << threads << " threads";
            EXPECT_TRUE(many.tank == one.tank) << c.name << " on " << threads << " threads: the tanks differ";
        }
    }
}

// The frames as drawn, call by call, and a tank saved on two threads and
// continued on three, against one thread all the way.
TEST(Threads, DrawingAndSavedTanksAreTheSameToo)
{
    const tankcase crowded = cases()[1];
    std::vector<std::string> drawn[2];
    for (const int threads : {1, 3}) {
        world w(crowded.seed, crowded.settings);
        populate(w);
        recordingplatform p;
        run(w, threads, 60, p);
        drawn[threads == 1 ? 0 : 1] = p.calls;
    }
    EXPECT_GT(drawn[0].size(), 1000u);
    EXPECT_TRUE(drawn[0] == drawn[1]) << "the drawing differs on three threads";

    const std::int64_t half = crowded.frames / 2;
    const outcome straight = fresh(crowded.seed, crowded.settings, 1, 2 * half);
    const outcome first = fresh(crowded.seed, crowded.settings, 2, half);
    world w(0);
    w.drawing = 0;
    ASSERT_TRUE(readtank(first.tank, w).ok());
    recordingplatform p;
    p.record = false;
    const outcome rest = run(w, 3, half, p);
    std::vector<std::string> lines = first.lines;
    lines.insert(lines.end(), rest.lines.begin(), rest.lines.end());
    EXPECT_EQ(lines, straight.lines);
    EXPECT_TRUE(rest.tank == straight.tank) << "saved on two threads, continued on three";
}

// Two fish on one pellet, doing nothing else: the one earlier in the
// registry eats it, on any number of threads, and the later one, which
// sensed it too in the shared round, senses again once it has gone.
TEST(Threads, OfTwoFishAtOnePelletTheEarlierEatsIt)
{
    for (const int threads : {1, 2, 3, 8}) {
        tanksettings s;
        s.pellets = 1;
        world w(7, s);
        w.drawing = 0;
        w.threads = threads;
        w.fishperthread = 0;
        food::Create(w, 400, 300);
        std::vector<std::shared_ptr<Fish>> fish;
        for (int i = 0; i < 2; ++i) {
            const auto f = Fish::Create(w, 405, 300, 0, Fish::MakeBrain(w));
            for (std::size_t k = 0; k < f->brain.connectioncount(); ++k) f->brain.connectionat(k).setweight(0);
            fish.push_back(f);
        }
        recordingplatform p;
        p.record = false;
        runfor(w, p, p, std::numeric_limits<std::int64_t>::max(), 1);
        EXPECT_EQ(fish[0]->eaten, 1) << threads << " threads";
        EXPECT_EQ(fish[1]->eaten, 0) << threads << " threads";
        EXPECT_NE(w.allfood[0].x, 400.0f) << "the pellet moved on";
    }
}

// An analysis's runs: whole tanks, each on a thread of its own (its own
// world, nothing shared), give what they give one after the other.
TEST(Threads, TanksRunSideBySideAreTheTanksRunAlone)
{
    const int runs = 6;
    const std::int64_t frames = 3000 / testrun::shorter;
    std::vector<outcome> alone, together(runs);
    for (int i = 0; i < runs; ++i) alone.push_back(fresh(static_cast<std::uint32_t>(40 + i), {}, 1, frames));
    sharedruns(3, runs, [&](std::int64_t i) {
        together[static_cast<std::size_t>(i)] = fresh(static_cast<std::uint32_t>(40 + i), {}, 1, frames);
    });
    for (int i = 0; i < runs; ++i) {
        EXPECT_EQ(together[i].lines, alone[i].lines) << "seed " << 40 + i;
        EXPECT_EQ(together[i].tank, alone[i].tank) << "seed " << 40 + i;
    }
}

}  // namespace
}  // namespace neurotank
