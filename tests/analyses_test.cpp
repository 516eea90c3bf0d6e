// The analyses against numbers worked out another way: an assay of a
// tank's first fish against the generation they lived in the run itself,
// a competition against its own phylogeny and against itself with the
// sides swapped, knockouts that change nothing or silence a neuron, and the
// founders' shares and lines of descent of a small phylogeny by hand.

#include "platform/null_platform.h"
#include "recording_platform.h"
#include "sanitized.h"
#include "study/analyses.h"
#include "study/lineages.h"
#include "tank/frame.h"
#include "tank/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace neurotank {
namespace {

// The brains and ids of a tank as start-up fills it from `seed`.
struct firstfish {
    std::vector<brainvalues> brains;
    std::vector<std::int64_t> ids;
};
firstfish firstfishof(std::uint32_t seed, const tanksettings& s = {})
{
    world w(seed, s);
    populate(w);
    firstfish out;
    for (const auto& f : w.allfish) out.brains.push_back(valuesof(f->brain)), out.ids.push_back(f->id);
    return out;
}

bool goon()
{
    return true;
}

TEST(Assay, AStartingTankLivesItsRunsFirstGenerationAgain)
{
    for (const std::uint32_t seed : {5u, 77u}) {
        // The run itself: generation 0's "good" and "bad" lines, one a fish
        // in registry order, are the steps they died at.
        world w(seed);
        populate(w);
        testing::recordingplatform p;
        p.record = false;
        runfor(w, p, p, 1, 100000000);
        std::vector<std::int64_t> want;
        for (const std::string& line : p.lines)
            if (line.starts_with("good ") || line.starts_with("bad "))
                want.push_back(std::stoll(line.substr(line.find(' ') + 1)));

        const firstfish f = firstfishof(seed);
        const assayrun run = assaytank(tanksettings{}, f.brains, f.ids, seed, 1000000, goon);
        ASSERT_FALSE(run.stopped);
        std::vector<std::int64_t> got;
        for (const assayfish& a : run.fish) {
            got.push_back(a.life);
            EXPECT_FALSE(a.censored);
        }
        EXPECT_EQ(got, want) << "seed " << seed;
        // On another seed the same fish live other lives.
        const assayrun other = assaytank(tanksettings{}, f.brains, f.ids, seed + 1, 1000000, goon);
        std::vector<std::int64_t> lives;
        for (const assayfish& a : other.fish) lives.push_back(a.life);
        EXPECT_NE(lives, want);
    }
}

TEST(Assay, FishAliveAtTheCapAreCensoredThere)
{
    const firstfish f = firstfishof(5);
    const assayrun run = assaytank(tanksettings{}, f.brains, f.ids, 5, 300, goon);
    int censored = 0;
    for (const assayfish& a : run.fish) {
        EXPECT_LE(a.life, 300);
        if (!a.censored) continue;
        ++censored;
        EXPECT_EQ(a.life, 300);
    }
    // Seed 5's fish live 197 steps and more: most are still alive at 300.
    EXPECT_GT(censored, 10);
    EXPECT_LT(censored, 21);
    // Asked to stop: nothing of the run counts.
    const assayrun stopped = assaytank(tanksettings{}, f.brains, f.ids, 5, 1000000, [] { return false; });
    EXPECT_TRUE(stopped.stopped);
}

// Shares as a competition's rows give them, per generation: fish, from A.
std::vector<std::pair<std::int64_t, std::int64_t>> sharesof(const competition& c)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const sharerow& r : c.shares) out.emplace_back(r.fish, r.froma);
    return out;
}

TEST(Compete, ATankAgainstItselfWithTheSidesSwappedGivesComplementaryShares)
{
    const firstfish f = firstfishof(9);
    const std::span<const brainvalues> half(f.brains.data(), 10);
    const int generations = 12 / testrun::shorter;
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        const competition first = competetanks({}, half, half, seed, generations, false, nullptr, goon);
        const competition swapped = competetanks({}, half, half, seed, generations, true, nullptr, goon);
        ASSERT_EQ(first.shares.size(), static_cast<std::size_t>(generations) + 1);
        ASSERT_EQ(swapped.shares.size(), first.shares.size());
        bool moved = false;
        for (std::size_t g = 0; g < first.shares.size(); ++g) {
            EXPECT_EQ(first.shares[g].generation, static_cast<std::int32_t>(g));
            EXPECT_EQ(first.shares[g].fish, swapped.shares[g].fish);
            EXPECT_EQ(first.shares[g].froma + swapped.shares[g].froma, first.shares[g].fish)
                << "seed " << seed << " generation " << g;
            moved = moved || 2 * first.shares[g].froma != first.shares[g].fish;
        }
        // Not trivially: the shares left one half.
        EXPECT_TRUE(moved) << "seed " << seed;
    }
}

// The phylogeny's rows, kept.
class rows final : public console {
public:
    void writeline(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

TEST(Compete, TheSharesAreThoseOfItsPhylogeny)
{
    const firstfish a = firstfishof(3), b = firstfishof(4);
    const std::span<const brainvalues> sidea(a.brains.data(), 10), sideb(b.brains.data(), 10);
    rows phylogeny;
    phylogeny.writeline(sidedphylogenyheader());
    const int generations = 15 / testrun::shorter;
    const competition c = competetanks({}, sidea, sideb, 11, generations, false, &phylogeny, goon);
    std::string text;
    for (const std::string& line : phylogeny.lines) text += line + "\n";
    const auto fish = readphylogeny(text);
    ASSERT_TRUE(fish) << fish.error();
    // Worked out again from the file: the fish in the tank in generation
    // g, by the side of each row.
    std::map<std::int64_t, char> side;
    for (std::size_t i = 1; i < phylogeny.lines.size(); ++i) {
        const std::string& line = phylogeny.lines[i];
        side[std::stoll(line)] = line.back();
    }
    for (const sharerow& r : c.shares) {
        std::int64_t in = 0, froma = 0;
        for (const phylogenyfish& p : *fish) {
            if (p.origin > r.generation || (p.destruction && *p.destruction < r.generation)) continue;
            ++in;
            froma += side[p.id] == 'A';
            // The side is the founder's: A's ids come first.
            EXPECT_EQ(side[p.id] == 'A', p.founder <= 10) << p.id;
        }
        EXPECT_EQ(in, r.fish) << "generation " << r.generation;
        EXPECT_EQ(froma, r.froma) << "generation " << r.generation;
    }
    // A's first ten ids, B's the next ten, though they alternate in the tank.
    EXPECT_EQ(side[1], 'A');
    EXPECT_EQ(side[10], 'A');
    EXPECT_EQ(side[11], 'B');
}

TEST(Compete, ACrippledBrainLosesEveryCompetition)
{
    // Every connection into left and right zeroed: the fish never swims.
    const firstfish f = firstfishof(21);
    std::vector<brainvalues> crippled;
    for (brainvalues v : f.brains) {
        for (std::size_t k = 0; k < templatewiring.size(); ++k)
            if (templatewiring[k][1] == brainnames::left || templatewiring[k][1] == brainnames::right)
                v.weights[k] = 0.0f;
        crippled.push_back(v);
    }
    const std::span<const brainvalues> whole(f.brains.data(), 10), lame(crippled.data(), 10);
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        const competition c = competetanks({}, lame, whole, seed, 10, seed % 2 == 0, nullptr, goon);
        EXPECT_LT(2 * c.shares.back().froma, c.shares.back().fish) << "seed " << seed;
    }
}

TEST(Knockout, KnockingOutAZeroChangesNothingAndSilencingHoldsANeuronAtZero)
{
    const firstfish f = firstfishof(5);
    brainvalues brain = f.brains[1];
    brain.weights[3] = 0.0f;
    const brainvalues same = knockedout(brain, 3);
    EXPECT_EQ(std::memcmp(&same, &brain, sizeof brain), 0);
    const std::vector<brainvalues> a(21, brain), b(21, same);
    const std::vector<std::int64_t> ids(21, 2);
    const assayrun intact = assaytank({}, a, ids, 3, 1000000, goon), knocked = assaytank({}, b, ids, 3, 1000000, goon);
    for (std::size_t i = 0; i < intact.fish.size(); ++i) {
        EXPECT_EQ(intact.fish[i].life, knocked.fish[i].life);
        EXPECT_EQ(intact.fish[i].eaten, knocked.fish[i].eaten);
    }
    EXPECT_EQ(medianlife(intact) - medianlife(knocked), 0.0);

    // Each neuron silenced in turn, heart and the senses too: its energy is
    // 0 after every step, though the fish writes its senses before each.
    for (std::uint32_t name = 0; name < brainnames::count; ++name) {
        const int what = static_cast<int>(templatewiring.size() + name);
        EXPECT_EQ(knockoutname(what), "silence " + std::string(brainnames::text[name]));
        world w(7);
        w.drawing = 0;
        placepellets(w);
        std::vector<std::shared_ptr<Fish>> fish;
        for (const brainvalues& v : f.brains) fish.push_back(placefish(w, brainof(w, knockedout(v, what))));
        nullplatform p;
        for (int step = 0; step < 300; ++step) {
            frame(w, p);
            for (const auto& one : fish) ASSERT_EQ(one->brain.findneuron(name).getenergy(), 0.0f) << name;
        }
    }
    EXPECT_EQ(knockoutname(0), "heart->n1");
}

// A run of three founders by hand: 1 and 2 each have a child at the end of
// generation 0 and 1 is removed; 3 is removed at the end of generation 0;
// at the end of generation 1, 4 (2's child) has child 6.
constexpr std::string_view smallphylogeny =
    "id,ancestor_list,origin_time,destruction_time,founder,depth,mutations,eaten,turnovers_survived,"
    "last_death_step\n"
    "1,[],0,0,1,0,0,0,0,10\n"
    "3,[],0,0,3,0,0,0,0,5\n"
    "5,[1],1,1,1,1,0,0,0,3\n"
    "2,[],0,,2,0,0,0,2,20\n"
    "4,[2],1,,2,1,0,0,1,20\n"
    "6,[4],2,,2,2,0,0,0,0\n";

TEST(Lineages, TheFoundersSharesAndALineOfDescentByHand)
{
    const auto rows = readphylogeny(smallphylogeny);
    ASSERT_TRUE(rows) << rows.error();
    const auto steps = foundershares(*rows);
    ASSERT_EQ(steps.size(), 3u);
    using counts = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(steps[0].counts, (counts{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(steps[1].counts, (counts{{1, 1}, {2, 2}}));
    EXPECT_EQ(steps[2].counts, (counts{{2, 3}}));
    EXPECT_EQ(steps[2].fish, 3);
    // At most two steps of three: the first and the last.
    const auto fewer = foundershares(*rows, 2);
    ASSERT_EQ(fewer.size(), 2u);
    EXPECT_EQ(fewer[1].generation, 2);

    const auto line = descentcsv(*rows, 6);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "id,origin_time\n2,0\n4,1\n6,2\n");
    const auto none = descentcsv(*rows, 9);
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().find("fish 9 is not in the file (its ids run from 1 to 6, 6 fish)"), std::string::npos);
    const std::string svg = mullersvg(steps, "a & b");
    EXPECT_NE(svg.find("a &amp; b"), std::string::npos);
    EXPECT_NE(svg.find("<title>founder 3</title>"), std::string::npos);

    // Damaged files: each refused with the line.
    for (const auto& [text, why] : std::vector<std::pair<std::string, std::string>>{
             {"id,x\n", "line 1: not a phylogeny file"},
             {std::string(smallphylogeny) + "6,[4],2,,2,2,0,0,0,0\n", "line 8: fish 6 has a row already"},
             {std::string(smallphylogeny) + "7,[9],2,,2,2,0,0,0,0\n", "line 8: ancestor_list is not one id below"},
             {std::string(smallphylogeny) + "7,[4],x,,2,2,0,0,0,0\n", "line 8: origin_time is not a generation"},
             {std::string(smallphylogeny) + "7,[4],3,1,2,2,0,0,0,0\n", "line 8: destruction_time is not"},
             {"", "empty"},
         }) {
        const auto bad = readphylogeny(text);
        ASSERT_FALSE(bad) << why;
        EXPECT_NE(bad.error().find(why), std::string::npos) << bad.error();
    }
    // A parent missing from the file: the line is cut short.
    std::string without = std::string(smallphylogeny);
    const std::size_t four = without.find("4,[2]");
    without.erase(four, without.find('\n', four) + 1 - four);
    const auto cut = readphylogeny(without);
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_FALSE(descentcsv(*cut, 6));
}

}  // namespace
}  // namespace neurotank
