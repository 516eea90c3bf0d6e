// What the tank leaves on a surface, read back pixel by pixel: the window's
// software surface, and the pixel buffer that the browser shows. Both must
// show the same shapes in the same places.

#include "app/chart.h"
#include "platform/pixel_canvas.h"
#include "platform/sdl/surface_platform.h"
#include "tank/frame.h"
#include "recording_platform.h"
#include "tank/braintemplate.h"
#include "tank/brainview.h"
#include "tank/tankfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace neurotank {
namespace {

const rgb black{0, 0, 0};
const rgb white{255, 255, 255};

bool near(rgb a, rgb b, int tolerance = 1)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The pixel buffer, with what the tests read of a surface.
class buffersurface final : public pixelplatform {
public:
    buffersurface() : pixelplatform(800, 600) {}
    rgb pixel(int x, int y) const
    {
        const std::uint32_t p = scene().at(x, y);
        return {static_cast<int>(p & 0xff), static_cast<int>(p >> 8 & 0xff), static_cast<int>(p >> 16 & 0xff)};
    }
    void present() override { ++presents; }
    void show(const screen::overlay& draw) { compose(draw); }
    int presents = 0;
};

template <class Surface>
::testing::AssertionResult colourat(const Surface& s, int x, int y, rgb want, int tolerance = 1)
{
    const rgb got = s.pixel(x, y);
    if (near(got, want, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << got.r << "," << got.g << ","
                                         << got.b << ", want " << want.r << "," << want.g << "," << want.b;
}

template <class Surface>
int countwhite(const Surface& s, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += s.pixel(x, y) == white;
    return n;
}

template <class Surface>
struct Drawing : ::testing::Test {
};
using surfaces = ::testing::Types<surfaceplatform, buffersurface>;
TYPED_TEST_SUITE(Drawing, surfaces);

TYPED_TEST(Drawing, PrimitivesLandWhereAsked)
{
    TypeParam s;
    s.setcolour(300, -5, 128);  // clamped into 0..255
    s.line(10, 10, 20, 10);
    EXPECT_TRUE(colourat(s, 10, 10, {255, 0, 128}, 0));
    EXPECT_TRUE(colourat(s, 20, 10, {255, 0, 128}, 0));  // end point included
    EXPECT_TRUE(colourat(s, 21, 10, black, 0));
    s.setcolour(0, 255, 0);
    s.fillrect(30, 40, 5, 3);
    EXPECT_TRUE(colourat(s, 30, 40, {0, 255, 0}, 0));
    EXPECT_TRUE(colourat(s, 34, 42, {0, 255, 0}, 0));
    EXPECT_TRUE(colourat(s, 35, 42, black, 0));
    EXPECT_TRUE(colourat(s, 34, 43, black, 0));
}

TYPED_TEST(Drawing, AlphaBlendsOnlyOnceBlendingIsSelected)
{
    TypeParam s;
    s.setcolour(200, 100, 50);
    s.setalpha(0.5f);
    s.fillrect(0, 0, 10, 10);
    EXPECT_TRUE(colourat(s, 5, 5, {200, 100, 50}, 0));  // no blending yet: opaque
    s.setblend();
    s.fillrect(20, 0, 10, 10);
    EXPECT_TRUE(colourat(s, 25, 5, {100, 50, 25}));
    s.setcolour(255, 255, 255);
    s.setalpha(0.4f);
    s.fillrect(0, 0, 10, 10);  // over (200, 100, 50)
    EXPECT_TRUE(colourat(s, 5, 5, {222, 162, 132}, 2));
}

TYPED_TEST(Drawing, FarAndNonFiniteCoordinatesAreHarmless)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TypeParam s;
    s.setcolour(255, 255, 255);
    for (float v : {nan, inf, -inf, 1e30f, -1e30f, 40000.0f, -40000.0f}) {
        s.line(v, 10, 20, v);
        s.line(10, 10, v, 10);
        s.fillrect(v, v, 10, 10);
        s.fillrect(0, 0, v, 10);
        s.fillellipse(v, 10, 40, 40);
        s.fillellipse(10, 10, v, v);
        s.text(v, v, "7");
    }
    // A far end point still gives the visible part of the line.
    s.line(100, 300, 1e30f, 300);
    EXPECT_TRUE(colourat(s, 799, 300, white, 0));
    EXPECT_TRUE(colourat(s, 100, 300, white, 0));
    EXPECT_TRUE(colourat(s, 99, 300, black, 0));
}

TYPED_TEST(Drawing, PelletIsAGreenDiscOfDiameterTen)
{
    world w{1};
    food::Create(w, 100, 100);
    TypeParam s;
    food::update(w, s);
    EXPECT_TRUE(colourat(s, 100, 100, {0, 255, 0}, 0));
    EXPECT_TRUE(colourat(s, 104, 100, {0, 255, 0}, 0));
    EXPECT_TRUE(colourat(s, 100, 96, {0, 255, 0}, 0));
    EXPECT_TRUE(colourat(s, 107, 100, black, 0));
    EXPECT_TRUE(colourat(s, 104, 104, black, 0));  // a disc, not a square
}

TYPED_TEST(Drawing, StatusTextRowsAreWhiteOverEverything)
{
    world w{1};
    populate(w);
    TypeParam s;
    frame(w, s);
    EXPECT_GT(countwhite(s, 1, 1, 100, 8), 20);    // "Generation: 0"
    EXPECT_GT(countwhite(s, 1, 20, 150, 27), 20);  // "Simulation Step: 1"
    EXPECT_EQ(countwhite(s, 0, 10, 150, 18), 0);   // nothing between the rows
    EXPECT_EQ(s.presents, 1);
}

TYPED_TEST(Drawing, FishBodyHeadingWhiskersBarAndNumber)
{
    world w{1};
    const auto f = Fish::Create(w, 200, 200, 0, Fish::MakeBrain(w));
    TypeParam s;
    f->draw(s);
    const rgb body{0, 50, 255}, whisker{100, 255, 100};
    EXPECT_TRUE(colourat(s, 200, 215, body, 0));
    EXPECT_TRUE(colourat(s, 185, 200, body, 0));
    EXPECT_TRUE(colourat(s, 230, 200, white, 0));  // the heading line's end, 10 beyond the body
    EXPECT_TRUE(colourat(s, 231, 200, black, 0));
    // Whisker tips at 30 along angle -30 (up) and +30 (down): (225.98, 185) and (225.98, 215).
    EXPECT_TRUE(colourat(s, 225, 215, whisker, 0));
    EXPECT_TRUE(colourat(s, 225, 185, whisker, 0));
    // Hunger 0: (127, 127, 0) at half alpha over black, 20 wide, 5 high, at (180, 165).
    EXPECT_TRUE(colourat(s, 180, 165, {64, 64, 0}, 1));
    EXPECT_TRUE(colourat(s, 199, 169, {64, 64, 0}, 1));
    EXPECT_TRUE(colourat(s, 200, 167, black, 0));
    EXPECT_TRUE(colourat(s, 190, 170, black, 0));
    // The generation number, white, from (190, 190).
    EXPECT_GT(countwhite(s, 190, 190, 197, 197), 5);
}

TYPED_TEST(Drawing, HungerBarShrinksAndReddens)
{
    world w{1};
    const auto f = Fish::Create(w, 200, 200, 0, Fish::MakeBrain(w));
    f->hunger = -1.0f;  // sated: pure green, 40 wide
    TypeParam s;
    f->draw(s);
    EXPECT_TRUE(colourat(s, 219, 167, {0, 127, 0}, 1));
    f->hunger = 0.9f;  // nearly starved: 2 wide, mostly red
    TypeParam t;
    f->draw(t);
    EXPECT_TRUE(colourat(t, 181, 167, {121, 6, 0}, 1));
    EXPECT_TRUE(colourat(t, 182, 167, black, 0));
}

TYPED_TEST(Drawing, AFishLostToInfinityDrawsNothingAndBreaksNothing)
{
    world w{1};
    const auto f = Fish::Create(w, 200, 200, 0, Fish::MakeBrain(w));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TypeParam s;
    for (float v : {nan, std::numeric_limits<float>::infinity(), 3e9f}) {
        f->x = v;
        f->angle = v;
        f->hunger = v;
        f->draw(s);
        f->drawnnet(s);
    }
    // NaN motors: the fish keeps its values exactly as the rules give them.
    f->x = 200;
    f->angle = 0;
    f->hunger = 0;
    f->brain.findneuron("left").setenergy(std::numeric_limits<float>::infinity());
    f->brain.findneuron("right").setenergy(std::numeric_limits<float>::infinity());
    ++w.simstep;
    Fish::update(w, s);
    EXPECT_TRUE(std::isnan(f->anglespd));
    EXPECT_TRUE(std::isnan(f->x));
    ++w.simstep;
    Fish::update(w, s);
    EXPECT_TRUE(std::isnan(f->x));
}

TEST(Diagram, DotColoursFromEnergies)
{
    struct row {
        float energy;
        int r, b;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<row> rows = {
        {1.0f, 0, 255},     {2.0f, 0, 255}, {0.5f, 0, 127}, {-0.5f, 127, 0},
        {1.0f / 300, 0, 0}, {0.0f, 0, 0},   {-inf, 255, 0}, {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const row& r : rows) {
        world w{1};
        const auto f = Fish::Create(w, 100, 100, 0, Fish::MakeBrain(w));
        f->brain.findneuron("n2").setenergy(r.energy);
        neurotank::testing::recordingplatform p;
        f->drawnnet(p);
        // Panel, then the dots in order: heart, hunger, n1, n2, ...
        ASSERT_EQ(p.calls[0], "alpha 0.400000");
        ASSERT_EQ(p.calls[1], "colour 255 255 255");
        ASSERT_EQ(p.calls[2], "rect 120.000000 120.000000 150.000000 150.000000");
        ASSERT_EQ(p.calls[3], "alpha 1.000000");
        EXPECT_EQ(p.calls[10], "colour " + std::to_string(r.r) + " 0 " + std::to_string(r.b)) << r.energy;
        EXPECT_EQ(p.calls[11], "ellipse 152.000000 215.000000 6.000000 6.000000");
        EXPECT_EQ(p.calls.size(), 24u);
    }
}

TYPED_TEST(Drawing, DiagramPanelAndDots)
{
    world w{1};
    const auto f = Fish::Create(w, 100, 100, 0, Fish::MakeBrain(w));
    f->brain.findneuron("heart").setenergy(1.0f);
    f->brain.findneuron("foodrgt").setenergy(-1.0f);
    TypeParam s;
    s.setblend();  // as the fish drawing leaves it
    f->drawnnet(s);
    const rgb veil{102, 102, 102};
    EXPECT_TRUE(colourat(s, 125, 125, veil, 1));
    EXPECT_TRUE(colourat(s, 269, 269, veil, 1));
    EXPECT_TRUE(colourat(s, 270, 200, black, 0));
    EXPECT_TRUE(colourat(s, 200, 119, black, 0));
    EXPECT_TRUE(colourat(s, 190, 195, {0, 0, 255}, 0));  // heart, box (187,192)-(193,198)
    EXPECT_TRUE(colourat(s, 260, 133, {255, 0, 0}, 0));  // foodrgt, box (257,130)-(263,136)
    EXPECT_TRUE(colourat(s, 95, 133, black, 0));
    EXPECT_TRUE(colourat(s, 133, 133, black, 0));  // foodlft at 0: a black dot on the veil
}

// A whole frame of a running tank, a brain panel included, on both: they
// differ at most in a few pixels along the edges of discs.
TEST(Drawing, TheBrowsersBufferShowsWhatTheWindowShows)
{
    world a{1}, b{1};
    populate(a);
    populate(b);
    surfaceplatform s;
    buffersurface t;
    for (int i = 0; i < 300; ++i) {
        if (i == 100) {
            const point at{static_cast<int>(a.allfish[3]->x), static_cast<int>(a.allfish[3]->y)};
            s.leftclicks = t.leftclicks = 1;
            s.mouse = t.mouse = at;
        }
        frame(a, s);
        frame(b, t);
    }
    ASSERT_TRUE(a.selected);
    int differ = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) differ += !near(s.pixel(x, y), t.pixel(x, y));
    EXPECT_LT(differ, 800 * 600 / 200) << differ << " pixels differ";
}

// The browser's overlay (speed text, chart) lies over the tank's picture in
// the shown buffer only: the picture stays as it was for the next overlay,
// and the frame's drawing state is not the overlay's.
TEST(Drawing, TheOverlayIsShownOverThePictureAndLeavesItAlone)
{
    buffersurface s;
    s.setcolour(0, 255, 0);
    s.fillrect(0, 0, 10, 10);
    s.show([](canvas& c) {
        c.setcolour(255, 0, 0);
        c.setblend();
        c.setalpha(1.0f);
        c.fillrect(5, 5, 10, 10);
    });
    const auto at = [](const pixelcanvas& p, int x, int y) { return p.at(x, y) & 0xffffffu; };
    EXPECT_EQ(at(s.shown(), 7, 7), 0x0000ffu);  // red over the picture
    EXPECT_EQ(at(s.shown(), 2, 2), 0x00ff00u);  // the picture around it
    EXPECT_EQ(at(s.scene(), 7, 7), 0x00ff00u);  // the picture itself untouched
    s.fillrect(20, 0, 5, 5);                    // the frame draws on in its own colour
    EXPECT_EQ(at(s.scene(), 22, 2), 0x00ff00u);
    s.show(nullptr);
    EXPECT_EQ(at(s.shown(), 7, 7), 0x00ff00u);  // no overlay: the picture alone
}

// A tank larger than the screen is drawn scaled onto a surface of the
// screen's size: its shapes scaled, its status text and the overlay at the
// screen's own size and place, a pixel of the surface mapped back into the
// tank.
class scaledsurface final : public pixelplatform {
public:
    scaledsurface(int tankwidth, int tankheight, shownsize shown) : pixelplatform(shown.width, shown.height)
    {
        setscale(tankwidth, tankheight, shown);
    }
    void present() override {}
    void show(const screen::overlay& draw) { compose(draw); }
};

TEST(Drawing, ATankLargerThanTheScreenIsDrawnScaled)
{
    const shownsize fit = fitted(4000, 3000, 1024, 768);
    EXPECT_EQ(fit.width, 1024);
    EXPECT_EQ(fit.height, 768);
    EXPECT_EQ(fitted(800, 600, 1024, 768).width, 800);  // a tank that fits keeps its size
    scaledsurface s(4000, 3000, fit);
    const auto lit = [](const pixelcanvas& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += (p.at(x, y) & 0xffffffu) != 0;
        return n;
    };
    world w{1};
    w.generation = 88888;
    s.setcolour(0, 255, 0);
    s.fillrect(2000, 1000, 400, 200);  // 102 x 51 on the surface, at (512, 256)
    EXPECT_EQ(lit(s.scene(), 500, 240, 640, 330), 102 * 51);
    EXPECT_EQ(lit(s.scene(), 512, 256, 613, 306), 102 * 51);
    // Tank text, scaled this far, is left out; the status keeps its size.
    s.text(100, 2000, "888");
    EXPECT_EQ(lit(s.scene(), 0, 500, 100, 530), 0);
    drawstatus(w, s);
    scaledsurface plain(800, 600, {800, 600});
    drawstatus(w, plain);
    EXPECT_GT(lit(s.scene(), 0, 0, 200, 30), 40);
    EXPECT_EQ(lit(s.scene(), 0, 0, 200, 30), lit(plain.scene(), 0, 0, 200, 30));
    // The overlay at the screen's size: a 10 x 10 square stays 10 x 10.
    s.show([](canvas& c) {
        c.setcolour(255, 0, 0);
        c.fillrect(900, 700, 10, 10);
    });
    EXPECT_EQ(lit(s.shown(), 890, 690, 920, 720), 100);
    const point back = s.totank({512, 256});
    EXPECT_EQ(back.x, 2000);
    EXPECT_EQ(back.y, 1000);
}

}  // namespace
}  // namespace neurotank

// The axis's labels under the chart: the latest generation's on the right,
// the first's under its point, never one over the other (in the first few
// generations the first point stands near the right edge).
TEST(Chart, AxisLabelsNeverOverlap)
{
    for (const int generations : {1, 2, 3, 6, 40, 300}) {
        neurotank::generationhistory chart;
        for (int g = 0; g < generations; ++g) chart.add(g, 1000 + 37 * g);
        neurotank::testing::recordingplatform p;
        neurotank::drawchart(p, chart);
        struct label {
            float left, right;
            std::string text;
        };
        std::vector<label> axis;
        for (const std::string& call : p.calls) {
            if (!call.starts_with("text ")) continue;
            std::istringstream in(call.substr(5));
            float l = 0, t = 0;
            std::string rest;
            in >> l >> t;
            std::getline(in, rest);
            rest = rest.substr(1);
            if (rest.starts_with("gen ")) axis.push_back({l, l + 8.0f * static_cast<float>(rest.size()), rest});
        }
        ASSERT_FALSE(axis.empty()) << generations;
        EXPECT_EQ(axis.back().text, "gen " + std::to_string(generations - 1)) << generations;
        for (std::size_t i = 1; i < axis.size(); ++i)
            EXPECT_LE(axis[i - 1].right, axis[i].left)
                << generations << ": '" << axis[i - 1].text << "' runs into '" << axis[i].text << "'";
        if (generations >= 40) EXPECT_EQ(axis.size(), 2u) << generations << ": the first generation's label is missing";
    }
}

// Founders beside the lengths: an orange line from the most kept at the
// top of the chart (y 360) to the fewest at its bottom (y 560), labelled.
TEST(Chart, FoundersFallFromTheTopToTheAxis)
{
    neurotank::generationhistory chart;
    for (int g = 0; g < 10; ++g) chart.add(g, 1000, static_cast<std::size_t>(g < 5 ? 21 - 4 * g : 1));
    neurotank::testing::recordingplatform p;
    neurotank::drawchart(p, chart);
    std::vector<std::pair<float, float>> orange;  // the ends of each orange segment
    bool isorange = false, labelled = false;
    for (const std::string& call : p.calls) {
        if (call.starts_with("colour ")) isorange = call == "colour 255 160 40";
        if (call.find("founders (0 to 21)") != std::string::npos) labelled = true;
        if (!isorange || !call.starts_with("line ")) continue;
        std::istringstream in(call.substr(5));
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        in >> x1 >> y1 >> x2 >> y2;
        orange.emplace_back(y1, y2);
    }
    ASSERT_EQ(orange.size(), 9u);
    EXPECT_FLOAT_EQ(orange.front().first, 360.0f);                   // 21 of 21
    EXPECT_FLOAT_EQ(orange.back().second, 560.0f - 200.0f / 21.0f);  // 1 of 21
    EXPECT_TRUE(labelled);
}

namespace neurotank {
namespace {

// The brain view of a fish whose weights are known: every weight 0 (thin
// grey) but heart>n1 at 1 (blue, six pixels across) and hunger>n1 at -0.2
// (red, two); n1's energy 1 fills its disc blue, heart's -1 red. Row 100
// crosses each band apart from the others and below the top row's labels
// (heart at (125,60), hunger at (205,60), n1 at (165,150)).
TYPED_TEST(Drawing, TheBrainViewShowsEachWeightBySignAndSize)
{
    world w{1};
    const auto f = Fish::Create(w, 100, 100, 0, Fish::MakeBrain(w));
    for (std::size_t k = 0; k < templatewiring.size(); ++k) f->brain.connectionat(k).setweight(0);
    f->brain.connectionat(0).setweight(1.0f);   // heart>n1
    f->brain.connectionat(3).setweight(-0.2f);  // hunger>n1
    f->brain.findneuron("n1").setenergy(1.0f);
    f->brain.findneuron("heart").setenergy(-1.0f);
    TypeParam s;
    drawbrainpicture(s, brainview(*f), 0, 0);
    const rgb blue{80, 160, 255}, red{255, 90, 90}, grey{110, 110, 110}, panel{32, 32, 40};
    int blues = 0, reds = 0, greys = 0;
    for (int x = 0; x < 330; ++x) {
        const rgb p = s.pixel(x, 100);
        blues += p == blue;
        reds += p == red;
        greys += p == grey;
    }
    // A band of N lines, steep: N pixels across a row.
    EXPECT_EQ(blues, 6);
    EXPECT_EQ(reds, 2);
    EXPECT_GE(greys, 5) << "the other bands in the row";
    EXPECT_TRUE(colourat(s, 165, 150, {0, 0, 255}, 0));  // n1's disc
    EXPECT_TRUE(colourat(s, 125, 60, {255, 0, 0}, 0));   // heart's
    EXPECT_TRUE(colourat(s, 3, 150, panel, 0));          // the panel is opaque
    EXPECT_TRUE(colourat(s, 329, 299, panel, 0));
    EXPECT_TRUE(colourat(s, 331, 150, black, 0)) << "nothing outside it";
}

// Each neuron is named, with its energy and threshold, and the SVG has the
// same shapes on an opaque background.
TEST(BrainView, NamesEveryNeuronAndWritesTheSamePictureAsSVG)
{
    world w{1};
    const auto f = Fish::Create(w, 100, 100, 0, Fish::MakeBrain(w));
    f->brain.findneuron("n2").setthreshold(0.25f);
    const brainpicture p = brainview(*f);
    for (const std::string_view name : brainnames::text) {
        const auto named =
            std::find_if(p.labels.begin(), p.labels.end(), [&](const auto& l) { return l.text == name; });
        EXPECT_NE(named, p.labels.end()) << name;
    }
    EXPECT_NE(std::find_if(p.labels.begin(), p.labels.end(), [](const auto& l) { return l.text == "t 0.25"; }),
              p.labels.end());
    EXPECT_EQ(p.bands.size(), 3 * templatewiring.size()) << "a band and a two-stroke head each";
    const std::string svg = brainsvg(p);
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_NE(svg.find("<rect width=\"100%\" height=\"100%\" fill=\"rgb(32,32,40)\"/>"), std::string::npos);
    EXPECT_EQ(static_cast<std::size_t>(std::count(svg.begin(), svg.end(), '\n')),
              2 + p.bands.size() + p.discs.size() + p.labels.size() + 1);
    EXPECT_NE(svg.find(">foodrgt</text>"), std::string::npos);
}

}  // namespace
}  // namespace neurotank

namespace neurotank {
namespace {

// A loaded tank's chart shows the run so far: the history travels in the
// tank, so a film or window of a loaded tank draws the same chart as the
// run that never stopped.
TEST(Chart, ALoadedTanksChartShowsItsRunSoFar)
{
    struct quiet final : console {
        void writeline(std::string_view) override {}
    } out;
    world straight(1);
    populate(straight);
    neurotank::testing::recordingplatform p;
    p.record = false;
    runfor(straight, p, out, 3, std::numeric_limits<std::int64_t>::max());
    world loaded(0);
    ASSERT_TRUE(readtank(*writetank(straight), loaded).ok());
    ASSERT_EQ(loaded.history.points().size(), 3u);
    EXPECT_EQ(loaded.history, straight.history);
    neurotank::testing::recordingplatform drawn, fresh;
    drawchart(drawn, loaded.history);
    drawchart(fresh, straight.history);
    EXPECT_EQ(drawn.calls, fresh.calls);
    const auto said = [&](std::string_view text) {
        return std::any_of(drawn.calls.begin(), drawn.calls.end(),
                           [&](const std::string& c) { return c.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(said("gen 2"));
    EXPECT_FALSE(said("No generation has ended yet"));
}

}  // namespace
}  // namespace neurotank
