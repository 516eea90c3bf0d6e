// Tank files: a saved and loaded tank continues bit for bit; a damaged one
// is refused whole, with the line where it went wrong.

#include "brain/neuralnet.h"
#include "pool_access.h"
#include "plain_reference.h"
#include "recording_platform.h"
#include "tank/frame.h"
#include "system/files.h"
#include "app/tankfiles.h"
#include "tank/tankfile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace neurotank {
namespace {

using testing::recordingplatform;

std::string text(const world& w)
{
    const auto t = writetank(w);
    EXPECT_TRUE(t.ok()) << t.error();
    return t ? *t : std::string();
}

// A tank run from `seed` for `frames` frames (lines kept in `p`).
std::unique_ptr<world> runtank(std::uint32_t seed, std::int64_t frames, recordingplatform& p)
{
    auto w = std::make_unique<world>(seed);
    w->drawing = 0;
    p.record = false;
    populate(*w);
    runfor(*w, p, p, std::numeric_limits<std::int64_t>::max(), frames);
    return w;
}

std::unique_ptr<world> reload(const std::string& t)
{
    auto w = std::make_unique<world>(12345u);  // the seed must not matter
    w->drawing = 0;
    const auto read = readtank(t, *w);
    EXPECT_TRUE(read.ok()) << "line " << read.error().line << ": " << read.error().what;
    return w;
}

bool isempty(const world& w)
{
    return w.allfood.empty() && w.allfish.empty() && w.brains.allnets().empty() && w.brains.allneurons().empty() &&
           w.brains.allconnections().empty() && w.generation == 0 && w.simstep == 0;
}

// Seed 4's brains reach infinity within 3,000 steps, seed 76's NaN within
// 2,000; the others stay finite. At step 2,500 three of seed 7's brains
// repeat themselves, their energies kept aside; the two tanks are compared
// 500 steps on, while those brains are still there. At step 10,000 fifteen
// of seed 45's brains are held back, and made up together at the next
// generation's start. Saved at a generation's end
// (seed 1's first ends at 3,102) and in the middle of one, each continues
// as the run that never stopped.
TEST(Tankfile, ALoadedTankContinuesAsTheUninterruptedRun)
{
    struct row {
        std::uint32_t seed;
        std::int64_t saveat, total;
    };
    for (const row& r : {row{1, 3102, 9000}, row{1, 5000, 9000}, row{4, 3000, 9000}, row{76, 2000, 9000},
                         row{42, 7777, 12000}, row{7, 2500, 3000}, row{45, 10000, 16000}}) {
        recordingplatform whole, first, rest;
        const auto straight = runtank(r.seed, r.total, whole);
        const auto stopped = runtank(r.seed, r.saveat, first);
        const std::string saved = text(*stopped);
        if (r.seed == 4) EXPECT_NE(saved.find(" inf"), std::string::npos) << "seed 4 no longer reaches infinity";
        if (r.seed == 76) EXPECT_NE(saved.find(" nan:"), std::string::npos) << "seed 76 no longer reaches NaN";
        const auto resumed = reload(saved);
        EXPECT_EQ(text(*resumed), saved) << "seed " << r.seed << ": the reloaded tank reads back differently";
        rest.record = false;
        runfor(*resumed, rest, rest, std::numeric_limits<std::int64_t>::max(), r.total - r.saveat);
        std::vector<std::string> joined = first.lines;
        joined.insert(joined.end(), rest.lines.begin(), rest.lines.end());
        EXPECT_EQ(joined, whole.lines) << "seed " << r.seed << " saved at " << r.saveat;
        EXPECT_EQ(text(*resumed), text(*straight)) << "seed " << r.seed << " saved at " << r.saveat;
    }
}

// Every float comes back with its bits: both zeros, subnormals, the
// extremes, infinities and NaNs with their payloads and signs.
TEST(Tankfile, EveryFloatComesBackWithItsBits)
{
    recordingplatform p;
    const auto w = runtank(9, 10, p);
    std::vector<std::uint32_t> patterns = {0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007fffff, 0x00800000,
                                           0x7f7fffff, 0xff7fffff, 0x7f800000, 0xff800000, 0x7fc00000, 0xffc00000,
                                           0x7f800001, 0x7fa5a5a5, 0xfff00bad, 0x3f800000, 0x3dcccccd};
    std::mt19937 g(1);
    while (patterns.size() < 1300) patterns.push_back(static_cast<std::uint32_t>(g()));
    brainpool& pool = w->brains;
    ASSERT_GE(pool.allneurons().size() * 2 + pool.allconnections().size() * 2, patterns.size());
    std::size_t k = 0;
    const auto next = [&] { return std::bit_cast<float>(patterns[k++ % patterns.size()]); };
    for (std::uint32_t n : pool.allneurons())
        brainpoolaccess::neurons(pool).energy[n] = next(), brainpoolaccess::neurons(pool).threshold[n] = next();
    for (std::uint32_t c : pool.allconnections())
        brainpoolaccess::connections(pool).weight[c] = next(), brainpoolaccess::connections(pool).energy[c] = next();
    w->allfish[0]->hunger = -0.0f;
    w->allfood[0].x = std::bit_cast<float>(0x00000003u);
    pool.invalidateplan();  // written past the handles

    const auto back = reload(text(*w));
    const brainpool& q = back->brains;
    for (std::size_t i = 0; i < pool.allneurons().size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(brainpoolaccess::neurons(q).energy[q.allneurons()[i]]),
                  std::bit_cast<std::uint32_t>(brainpoolaccess::neurons(pool).energy[pool.allneurons()[i]]));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(brainpoolaccess::neurons(q).threshold[q.allneurons()[i]]),
                  std::bit_cast<std::uint32_t>(brainpoolaccess::neurons(pool).threshold[pool.allneurons()[i]]));
    }
    for (std::size_t i = 0; i < pool.allconnections().size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(brainpoolaccess::connections(q).weight[q.allconnections()[i]]),
                  std::bit_cast<std::uint32_t>(brainpoolaccess::connections(pool).weight[pool.allconnections()[i]]));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(brainpoolaccess::connections(q).energy[q.allconnections()[i]]),
                  std::bit_cast<std::uint32_t>(brainpoolaccess::connections(pool).energy[pool.allconnections()[i]]));
    }
    EXPECT_TRUE(std::signbit(back->allfish[0]->hunger));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back->allfood[0].x), 3u);
    EXPECT_NE(text(*w).find(" nan:7fa5a5a5"), std::string::npos);

    // And they go on as they would have: the same frames from both.
    recordingplatform a, b;
    a.record = b.record = false;
    runfor(*w, a, a, 1000, 2000);
    runfor(*back, b, b, 1000, 2000);
    EXPECT_EQ(text(*w), text(*back));
}

TEST(Tankfile, TheRandomSourceContinuesWhereItStood)
{
    randomsource a(77);
    for (int i = 0; i < 1000; ++i) a.between(0, 1);  // part way into a block
    randomsource b(1);
    b.setstate(a.getstate());
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(a.between(0, 800), b.between(0, 800)) << i;
}

// One saved tank, damaged in the ways files get damaged. Each is refused
// with the line where it went wrong, and the world is left as it was.
struct damaged : ::testing::Test {
    std::string good;
    std::vector<std::string> lines;
    void SetUp() override
    {
        recordingplatform p;
        good = text(*runtank(3, 500, p));
        std::istringstream in(good);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    std::string joinedwith(std::size_t at, const std::string& replacement, bool remove = false) const
    {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == at) {
                if (!remove) out += replacement + "\n";
            } else {
                out += lines[i] + "\n";
            }
        }
        return out;
    }
    std::size_t find(std::string_view prefix, std::size_t nth = 0) const
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].starts_with(prefix) && nth-- == 0) return i;
        ADD_FAILURE() << "no line " << prefix;
        return 0;
    }
};

TEST_F(damaged, EachDamageIsRefusedAtItsLine)
{
    struct row {
        std::string name, text;
        std::size_t line;  // 0: any line
        std::string says;
    };
    // Positions in `lines`; a file's line numbers count from 1.
    const std::size_t fish = find("fish "), net = find("net "), neuron = find("neuron "), conn = find("connection ");
    const std::size_t pellet = find("food "), neurons = find("allneurons");
    std::string changedbyte = good;
    changedbyte[good.find("\nfood ") + 7] = 'x';
    std::mt19937 g(5);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(g());
    // The last fish taken out (and its node in the lineage): its network
    // stays, owned by none, which the count of networks already shows.
    const std::size_t fishcount = std::stoul(lines[find("allfish")].substr(8));
    const std::size_t lastfish = find("allfish") + fishcount;
    // A fish line's word `k` (0 is "fish"; 11 is its brain), and the line
    // with it changed.
    const auto word = [&](std::size_t at, std::size_t k) {
        std::istringstream in(lines[at]);
        std::vector<std::string> f;
        for (std::string x; in >> x;) f.push_back(x);
        return f.at(k);
    };
    const auto withword = [&](std::size_t at, std::size_t k, const std::string& value) {
        std::istringstream in(lines[at]);
        std::vector<std::string> f;
        for (std::string x; in >> x;) f.push_back(x);
        f.at(k) = value;
        std::string out;
        for (const auto& x : f) out += (out.empty() ? "" : " ") + x;
        return out;
    };
    const std::string lastnode = "node " + word(lastfish, 13) + " ";
    const auto withoutlastfish = [&] {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == lastfish || lines[i].starts_with(lastnode)) continue;
            if (lines[i].starts_with("allfish "))
                out += "allfish " + std::to_string(fishcount - 1) + "\n";
            else if (lines[i].starts_with("lineage "))
                out += "lineage " + std::to_string(std::stoul(lines[i].substr(8)) - 1) + "\n";
            else if (lines[i].starts_with("alivecount "))
                out += "alivecount 0\n";
            else
                out += lines[i] + "\n";
        }
        return out;
    };
    // The lineage: its first node taken out, and the second made its child,
    // a parent the tree does not hold.
    const std::size_t node = find("node ");
    const auto orphannode = [&] {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == node) continue;
            if (lines[i].starts_with("lineage "))
                out += "lineage " + std::to_string(std::stoul(lines[i].substr(8)) - 1) + "\n";
            else if (i == node + 1)
                out += withword(i, 2, word(node, 1)) + "\n";
            else
                out += lines[i] + "\n";
        }
        return out;
    };
    std::string swapped = lines[net];
    ASSERT_TRUE(swapped.starts_with("net neurons 0 1 "));
    swapped.replace(0, 16, "net neurons 1 0 ");
    const std::vector<row> rows = {
        {"empty", "", 1, "the file ends here"},
        {"truncated", good.substr(0, good.size() / 2), 0, ""},
        {"last newline lost", good.substr(0, good.size() - 1), lines.size(), "ends in the middle of a line"},
        {"changed byte", changedbyte, pellet + 1, "must be a number"},
        {"deleted fish line", joinedwith(fish, "", true), 0, ""},
        {"deleted end", joinedwith(lines.size() - 1, "", true), lines.size(), "expected end"},
        {"random bytes", noise, 1, "not a tank file"},
        {"foreign text", "hello world\n", 1, "not a tank file"},
        {"other version", joinedwith(0, "neurotank-tank 5"), 1, "version 5"},
        // The settings changed on a loaded tank: only those that may, each
        // value as the tank writes it, leading to the settings line, and
        // undone, to settings a run could start with.
        {"a change of the tank's size", joinedwith(find("changes"), "changes 1\nchange 0 5 width 900 800"),
         find("changes") + 2, "setting width cannot change on a loaded tank"},
        {"a change that leads elsewhere", joinedwith(find("changes"), "changes 1\nchange 0 5 pellets 10 30"),
         find("changes") + 2, "does not lead to the settings' 21"},
        {"a change written otherwise", joinedwith(find("changes"), "changes 1\nchange 0 5 pellets 010 21"),
         find("changes") + 2, "'010' is not written as the tank writes it"},
        {"a change of the survivors", joinedwith(find("changes"), "changes 1\nchange 0 5 survivors 5 11"),
         find("changes") + 2, "setting survivors cannot change on a loaded tank"},
        {"a change of no setting", joinedwith(find("changes"), "changes 1\nchange 0 5 frogs 1 2"), find("changes") + 2,
         "no setting is named 'frogs'"},
        {"changes out of order",
         joinedwith(find("changes"), "changes 2\nchange 0 5 pellets 10 20\nchange 0 4 pellets 20 21"),
         find("changes") + 3, "in the order of the run"},
        // The chart's history: bounded and ordered as a run keeps it.
        {"a history span of no power of two", joinedwith(find("history"), "history 3 0 0 0x0p+0 0x0p+0 0"),
         find("history") + 1, "a power of two"},
        {"more pending than the span", joinedwith(find("history"), "history 2 2 0 0x0p+0 0x0p+0 0"),
         find("history") + 1, "pending count must be a whole number from 0 to 1"},
        {"a history of too many points", joinedwith(find("history"), "history 1 0 0 0x0p+0 0x0p+0 256"),
         find("history") + 1, "points must be a whole number from 0 to 255"},
        {"a point of an unfinished generation",
         joinedwith(find("history"), "history 1 0 0 0x0p+0 0x0p+0 1\npoint 0 0x1p+0 0x1p+1"), find("history") + 2,
         "a generation the tank has not finished"},
        {"a point not in hexadecimal", joinedwith(find("history"), "history 1 0 0 0x0p+0 0.5 0"), find("history") + 1,
         "founders must be a finite number in hexadecimal form, not '0.5'"},
        {"an infinite point", joinedwith(find("history"), "history 1 0 0 0x1p+99999 0x0p+0 0"), find("history") + 1,
         "must be a finite number"},
        {"version 0", joinedwith(0, "neurotank-tank 0"), 1, "version 0"},
        {"setting out of range",
         joinedwith(find("settings"),
                    [&] {
                        std::string l = lines[find("settings")];
                        l.replace(l.find("pellets=21"), 10, "pellets=10001");
                        return l;
                    }()),
         find("settings") + 1, "setting pellets: '10001' is not a number from 0 to 10000"},
        {"settings out of order",
         joinedwith(find("settings"),
                    [&] {
                        std::string l = lines[find("settings")];
                        l.replace(l.find("fish=21 pellets=21"), 18, "pellets=21 fish=21");
                        return l;
                    }()),
         find("settings") + 1, "expected fish=<value>"},
        {"more survivors than fish",
         joinedwith(find("settings"),
                    [&] {
                        std::string l = lines[find("settings")];
                        l.replace(l.find("fish=21"), 7, "fish=5");
                        return l;
                    }()),
         find("settings") + 1, "setting survivors: 11 is more than the 5 fish"},
        {"brain out of range", joinedwith(fish, withword(fish, 11, "99")), fish + 1, "brain 99 is out of range"},
        {"shared brain", joinedwith(fish + 1, withword(fish + 1, 11, "0")), fish + 2, "share brain 0"},
        {"neuron in two nets", joinedwith(net + 1, lines[net]), net + 2, "belongs to two networks"},
        {"neurons swapped", joinedwith(net, swapped), net + 1, "should be named"},
        {"unknown name", joinedwith(neuron, "neuron n9 0 0.5"), neuron + 1, "no brain has a neuron named 'n9'"},
        {"source out of range", joinedwith(conn, "connection 99999 0 0.5 0"), conn + 1, "the source must be"},
        {"hearton 2", joinedwith(fish, withword(fish, 7, "2")), fish + 1, "hearton must be a whole number from 0 to 1"},
        {"count beyond the file", joinedwith(neurons, "allneurons 4000000000"), neurons + 1, "fewer follow"},
        {"bare nan", joinedwith(neuron, "neuron heart nan 0"), neuron + 1, "energy must be a number"},
        {"trailing blank", joinedwith(pellet, lines[pellet] + " "), pellet + 1, "expected food"},
        {"crlf", joinedwith(0, lines[0] + "\r"), 1, "carriage return"},
        {"crlf further on", joinedwith(pellet, lines[pellet] + "\r"), pellet + 1, "carriage return"},
        {"blank line", joinedwith(pellet, ""), pellet + 1, "an empty line"},
        {"line of blanks", joinedwith(pellet, std::string(50, ' ')), pellet + 1, "an empty line"},
        {"long line", joinedwith(pellet, "food " + std::string(20000, '1') + " 2"), pellet + 1,
         "more than 16384 characters"},
        {"nan hunger", joinedwith(fish, withword(fish, 5, "nan:7fc00000")), fish + 1,
         "hunger must be a number, not NaN"},
        // (two lines earlier than in the good tank: a fish and a node fewer)
        {"network without a fish", withoutlastfish(), find("allnets") - 1,
         "allnets promises " + std::to_string(fishcount) + " networks; each of the " + std::to_string(fishcount - 1) +
             " fish has one"},
        {"more pellets than the settings make", joinedwith(find("allfood"), "allfood 22"), find("allfood") + 1,
         "the settings make 21"},
        {"fish id taken twice",
         joinedwith(fish + 1,
                    [&] {
                        // Its id and founder both the first fish's.
                        std::string l = withword(fish + 1, 13, word(fish, 13));
                        const std::string founder = " " + word(fish + 1, 15) + " 0 ";
                        return l.replace(l.rfind(founder), founder.size(), " " + word(fish, 13) + " 0 ");
                    }()),
         fish + 2, "taken twice"},
        {"fish id at nextid", joinedwith(fish, withword(fish, 13, lines[find("nextid")].substr(7))), fish + 1,
         "id (below nextid)"},
        {"parent no older than its child", joinedwith(lastfish, withword(lastfish, 14, word(lastfish, 13))),
         lastfish + 1, "parent (0 or an id below"},
        {"a first fish with another founder", joinedwith(fish + 1, withword(fish + 1, 15, "1")), fish + 2,
         "a first fish (parent 0) is its own founder"},
        {"node of an unknown parent", orphannode(), node + 1, "is not a node of the lineage"},
        {"node repeated", joinedwith(node + 1, lines[node]), node + 2, "in order of id, each once"},
        {"fish without a node",
         [&] {
             // The last node taken out, its count made to fit: refused after
             // the last node's line, where the nodes end.
             std::string out;
             const std::size_t lastnode = find("history") - 1;
             for (std::size_t i = 0; i < lines.size(); ++i) {
                 if (i == lastnode) continue;
                 if (lines[i].starts_with("lineage "))
                     out += "lineage " + std::to_string(std::stoul(lines[i].substr(8)) - 1) + "\n";
                 else
                     out += lines[i] + "\n";
             }
             return out;
         }(),
         find("history"), "has no node in the lineage"},
        {"after end", good + "more\n", lines.size() + 1, "nothing may follow"},
    };
    for (const row& r : rows) {
        world w(1);
        const auto read = readtank(r.text, w);
        ASSERT_FALSE(read.ok()) << r.name;
        const lineerror& e = read.error();
        EXPECT_TRUE(isempty(w)) << r.name << ": half loaded";
        EXPECT_GT(e.line, 0u) << r.name;
        if (r.line) EXPECT_EQ(e.line, r.line) << r.name << ": " << e.what;
        EXPECT_NE(e.what.find(r.says), std::string::npos) << r.name << ": " << e.what;
    }
}

// Every limit the loader checks, a value just inside it and one just outside
// it, in one line of a good tank: the outside one is refused at that line
// with its reason, the inside one loads and the tank runs on.
TEST_F(damaged, EachLimitIsExactInsideLoadsAndRunsOutsideIsRefused)
{
    struct row {
        std::string name;
        std::size_t line;  // position in `lines`
        std::size_t word;  // which word of the line (0 is the keyword)
        std::string inside, outside, says;
        // The inside value passes this check but makes a network of another
        // wiring, refused for that.
        bool wiredotherwise = false;
    };
    const auto words = [&](std::size_t at) {
        std::vector<std::string> out;
        std::istringstream in(lines[at]);
        for (std::string x; in >> x;) out.push_back(x);
        return out;
    };
    const auto count = [&](std::string_view keyword) { return std::stoul(words(find(keyword))[1]); };
    const std::size_t nets = count("allnets"), neurons = count("allneurons"), connections = count("allconnections");
    const std::size_t fish = find("fish ");
    std::size_t deadfish = fish;
    while (words(deadfish)[8] != "0") ++deadfish;
    ASSERT_EQ(words(find("simstep"))[1], "500");
    ASSERT_EQ(words(deadfish)[9], "481");
    // The lines that already hold the largest position of each kind: one
    // less than the count is inside, the count itself is outside.
    const auto holding = [&](std::string_view prefix, std::size_t value, std::size_t from, std::size_t to) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].starts_with(prefix)) continue;
            const auto w = words(i);
            for (std::size_t k = from; k < std::min(to, w.size()); ++k)
                if (w[k] == std::to_string(value)) return std::pair{i, k};
        }
        ADD_FAILURE() << "no " << prefix << " holds " << value;
        return std::pair<std::size_t, std::size_t>{0, 0};
    };
    const auto [brainline, brainword] = holding("fish ", nets - 1, 11, 12);
    const auto [netline, neuronword] = holding("net ", neurons - 1, 2, 12);
    const auto [netline2, connectionword] = holding("net ", connections - 1, 13, 36);
    const auto [sourceline, sourceword] = holding("connection ", neurons - 1, 1, 2);
    // The last neuron is a sensor, no connection's destination: any one will do.
    const std::size_t destline = find("connection "), destword = 2;
    const std::string stepmax = "4611686018427387904", stepover = "4611686018427387905";  // 2^62, 2^62 + 1
    const std::string fishcount = words(find("allfish"))[1];
    const std::vector<row> rows = {
        {"generation at the top", find("generation"), 1, "2147483646", "2147483647", "generation must be"},
        {"generation at the bottom", find("generation"), 1, "0", "-1", "generation must be"},
        {"simstep", find("simstep"), 1, stepmax, stepover, "simstep must be"},
        // A dead fish died at step 481, which the step count cannot be below.
        {"simstep at the bottom", find("simstep"), 1, "481", "-1", "simstep must be"},
        {"survivorstep", find("survivorstep"), 1, stepmax, stepover, "survivorstep must be"},
        {"survivorset", find("survivorset"), 1, "0", "2", "survivorset must be"},
        {"alivecount", find("alivecount"), 1, fishcount, std::to_string(std::stoul(fishcount) + 1),
         "alivecount is larger"},
        {"random used", find("random"), 1, "624", "625", "used count must be"},
        {"random used at the bottom", find("random"), 1, "0", "-1", "used count must be"},
        {"random word", find("random"), 2, "4294967295", "4294967296", "random source word must be"},
        {"heartcount at the top", fish, 6, "20", "21", "heartcount must be"},
        {"heartcount at the bottom", fish, 6, "0", "-1", "heartcount must be"},
        {"hearton", fish, 7, "1", "2", "hearton must be"},
        {"pellets eaten by a fish", fish, 12, stepmax, stepover, "eaten must be"},
        {"pellets eaten in the generation", find("eaten"), 1, stepmax, stepover, "eaten must be"},
        {"alive", fish, 8, "1", "2", "alive must be"},
        {"life", fish, 9, stepmax, stepover, "life must be"},
        {"a dead fish's life at the top", deadfish, 9, "500", "501", "a dead fish's life"},
        {"a dead fish's life at the bottom", deadfish, 9, "1", "0", "a dead fish's life"},
        // Generation 0: every fish was born in it, with no turnover behind it.
        {"gen at the top", fish, 10, "0", "1", "gen (the generation it was born in) must be"},
        {"gen at the bottom", fish, 10, "0", "-1", "gen (the generation it was born in) must be"},
        {"depth", fish, 16, "0", "1", "depth (at most the generation it was born in)"},
        {"turnovers", fish, 19, "0", "1", "turnovers (at most the generations since its birth)"},
        {"brain", brainline, brainword, std::to_string(nets - 1), std::to_string(nets), "out of range"},
        {"neuron position", netline, neuronword, std::to_string(neurons - 1), std::to_string(neurons),
         "neuron position " + std::to_string(neurons) + " is out of range"},
        {"connection position", netline2, connectionword, std::to_string(connections - 1), std::to_string(connections),
         "connection position " + std::to_string(connections) + " is out of range"},
        {"connection source", sourceline, sourceword, std::to_string(neurons - 1), std::to_string(neurons),
         "the source must be"},
        {"connection destination", destline, destword, std::to_string(neurons - 1), std::to_string(neurons),
         "the destination must be", true},
    };
    // The alivecount is checked once the fish count is read.
    const std::size_t alivecountrefusedat = find("allfish") + 1;
    for (const row& r : rows) {
        const auto with = [&](const std::string& value) {
            auto w = words(r.line);
            EXPECT_LT(r.word, w.size()) << r.name;
            w[r.word] = value;
            std::string l;
            for (const auto& x : w) l += (l.empty() ? "" : " ") + x;
            return joinedwith(r.line, l);
        };
        if (r.wiredotherwise) {
            world w(1);
            const auto read = readtank(with(r.inside), w);
            ASSERT_FALSE(read.ok()) << r.name;
            EXPECT_NE(read.error().what.find("should join"), std::string::npos) << r.name << ": " << read.error().what;
        } else {
            world w(1);
            w.drawing = 0;
            const auto read = readtank(with(r.inside), w);
            ASSERT_TRUE(read.ok()) << r.name << ": line " << read.error().line << ": " << read.error().what;
            recordingplatform p;
            p.record = false;
            runfor(w, p, p, std::numeric_limits<std::int64_t>::max(), 300);
            const auto saved = writetank(w);
            EXPECT_TRUE(saved.ok()) << r.name << ": " << saved.error();
        }
        world w(1);
        const auto read = readtank(with(r.outside), w);
        ASSERT_FALSE(read.ok()) << r.name;
        const lineerror& e = read.error();
        EXPECT_TRUE(isempty(w)) << r.name << ": half loaded";
        EXPECT_EQ(e.line, r.name == "alivecount" ? alivecountrefusedat : r.line + 1) << r.name << ": " << e.what;
        EXPECT_NE(e.what.find(r.says), std::string::npos) << r.name << ": " << e.what;
    }
}

// A count may promise every line that follows it and no more; the exact
// count is the good tank itself.
TEST_F(damaged, ACountPromisesAtMostTheLinesThatFollow)
{
    for (const char* keyword : {"allfood", "allfish", "allnets", "allneurons", "allconnections"}) {
        const std::size_t at = find(keyword);
        const std::size_t left = lines.size() - at - 1;
        const auto with = [&](std::size_t n) { return joinedwith(at, std::string(keyword) + " " + std::to_string(n)); };
        world w(1);
        const auto over = readtank(with(left + 1), w);
        ASSERT_FALSE(over.ok()) << keyword;
        EXPECT_EQ(over.error().line, at + 1) << keyword << ": " << over.error().what;
        EXPECT_NE(over.error().what.find("fewer follow"), std::string::npos) << keyword << ": " << over.error().what;
        // As many as follow passes that check, and is refused at once by
        // the next: no more than the settings' tank holds (21 pellets, 22
        // fish, a network a fish, its ten neurons and 23 connections).
        const auto all = readtank(with(left), w);
        ASSERT_FALSE(all.ok()) << keyword;
        EXPECT_EQ(all.error().line, at + 1) << keyword << ": " << all.error().what;
        EXPECT_NE(all.error().what.find(std::string(keyword) + " promises"), std::string::npos)
            << keyword << ": " << all.error().what;
        EXPECT_EQ(all.error().what.find("fewer follow"), std::string::npos) << keyword << ": " << all.error().what;
        EXPECT_TRUE(isempty(w)) << keyword;
    }
}

// Cut anywhere, a tank is refused; never a crash, never half a tank.
TEST_F(damaged, EveryTruncationIsRefused)
{
    for (std::size_t cut = 0; cut < good.size(); cut += 97) {
        world w(1);
        ASSERT_FALSE(readtank(good.substr(0, cut), w).ok()) << cut;
        ASSERT_TRUE(isempty(w));
    }
}

TEST(Tankfile, LoadsOnlyIntoANewWorld)
{
    recordingplatform p;
    const auto w = runtank(3, 10, p);
    const auto read = readtank(text(*w), *w);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().what.find("new world"), std::string::npos);
}

// ---- Files ----

struct tempfolder : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override
    {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("tankfile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
    }
};

TEST_F(tempfolder, SaveReplacesWholeAndLoadReadsItBack)
{
    recordingplatform p;
    const auto a = runtank(5, 100, p);
    const auto b = runtank(6, 200, p);
    const std::string path = (dir / "t.tank").string();
    ASSERT_TRUE(savetank(*a, path).ok());
    ASSERT_TRUE(savetank(*b, path).ok());
    EXPECT_EQ(entries(), 1u) << "a temporary file was left behind";
    world w(1);
    const status loaded = loadtank(path, w);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(text(w), text(*b));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);
}

TEST_F(tempfolder, AFailedSaveSaysWhyAndLeavesThePreviousFileAndNothingElse)
{
    recordingplatform p;
    const auto w = runtank(5, 100, p);
    status saved = savetank(*w, (dir / "missing" / "t.tank").string());
    ASSERT_FALSE(saved.ok());
    std::string error = saved.error();
    EXPECT_NE(error.find("missing/t.tank"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    // The target is a folder: the rename fails after the temporary file is
    // written, and the folder and its contents stay as they were.
    const auto target = dir / "taken";
    std::filesystem::create_directories(target / "inside");
    saved = savetank(*w, target.string());
    ASSERT_FALSE(saved.ok());
    error = saved.error();
    EXPECT_NE(error.find("cannot save"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    EXPECT_EQ(entries(), 1u) << "a temporary file was left behind";
}

// What a save replaces: the file a link names (the link stays), with its
// mode kept; never what is not a regular file. Other hard links keep the
// previous tank, and a name of the longest length a folder allows saves.
TEST_F(tempfolder, ASaveRespectsWhatItReplaces)
{
    namespace fs = std::filesystem;
    recordingplatform p;
    const auto w = runtank(5, 100, p);
    const std::string tank = text(*w);
    const auto write = [](const fs::path& f, const std::string& s) { std::ofstream(f, std::ios::trunc) << s; };
    const auto read = [](const fs::path& f) {
        std::ifstream in(f);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    struct row {
        std::string name;
        std::function<fs::path()> make;  // makes the target, gives the name to save to
        std::function<void(const fs::path&)> check;
        std::string refused;  // empty: saved
    };
    const std::vector<row> rows = {
        {"a new file", [&] { return dir / "new.tank"; }, [&](const fs::path& f) { EXPECT_EQ(read(f), tank); }, ""},
        {"a link to a file",
         [&] {
             write(dir / "real.tank", "old");
             fs::create_symlink("real.tank", dir / "link.tank");
             return dir / "link.tank";
         },
         [&](const fs::path& f) {
             EXPECT_TRUE(fs::is_symlink(f)) << "the link was replaced";
             EXPECT_EQ(read(dir / "real.tank"), tank);
         },
         ""},
        {"a dangling link",
         [&] {
             fs::create_symlink("made.tank", dir / "dangling.tank");
             return dir / "dangling.tank";
         },
         [&](const fs::path& f) {
             EXPECT_TRUE(fs::is_symlink(f));
             EXPECT_EQ(read(dir / "made.tank"), tank);
         },
         ""},
        {"a file of mode 600",
         [&] {
             write(dir / "private.tank", "old");
             fs::permissions(dir / "private.tank", fs::perms::owner_read | fs::perms::owner_write);
             return dir / "private.tank";
         },
         [&](const fs::path& f) {
             EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
             EXPECT_EQ(read(f), tank);
         },
         ""},
        {"a file with a second hard link",
         [&] {
             write(dir / "one.tank", "old");
             fs::create_hard_link(dir / "one.tank", dir / "two.tank");
             return dir / "one.tank";
         },
         [&](const fs::path& f) {
             EXPECT_EQ(read(f), tank);
             EXPECT_EQ(read(dir / "two.tank"), "old");
         },
         ""},
        {"the longest name",
         [&] {
             std::string name(255, 'n');  // a folder's limit
             name.replace(250, 5, ".tank");
             return dir / name;
         },
         [&](const fs::path& f) { EXPECT_EQ(read(f), tank); }, ""},
        {"a FIFO",
         [&] {
             ::mkfifo((dir / "fifo").c_str(), 0600);
             return dir / "fifo";
         },
         [&](const fs::path& f) { EXPECT_TRUE(fs::is_fifo(f)); }, "not a regular file"},
        {"a link to a FIFO",
         [&] {
             ::mkfifo((dir / "fifo2").c_str(), 0600);
             fs::create_symlink("fifo2", dir / "tofifo");
             return dir / "tofifo";
         },
         [&](const fs::path&) { EXPECT_TRUE(fs::is_fifo(dir / "fifo2")); }, "not a regular file"},
        {"a folder",
         [&] {
             fs::create_directories(dir / "folder" / "inside");
             return dir / "folder";
         },
         [&](const fs::path& f) { EXPECT_TRUE(fs::is_directory(f / "inside")); }, "Is a directory"},
    };
    for (const row& r : rows) {
        const fs::path target = r.make();
        EXPECT_EQ(checkreplaceable(target.string()).ok(), r.refused.empty()) << r.name;
        const status saved = savetank(*w, target.string());
        if (r.refused.empty()) {
            EXPECT_TRUE(saved.ok()) << r.name << ": " << saved.error();
        } else {
            ASSERT_FALSE(saved.ok()) << r.name;
            EXPECT_NE(saved.error().find(r.refused), std::string::npos) << r.name << ": " << saved.error();
        }
        r.check(target);
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_FALSE(e.path().filename().string().starts_with(".neurotank-")) << r.name << ": left " << e.path();
    }
}

TEST_F(tempfolder, LoadErrorsNameTheFileAndTheLine)
{
    world w(1);
    const auto error = [&](const std::string& path) {
        const status loaded = loadtank(path, w);
        EXPECT_FALSE(loaded.ok()) << path;
        return loaded ? std::string() : loaded.error();
    };
    EXPECT_NE(error((dir / "none.tank").string()).find("none.tank: No such file or directory"), std::string::npos);
    EXPECT_NE(error(dir.string()).find("Is a directory"), std::string::npos);
    // A FIFO with no writer is refused, not waited on.
    ::mkfifo((dir / "fifo").c_str(), 0600);
    EXPECT_NE(error((dir / "fifo").string()).find("fifo: not a regular file"), std::string::npos);
    const auto bad = dir / "bad.tank";
    std::ofstream(bad) << "neurotank-tank 1\ngeneration x\n";
    EXPECT_NE(error(bad.string()).find("bad.tank:2: generation must be a whole number"), std::string::npos);
    EXPECT_TRUE(isempty(w));
}

// A tank's lines with a change to every line that starts with `keyword`:
// `change` gets its words and may rewrite them.
std::string edited(const std::string& tank, std::string_view keyword,
                   const std::function<void(std::vector<std::string>&)>& change)
{
    std::istringstream in(tank);
    std::string out;
    for (std::string l; std::getline(in, l);) {
        if (l.starts_with(std::string(keyword) + " ")) {
            std::vector<std::string> w;
            std::istringstream split(l);
            for (std::string x; split >> x;) w.push_back(x);
            change(w);
            l.clear();
            for (const auto& x : w) l += (l.empty() ? "" : " ") + x;
        }
        out += l + "\n";
    }
    return out;
}

// Every counter a run counts up, loaded at the end of what the loader takes
// for it: the run goes on until a counter is at its end (or one generation
// more), and the tank it then saves loads. Before, depth and turnovers
// overflowed past 2^31 - 1, and the next id and pellets eaten were saved
// past what the loader takes.
TEST(Tankfile, CountersAtTheirLoadLimitsRunOnAndSaveATankThatLoads)
{
    recordingplatform p;
    // Seed 3 after its first turnover: first fish and children.
    auto start = runtank(3, 0, p);
    runfor(*start, p, p, 1, std::numeric_limits<std::int64_t>::max());
    const std::string good = text(*start);
    const std::size_t fish = start->allfish.size();
    const std::string last = std::to_string(lastgeneration - 1);
    struct row {
        std::string name, tank;
        bool stops;  // at a counter's end before the generation is over
    };
    const auto setline = [](const std::string& t, std::string_view keyword, const std::string& value) {
        return edited(t, keyword, [&](std::vector<std::string>& w) { w[1] = value; });
    };
    const std::vector<row> rows = {
        // Children born in the generation before the last, as deep as that;
        // first fish born in generation 0 that survived every turnover since.
        {"depth and turnovers",
         edited(setline(good, "generation", last), "fish",
                [&](std::vector<std::string>& w) {
                    const bool first = w[14] == "0";
                    w[10] = first ? "0" : last;
                    w[16] = first ? "0" : last;
                    w[19] = first ? last : "0";
                }),
         false},
        // Ids enough for one turnover of every fish, not for two.
        {"next id", setline(good, "nextid", std::to_string(lastid - static_cast<std::int64_t>(fish))), true},
        {"pellets eaten in the generation", setline(good, "eaten", std::to_string(lasteaten - 40)), true},
        {"pellets eaten by a fish",
         edited(good, "fish",
                [](std::vector<std::string>& w) {
                    w[12] = std::to_string(lasteaten - 3);
                    w[18] = std::to_string(lasteaten - 3);
                }),
         true},
    };
    for (const row& r : rows) {
        auto w = reload(r.tank);
        ASSERT_FALSE(w->allfish.empty()) << r.name;
        const std::int32_t generation = w->generation;
        runfor(*w, p, p, generation + 1, 1000000);
        if (r.stops)
            EXPECT_TRUE(atlimit(*w)) << r.name;
        else
            EXPECT_EQ(w->generation, generation + 1) << r.name;
        EXPECT_LE(w->nextid, lastid) << r.name;
        for (const auto& f : w->allfish) {
            EXPECT_LE(f->depth, f->gen) << r.name;
            EXPECT_GE(f->turnovers, 0) << r.name;
            EXPECT_LE(f->lifeeaten, lasteaten) << r.name;
        }
        world again(1);
        const auto read = readtank(text(*w), again);
        EXPECT_TRUE(read.ok()) << r.name << ": line " << read.error().line << ": " << read.error().what;
    }
}

// The fish that the next turnover may keep give a child each: a tank where
// they are more than the settings' tank can hold with their children is
// refused, since its run would save a tank that does not load.
TEST(Tankfile, ATurnoverCannotMakeMoreFishThanTheSettingsHold)
{
    recordingplatform p;
    auto w = runtank(3, 0, p);
    while (!w->survivorset) runfor(*w, p, p, 1, 1);
    runfor(*w, p, p, 1, 5);  // a few deaths past the threshold
    const std::string good = text(*w);
    reload(good);
    // The threshold put back to the generation's start: every fish is then
    // kept, 21 fish and 21 children in a tank of at most 22.
    const std::string early = edited(good, "survivorstep", [](std::vector<std::string>& words) { words[1] = "0"; });
    world bad(1);
    const auto read = readtank(early, bad);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().what.find("21 fish are alive or died at or past the survivor threshold"), std::string::npos)
        << read.error().what;
    EXPECT_TRUE(isempty(bad));
}

// A tank saved by the first version of the format: every later version must
// load it and continue it exactly. It is seed 3 saved at step 2,000 of
// generation 1; the lines are the last 46 that the run which never stopped
// prints up to generation 3 (taken from the headless runner, and checked here
// against the plain rendering of the rules).
TEST(Tankfile, TheFirstVersionsFileStillLoadsAndContinues)
{
    world w(1);
    w.drawing = 0;
    const status loaded = loadtank(NEUROTANK_TESTDATA "/seed3-generation1-step2000.tank", w);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    recordingplatform p;
    p.record = false;
    runfor(w, p, p, 3, std::numeric_limits<std::int64_t>::max());
    std::ifstream want(NEUROTANK_TESTDATA "/seed3-generation1-step2000.continued");
    std::vector<std::string> lines;
    for (std::string l; std::getline(want, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 46u);
    EXPECT_EQ(p.lines, lines);
    const auto plain = plainreference::run(3, 3, std::numeric_limits<std::int64_t>::max()).lines;
    ASSERT_GE(plain.size(), lines.size());
    EXPECT_EQ(std::vector<std::string>(plain.end() - 46, plain.end()), lines);
}

}  // namespace
}  // namespace neurotank
