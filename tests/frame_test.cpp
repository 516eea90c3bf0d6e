// The frame: its order, the Space toggle, the status text, the close.

#include "tank/frame.h"
#include "recording_platform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace neurotank {
namespace {

using testing::recordingplatform;

struct startedtank : ::testing::Test {
    world w{7};
    recordingplatform p;
    void SetUp() override { populate(w); }

    std::ptrdiff_t first(std::string_view prefix) const
    {
        const auto it =
            std::find_if(p.calls.begin(), p.calls.end(), [&](const std::string& c) { return c.starts_with(prefix); });
        return it == p.calls.end() ? -1 : it - p.calls.begin();
    }
    std::ptrdiff_t last(std::string_view prefix) const
    {
        const auto it =
            std::find_if(p.calls.rbegin(), p.calls.rend(), [&](const std::string& c) { return c.starts_with(prefix); });
        return it == p.calls.rend() ? -1 : p.calls.rend() - it - 1;
    }
};

TEST_F(startedtank, StartsWith21PelletsAnd21FishInTheirDrawOrder)
{
    ASSERT_EQ(w.allfood.size(), 21u);
    ASSERT_EQ(w.allfish.size(), 21u);
    EXPECT_EQ(w.brains.allnets().size(), 21u);
    EXPECT_EQ(w.brains.allneurons().size(), 210u);
    EXPECT_EQ(w.brains.allconnections().size(), 483u);
    // Pellets: y drawn before x. Fish: 27 brain draws, then y, x, heart counter.
    randomsource mirror{7};
    const float y0 = mirror.between(0, 600), x0 = mirror.between(0, 800);
    EXPECT_EQ(w.allfood[0].x, x0);
    EXPECT_EQ(w.allfood[0].y, y0);
    for (int i = 1; i < 21; ++i) mirror.between(0, 1), mirror.between(0, 1);
    for (int i = 0; i < 27; ++i) mirror.between(0, 1);
    const float fy = mirror.between(0, 600), fx = mirror.between(0, 800);
    EXPECT_EQ(w.allfish[0]->x, fx);
    EXPECT_EQ(w.allfish[0]->y, fy);
    EXPECT_EQ(w.allfish[0]->heartcount, static_cast<int>(mirror.between(0, 19)));
    EXPECT_EQ(w.allfish[0]->angle, 0.0f);
}

TEST_F(startedtank, AVisibleFrameDrawsInOrderAndIsPresentedLast)
{
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(p.calls.front(), "beginframe shown");
    EXPECT_EQ(p.calls[1], "clear");
    EXPECT_EQ(p.calls.back(), "present");
    // Pellets (green), then fish (their bodies), then the status text.
    EXPECT_LT(last("colour 0 255 0"), first("colour 0 50 255"));
    EXPECT_EQ(p.count("colour 0 255 0"), 21);
    EXPECT_EQ(p.count("colour 0 50 255"), 21);
    const auto gen = first("text 1.000000 1.000000 Generation: 0");
    const auto step = first("text 1.000000 20.000000 Simulation Step: 1");
    ASSERT_GE(gen, 0);
    EXPECT_EQ(step, gen + 1);
    EXPECT_EQ(p.calls[gen - 1], "colour 255 255 255");
    EXPECT_GT(gen, last("ellipse"));
    frame(w, p);
    drain(w, p);
    EXPECT_GE(first("text 1.000000 20.000000 Simulation Step: 2"), 0);
}

TEST_F(startedtank, SpaceTogglesOncePerFrameHoweverOftenPressed)
{
    p.spaces = 2;
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(w.drawing, 0);
    // Drawing off: no clear, no pellets or fish, no present. The status text
    // is still handed over (the platform drops what is never shown).
    EXPECT_EQ(p.calls.front(), "beginframe hidden");
    EXPECT_EQ(p.count("clear"), 0);
    EXPECT_EQ(p.count("present"), 0);
    EXPECT_EQ(p.count("ellipse"), 0);
    EXPECT_EQ(p.count("text"), 2);
    EXPECT_EQ(w.simstep, 1);

    p.calls.clear();
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(w.drawing, 0);
    EXPECT_EQ(p.count("present"), 0);

    p.calls.clear();
    p.spaces = 1;
    frame(w, p);  // switched on: this very frame clears, draws and presents
    drain(w, p);
    EXPECT_EQ(w.drawing, 1);
    EXPECT_EQ(p.calls[1], "clear");
    EXPECT_EQ(p.calls.back(), "present");
}

TEST_F(startedtank, AClickedFishGetsItsDiagramFromTheNextFrame)
{
    const auto& f = w.allfish[20];
    p.leftclicks = 3;  // several clicks count as one
    p.mouse = {static_cast<int>(f->x), static_cast<int>(f->y)};
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(w.selected, f);
    EXPECT_EQ(p.count("rect"), 21);  // hunger bars only
    EXPECT_EQ(p.count("alpha 0.4"), 0);

    p.calls.clear();
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(p.count("alpha 0.4"), 1);
    const auto panel = first("alpha 0.4");
    EXPECT_GT(panel, last("colour 0 50 255"));          // over the fish
    EXPECT_LT(panel, first("text 1.000000 1.000000"));  // under the status text

    // Still drawn (and so still looked up) with drawing off.
    p.calls.clear();
    p.spaces = 1;
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(p.count("alpha 0.4"), 1);

    // A click on open water clears it.
    p.calls.clear();
    p.leftclicks = 1;
    p.mouse = {-500, -500};
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(w.selected, nullptr);
    p.calls.clear();
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(p.count("alpha 0.4"), 0);
}

TEST_F(startedtank, ADeadSelectedFishShowsNoDiagram)
{
    w.selected = w.allfish[3];
    w.allfish[3]->alive = 0;
    frame(w, p);
    drain(w, p);
    EXPECT_EQ(p.count("alpha 0.4"), 0);
}

// Stops asking for more frames once the platform says so.
struct closingplatform : recordingplatform {
    int framesleft = 0;
    bool closerequested() override { return framesleft-- <= 0; }
};

TEST(Run, TheCloseRequestIsAskedBeforeEveryFrame)
{
    world w{1};
    populate(w);
    closingplatform p;
    p.framesleft = 5;
    run(w, p, p);
    EXPECT_EQ(w.simstep, 5);
    EXPECT_EQ(p.count("present"), 5);
    closingplatform closed;
    world v{1};
    run(v, closed, closed);
    EXPECT_EQ(v.simstep, 0);
}

}  // namespace
}  // namespace neurotank
