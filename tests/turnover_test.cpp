// Generations: the survivor threshold, the judgement and the turnover.

#include "tank/frame.h"
#include "recording_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace neurotank {
namespace {

using testing::recordingplatform;

// A tank without food whose fish die when the test says: a fish given a
// hunger of 5 dies in the next frame; the others live for 1000 frames.
struct generation : ::testing::Test {
    world w{21};
    recordingplatform p;
    std::vector<std::shared_ptr<Fish>> start;

    void SetUp() override
    {
        populate(w);
        w.allfood.clear();
        w.drawing = 0;
        start = w.allfish;
    }
    void killinframe(const std::shared_ptr<Fish>& f)
    {
        f->hunger = 5.0f;
        frame(w, p);
        drain(w, p);
    }
    // Kills the fish of `order` one a frame, then runs the frame of the turnover.
    void dieout(const std::vector<std::shared_ptr<Fish>>& order)
    {
        for (const auto& f : order) killinframe(f);
        frame(w, p);
        drain(w, p);
    }
};

TEST_F(generation, ThresholdIsRecordedTheFrameAfterTheEleventhDeath)
{
    for (int i = 0; i < 11; ++i) killinframe(start[i]);
    EXPECT_EQ(w.alivecount, 11);
    EXPECT_EQ(w.survivorset, 0);
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(w.alivecount, 10);
    EXPECT_EQ(w.survivorset, 1);
    EXPECT_EQ(w.survivorstep, 11);
    killinframe(start[11]);
    EXPECT_EQ(w.survivorstep, 11);  // recorded once per generation
}

TEST_F(generation, FirstTurnoverJudgesEveryFishInRegistryOrder)
{
    // Deaths in reverse registry order, one a step: fish 20 dies at step 1,
    // ..., fish 0 at step 21. The eleventh death is fish 10 at step 11.
    std::vector<std::shared_ptr<Fish>> order(start.rbegin(), start.rend());
    dieout(order);
    ASSERT_EQ(w.generation, 1);
    ASSERT_EQ(p.lines.size(), 22u);
    EXPECT_EQ(p.lines[0], "0  length: 22");
    for (int i = 0; i < 21; ++i) {
        const int life = 21 - i;
        EXPECT_EQ(p.lines[1 + i], (life >= 11 ? "good " : "bad ") + std::to_string(life)) << i;
    }
    EXPECT_EQ(w.simstep, 0);
    EXPECT_EQ(w.survivorset, 0);
    EXPECT_EQ(w.survivorstep, 11);

    // Survivors in their old order, then their children in their parents'.
    ASSERT_EQ(w.allfish.size(), 22u);
    for (int i = 0; i < 11; ++i) {
        const auto& f = w.allfish[i];
        EXPECT_EQ(f, start[i]);
        EXPECT_EQ(f->alive, 1);
        EXPECT_EQ(f->hunger, 0.0f);
        EXPECT_EQ(f->gen, 0);
        const auto& child = w.allfish[11 + i];
        EXPECT_EQ(child->gen, 1);
        EXPECT_EQ(child->angle, 0.0f);
        EXPECT_EQ(child->life, 0);
        EXPECT_NE(child->brain, f->brain);
    }
}

TEST_F(generation, RevivedFishKeepTheirPlaceAndHeading)
{
    std::vector<std::shared_ptr<Fish>> order(start.begin(), start.end());
    const auto& last = start[20];
    for (int i = 0; i < 20; ++i) killinframe(order[i]);
    last->hunger = 5.0f;
    frame(w, p);
    drain(w, p);
    const float x = last->x, y = last->y, angle = last->angle;
    const auto brain = last->brain;
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(last->x, x);
    EXPECT_EQ(last->y, y);
    EXPECT_EQ(last->angle, angle);
    EXPECT_EQ(last->brain, brain);
    EXPECT_EQ(last->life, 21);
}

TEST_F(generation, TheRegistriesHoldExactlyTheBrainsOfTheFish)
{
    for (int g = 0; g < 4; ++g) {
        std::vector<std::shared_ptr<Fish>> order = w.allfish;
        std::rotate(order.begin(), order.begin() + g, order.end());
        dieout(order);
        ASSERT_EQ(w.generation, g + 1);
        ASSERT_EQ(w.allfish.size(), 22u);
        std::set<std::uint32_t> nets, neurons, links;
        for (const auto& f : w.allfish) {
            nets.insert(f->brain.slot());
            for (std::size_t i = 0; i < f->brain.neuroncount(); ++i) neurons.insert(f->brain.neuronat(i).slot());
            for (std::size_t k = 0; k < f->brain.connectioncount(); ++k) links.insert(f->brain.connectionat(k).slot());
        }
        EXPECT_EQ(std::set<std::uint32_t>(w.brains.allnets().begin(), w.brains.allnets().end()), nets);
        EXPECT_EQ(std::set<std::uint32_t>(w.brains.allneurons().begin(), w.brains.allneurons().end()), neurons);
        EXPECT_EQ(std::set<std::uint32_t>(w.brains.allconnections().begin(), w.brains.allconnections().end()), links);
        EXPECT_EQ(w.brains.allneurons().size(), 220u);
        EXPECT_EQ(w.brains.allconnections().size(), 506u);
        for (const auto& f : w.allfish) EXPECT_EQ(f->alive, 1);
    }
    // A later generation judges 22 fish: 11 good, 11 bad.
    p.lines.clear();
    dieout(w.allfish);
    ASSERT_EQ(p.lines.size(), 23u);
    EXPECT_EQ(p.lines[0], "4  length: 23");
    EXPECT_EQ(std::count_if(p.lines.begin(), p.lines.end(), [](auto& l) { return l.starts_with("good "); }), 11);
    EXPECT_EQ(std::count_if(p.lines.begin(), p.lines.end(), [](auto& l) { return l.starts_with("bad "); }), 11);
}

TEST_F(generation, StatusTextOfTheTurnoverFrameAndTheFrameAfter)
{
    for (const auto& f : start) killinframe(f);
    p.calls.clear();
    frame(w, p);  // the turnover frame still shows the old numbers
    drain(w, p);
    EXPECT_EQ(p.count("text 1.000000 1.000000 Generation: 0"), 1);
    EXPECT_EQ(p.count("text 1.000000 20.000000 Simulation Step: 22"), 1);
    p.calls.clear();
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(p.count("text 1.000000 1.000000 Generation: 1"), 1);
    EXPECT_EQ(p.count("text 1.000000 20.000000 Simulation Step: 1"), 1);
    EXPECT_EQ(w.alivecount, 22);
}

TEST_F(generation, SelectedFishLosesItsDiagramWhenRemovedAndRegainsItWhenRevived)
{
    const auto good = start[20], bad = start[0];
    for (const auto& f : start) killinframe(f);  // fish 0 dies first: bad
    w.selected = bad;
    frame(w, p);  // turnover
    drain(w, p);
    p.calls.clear();
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(p.count("alpha 0.4"), 0);
    EXPECT_TRUE(std::find(w.allfish.begin(), w.allfish.end(), bad) == w.allfish.end());
    EXPECT_FALSE(bad->brain);  // withdrawn: never read again

    // In generation 1 (22 fish) `good` is the twelfth to die: the first of
    // the last eleven.
    std::vector<std::shared_ptr<Fish>> others;
    for (const auto& f : w.allfish)
        if (f != good) others.push_back(f);
    for (int i = 0; i < 11; ++i) killinframe(others[i]);
    w.selected = good;
    killinframe(good);
    p.calls.clear();
    frame(w, p);  // dead: no diagram
    drain(w, p);
    EXPECT_EQ(p.count("alpha 0.4"), 0);
    dieout(std::vector<std::shared_ptr<Fish>>(others.begin() + 11, others.end()));
    ASSERT_EQ(good->alive, 1);
    p.calls.clear();
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(p.count("alpha 0.4"), 1);
}

}  // namespace
}  // namespace neurotank
