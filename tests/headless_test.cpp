// The headless runner as its users call it.

#include <gtest/gtest.h>

#include "sanitized.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>
#include <vector>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct outcome {
    int status;
    std::string out, err;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file of this process's own: ctest runs the tests side by side.
// (Files are removed by the test that made them.)
std::string ownfile(const char* suffix)
{
    static int made = 0;
    return ::testing::TempDir() + "headless-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + suffix;
}

outcome runheadless(const std::string& args)
{
    const std::string out = ownfile(".out"), err = ownfile(".err");
    const std::string command = std::string(NEUROTANK_HEADLESS) + " " + args + " >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return o;
}

TEST(Headless, BadArgumentsSayWhatIsWrongAndExitTwo)
{
    struct row {
        const char* args;
        const char* says;
    };
    for (const row& r :
         {row{"", "--seed or --load is required"},
          row{"--seed 1 --load x.tank", "--seed and --load cannot go together"}, row{"--load", "--load needs a value"},
          row{"--load=", "--load needs a file name"}, row{"--seed 1 --save=", "--save needs a file name"},
          row{"--seed 1 --bench=yes", "--bench takes no value"}, row{"--seed", "--seed needs a value"},
          row{"--seed 1 --steps", "--steps needs a value"}, row{"--seed -1", "not '-1'"},
          row{"--seed 4294967296", "not '4294967296'"}, row{"--seed 1 --generations -3", "not '-3'"},
          row{"--seed abc", "not 'abc'"}, row{"--seed 1 --steps 10x", "not '10x'"},
          row{"--seed 1 --generations 2.5", "not '2.5'"}, row{"--seed=", "not ''"},
          row{"--seed 1 --frobnicate", "unknown option '--frobnicate'"},
          row{"--seed 1 extra", "unknown option 'extra'"}}) {
        const outcome o = runheadless(r.args);
        EXPECT_EQ(o.status, 2) << r.args;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << r.args << ": " << o.err;
        EXPECT_NE(o.err.find("usage: neurotank-headless"), std::string::npos) << r.args;
        EXPECT_TRUE(o.out.empty()) << r.args;
    }
}

TEST(Headless, HelpPrintsUsage)
{
    const outcome o = runheadless("--help");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("usage: neurotank-headless (--seed S | --load FILE)"), std::string::npos);
    // The runner needs a seed or a tank: its help does not offer the clock.
    EXPECT_EQ(o.out.find("default: the clock"), std::string::npos) << o.out;
    const outcome v = runheadless("--version");
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.out.rfind("neurotank-headless ", 0), 0u) << v.out;
}

TEST(Headless, SameSeedSameOutputOtherSeedOtherOutput)
{
    const outcome a = runheadless("--seed 7 --generations 3");
    const outcome b = runheadless("--seed=7 --generations=3");
    const outcome c = runheadless("--seed 8 --generations 3");
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, c.out);
    EXPECT_TRUE(a.err.empty());
    // Three summaries, 21 judgements in the first generation, 22 after.
    EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 3 + 21 + 22 + 22);
    EXPECT_EQ(a.out.rfind("0  length: ", 0), 0u);
}

TEST(Headless, StepLimitAndBenchLine)
{
    const outcome o = runheadless("--seed 3 --steps 500 --bench");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.out.empty());  // no generation ends within 500 steps
    EXPECT_EQ(o.err.rfind("steps=500 seconds=", 0), 0u) << o.err;
    // A tank of 21 fish is not shared among threads: `threads=1` just
    // before the memory, where the scaling script reads the line.
    for (const char* field : {" steps_per_second=", " generations=0 ", " neurons=210 ", " threads=1 rss_kb="})
        EXPECT_NE(o.err.find(field), std::string::npos) << field;
    // A larger tank is, on the threads asked for, but on no more than one
    // for every 200 fish: 399 fish on one, 400 on two, 1,000 on five.
    const struct {
        const char* args;
        const char* used;
    } shares[] = {{"--threads 2 --set fish=399", " threads=1 rss_kb="},
                  {"--threads 2 --set fish=400", " threads=2 rss_kb="},
                  {"--threads 3 --set fish=1000", " threads=3 rss_kb="},
                  {"--threads 8 --set fish=1000", " threads=5 rss_kb="}};
    for (const auto& c : shares) {
        const outcome shared = runheadless(std::string("--seed 3 --steps 20 --bench ") + c.args);
        EXPECT_NE(shared.err.find(c.used), std::string::npos) << c.args << ": " << shared.err;
    }
    const outcome none = runheadless("--seed 3 --generations 0");
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.out.empty());
    // --progress: standard error says where the run stands (here, a pipe:
    // its last line at the end), and standard output stays the log alone.
    const outcome shown = runheadless("--seed 3 --generations 2 --progress");
    const outcome plain = runheadless("--seed 3 --generations 2");
    EXPECT_EQ(shown.out, plain.out);
    EXPECT_NE(shown.err.find("neurotank-headless: generation 2 of 2, "), std::string::npos) << shown.err;
    EXPECT_EQ(plain.err, "");
}

// A run saved part way (in the middle of a generation, with seed 16's
// brains at infinity) and continued from the file prints the rest of the
// uninterrupted run, and ends in the same tank.
TEST(Headless, SavedAndLoadedRunsContinueTheUninterruptedOne)
{
    const std::string part = ownfile(".tank"), whole = ownfile(".tank"), resumed = ownfile(".tank");
    const outcome straight = runheadless("--seed 16 --generations 4 --save " + whole);
    const outcome first = runheadless("--seed 16 --generations 4 --steps 3000 --save " + part);
    const outcome rest = runheadless("--load " + part + " --generations 4 --save " + resumed);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_NE(slurp(part).find(" inf"), std::string::npos) << "seed 16 no longer reaches infinity by step 3000";
    EXPECT_EQ(first.out + rest.out, straight.out);
    EXPECT_EQ(slurp(resumed), slurp(whole));
    const outcome again = runheadless("--load " + whole + " --generations 4");
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.empty()) << "the generation counter already stands at 4";
    for (const std::string& f : {part, whole, resumed}) std::remove(f.c_str());
}

// Files that are no tank: exit 2 with one line naming the file, and no
// output.
TEST(Headless, DamagedTanksAreRefusedWithTheFileAndTheLine)
{
    const std::string good = ownfile(".tank");
    ASSERT_EQ(runheadless("--seed 2 --steps 50 --save " + good).status, 0);
    const std::string text = slurp(good);
    struct row {
        const char* name;
        std::string content;
        const char* says;
    };
    std::string changed = text;
    changed[changed.find("\nsimstep ") + 9] = 'x';
    std::string deleted = text;
    deleted.erase(deleted.find("\nsurvivorset"),
                  deleted.find('\n', deleted.find("\nsurvivorset") + 1) - deleted.find("\nsurvivorset"));
    for (const row& r : {row{"empty", "", ":1: the file ends here"}, row{"truncated", text.substr(0, 2000), ": "},
                         row{"changed byte", changed, ":6: simstep must be a whole number"},
                         row{"deleted line", deleted, ":8: expected survivorset"},
                         row{"random bytes", "\x7f\x45\x4c\x46\x02\x01\x01\n\x00\x00\xff", ":1: not a tank file"}}) {
        const std::string path = ownfile(".tank");
        std::ofstream(path, std::ios::binary) << r.content;
        const outcome o = runheadless("--load " + path + " --generations 3");
        EXPECT_EQ(o.status, 2) << r.name;
        EXPECT_EQ(o.err.rfind("neurotank-headless: " + path, 0), 0u) << r.name << ": " << o.err;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << r.name << ": " << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << r.name << ": " << o.err;
        EXPECT_TRUE(o.out.empty()) << r.name;
        std::remove(path.c_str());
    }
    const outcome dir = runheadless("--load " + ::testing::TempDir());
    EXPECT_EQ(dir.status, 2);
    EXPECT_NE(dir.err.find("Is a directory"), std::string::npos) << dir.err;
    const outcome missing = runheadless("--load " + good + ".missing");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find(good + ".missing: No such file or directory"), std::string::npos) << missing.err;
    std::remove(good.c_str());
}

// Settings from the command line and from a file: a bad one exits 2 at
// once, naming the setting, the value and the range; a tank keeps its
// settings, so --load takes none.
TEST(Headless, SettingsAreCheckedFirstAndKeptByTheTank)
{
    const std::string file = ownfile(".settings");
    std::ofstream(file) << "# fewer pellets\npellets = 5\n\n  width=1000   # wider\n";
    const std::string unknown = ownfile(".settings"), twice = ownfile(".settings");
    std::ofstream(unknown) << "pellets = 5\nfood = 3\n";
    std::ofstream(twice) << "pellets = 5\npellets = 6\n";
    struct row {
        std::string args;
        std::string says;
    };
    for (const row& r :
         {row{"--seed 1 --set pellets=10001", "setting pellets: '10001' is not a number from 0 to 10000"},
          row{"--seed 1 --set hungerrate=2", "setting hungerrate: '2' is not a number from 0.000001 to 1"},
          row{"--seed 1 --set width=abc", "setting width: 'abc' is not a number from 100 to 10000"},
          // Past 2 as written, though it rounds to 2 as a float
          // (before, taken silently as 2).
          row{"--seed 1 --set pelletvalue=2.0000001", "setting pelletvalue: '2.0000001' is not a number from 0 to 2"},
          // Before, "not a number from 0 to 2".
          row{"--seed 1 --set pelletvalue=1e-50",
              "setting pelletvalue: '1e-50' is too small: other "
              "than 0, it would be 0 as a 32-bit float"},
          row{"--seed 1 --set pelletvalue=1e-40", "it would be subnormal as a 32-bit float"},
          row{"--seed 1 --set frogs=3", "no setting is named 'frogs'"},
          row{"--seed 1 --set pellets", "--set takes NAME=VALUE, not 'pellets'"},
          row{"--seed 1 --set fish=5", "setting survivors: 11 is more than the 5 fish"},
          row{"--seed 1 --set pellets=3 --set pellets=4", "setting pellets is given twice"},
          // The rate is the mutation read the other way: 1/R must be whole,
          // and the two names are one setting.
          row{"--seed 1 --set mutationrate=0.3",
              "setting mutationrate: '0.3' is not 1 in a whole number; the nearest rates that are: 0.25 (1/4) and "
              "0.333333333 (1/3)"},
          row{"--seed 1 --set mutationrate=2", "is not a rate from 0.000001 to 1 (or 1/M, M from 1 to 1000000)"},
          row{"--seed 1 --set mutationrate=1/0", "is not 1/M with M a whole number from 1 to 1000000"},
          row{"--seed 1 --set mutation=50 --set mutationrate=0.02",
              "setting mutation is given twice (as mutationrate too)"},
          row{"--seed 1 --settings " + unknown, unknown + ":2: no setting is named 'food'"},
          row{"--seed 1 --settings " + twice, twice + ":2: setting pellets is given twice"},
          row{"--seed 1 --settings " + file + " --set width=900", "setting width is given twice"},
          row{"--seed 1 --settings " + file + ".none", "No such file or directory"},
          row{"--load x.tank --set width=900", "setting width cannot change on a loaded tank"}}) {
        const outcome o = runheadless(r.args);
        EXPECT_EQ(o.status, 2) << r.args;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << r.args << ": " << o.err;
        EXPECT_TRUE(o.out.empty()) << r.args;
    }
    // Given either way, the same run; saved, continued with its settings.
    const outcome byfile = runheadless("--seed 4 --generations 3 --settings " + file);
    const outcome byset = runheadless("--seed 4 --generations 3 --set width=1000 --set pellets=5");
    EXPECT_EQ(byfile.status, 0) << byfile.err;
    EXPECT_EQ(byfile.out, byset.out);
    EXPECT_NE(byfile.out, runheadless("--seed 4 --generations 3").out);
    // A rate of 1 in 7, three ways, is one run: the rate is only a name.
    const outcome bymutation = runheadless("--seed 4 --generations 3 --set mutation=7");
    EXPECT_NE(bymutation.out, runheadless("--seed 4 --generations 3").out);
    EXPECT_EQ(runheadless("--seed 4 --generations 3 --set mutationrate=1/7").out, bymutation.out);
    EXPECT_EQ(runheadless("--seed 4 --generations 3 --set mutationrate=0.142857142857").out, bymutation.out);
    const std::string tank = ownfile(".tank");
    const outcome first =
        runheadless("--seed 4 --generations 3 --steps 4000 --set width=1000 --set pellets=5 --save " + tank);
    EXPECT_NE(slurp(tank).find("\nsettings fish=21 pellets=5 survivors=11 mutation=50 width=1000 height=600 "
                               "hungerrate=0.001 pelletvalue=0.7\n"),
              std::string::npos);
    EXPECT_NE(slurp(tank).find("\nstartseed 4\n"), std::string::npos);
    const outcome rest = runheadless("--load " + tank + " --generations 3");
    EXPECT_EQ(first.out + rest.out, byset.out);
    const outcome help = runheadless("--help");
    for (const char* part : {"--set NAME=VALUE", "--settings FILE", "fish 21", "survivors 11", "(1 to fish)",
                             "mutation 50", "mutationrate R", "hungerrate 0.001", "(0.000001 to 1)", "pelletvalue 0.7"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    for (const std::string& f : {file, unknown, twice, tank}) std::remove(f.c_str());
}

// A data file's rows cut to their first `columns` columns, as an older run
// wrote them (comment lines kept whole).
std::string firstcolumns(const std::string& text, std::size_t columns)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("#"))
            for (std::size_t i = 0, n = 0; i < line.size(); ++i)
                if (line[i] == ',' && ++n == columns) line.resize(i);
        out += line + "\n";
    }
    return out;
}

// A data file of an older run, before the per-fish measures or before the
// lineage's columns, goes on in its own columns.
TEST(Headless, AnOlderDataFileKeepsItsColumns)
{
    const std::string whole = ownfile(".csv"), tank = ownfile(".tank");
    ASSERT_EQ(runheadless("--seed 8 --generations 4 --data " + whole).status, 0);
    for (const std::size_t columns : {13u, 10u}) {
        const std::string data = ownfile(".csv");
        ASSERT_EQ(runheadless("--seed 8 --generations 2 --save " + tank + " --data " + data).status, 0);
        const std::string older = firstcolumns(slurp(data), columns);
        std::ofstream(data) << older;
        const outcome rest = runheadless("--load " + tank + " --generations 4 --data " + data);
        ASSERT_EQ(rest.status, 0) << rest.err;
        EXPECT_EQ(slurp(data), firstcolumns(slurp(whole), columns)) << columns;
        std::remove(data.c_str());
    }
    for (const std::string& f : {whole, tank}) std::remove(f.c_str());
}

// Settings that the rules read as they go may change on a loaded tank: the
// tank records each change, and the run's data file names it in a comment
// among its rows and goes on; the others are refused, and so is a change
// out of range.
TEST(Headless, ALoadedTankTakesTheSettingsThatMayChange)
{
    const std::string tank = ownfile(".tank"), changed = ownfile(".tank"), data = ownfile(".csv");
    ASSERT_EQ(runheadless("--seed 5 --generations 2 --save " + tank + " --data " + data).status, 0);
    struct row {
        std::string args, says;
    };
    for (const row& r : {row{"--set width=900", "--load with --set: setting width cannot change on a loaded tank"},
                         row{"--set fish=30", "setting fish cannot change on a loaded tank"},
                         row{"--set survivors=5", "setting survivors cannot change on a loaded tank"},
                         row{"--set pellets=10001", "setting pellets: '10001' is not a number from 0 to 10000"}}) {
        const outcome o = runheadless("--load " + tank + " --generations 3 " + r.args);
        EXPECT_EQ(o.status, 2) << r.args;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << r.args << ": " << o.err;
    }
    const outcome same = runheadless("--load " + tank + " --generations 3");
    const outcome more = runheadless("--load " + tank +
                                     " --generations 3 --set pellets=40 --set mutationrate=0.1 "
                                     "--set hungerrate=0.001 --save " +
                                     changed + " --data " + data);
    ASSERT_EQ(more.status, 0) << more.err;
    EXPECT_NE(more.out, same.out);
    // Recorded in the tank, a setting given at its value is no change.
    const std::string saved = slurp(changed);
    EXPECT_NE(saved.find("\nsettings fish=21 pellets=40 survivors=11 mutation=10 "), std::string::npos);
    EXPECT_NE(saved.find("\nchanges 2\nchange 2 0 pellets 21 40\nchange 2 0 mutation 50 10\n"), std::string::npos);
    EXPECT_NE(saved.find("\nallfood 40\n"), std::string::npos) << "19 pellets more";
    // The data file keeps the run's first settings in its head and names
    // the changes where they came; the changed tank goes on with it.
    const std::string text = slurp(data);
    EXPECT_NE(text.find("\n# pellets 21\n"), std::string::npos);
    EXPECT_NE(text.find("\n1,"), std::string::npos);
    EXPECT_NE(text.find("\n# changed at generation 2 step 0: pellets 21 to 40\n"
                        "# changed at generation 2 step 0: mutation 50 to 10\n2,"),
              std::string::npos)
        << text;
    const outcome further = runheadless("--load " + changed + " --generations 4 --data " + data);
    ASSERT_EQ(further.status, 0) << further.err;
    const std::string after = slurp(data);
    EXPECT_NE(after.find("\n3,"), std::string::npos);
    EXPECT_EQ(std::count(after.begin(), after.end(), '#'), std::count(text.begin(), text.end(), '#'));
    for (const std::string& f : {tank, changed, data}) std::remove(f.c_str());
}

// The data file: its head, a row for each finished generation, and a run
// saved at any step and continued with the same --data leaves the file of
// the run that never stopped.
TEST(Headless, TheDataFileOfAContinuedRunIsTheUninterruptedOnes)
{
    const std::string whole = ownfile(".csv"), wholetree = ownfile(".phylogeny");
    const outcome straight =
        runheadless("--seed 8 --generations 5 --set pellets=30 --data " + whole + " --phylogeny " + wholetree);
    ASSERT_EQ(straight.status, 0) << straight.err;
    // Every fish that lived: 21 first fish and 11 children a generation.
    const std::string wholetext = slurp(wholetree);
    EXPECT_EQ(std::count(wholetext.begin(), wholetext.end(), '\n'), 1 + 21 + 5 * 11);
    const std::string want = slurp(whole);
    std::istringstream in(want);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 10u + 1u + 5u) << want;
    EXPECT_EQ(lines[0], "# neurotank 1.1.0");
    EXPECT_EQ(lines[1], "# seed 8");
    EXPECT_EQ(lines[3], "# pellets 30");
    EXPECT_EQ(lines[10].rfind("generation,length,survivorstep,fish,good,eaten,", 0), 0u);
    // The first six columns as the log has them: the summary's number and
    // length, 21 fish judged then 22, 11 of them good.
    std::istringstream log(straight.out);
    int row = 0;
    for (std::string l; std::getline(log, l);) {
        if (l.find("  length: ") == std::string::npos) continue;
        const std::string& data = lines[11 + static_cast<std::size_t>(row)];
        const std::string number = l.substr(0, l.find(' ')), length = l.substr(l.rfind(' ') + 1);
        EXPECT_EQ(data.rfind(number + "," + length + ",", 0), 0u) << data;
        EXPECT_NE(data.find(row == 0 ? ",21,11," : ",22,11,"), std::string::npos) << data;
        ++row;
    }
    EXPECT_EQ(row, 5);
    // Saved mid-generation, right after the first generation's last step,
    // and twice.
    const std::string first = straight.out.substr(0, straight.out.find('\n'));
    const int firstlength = std::stoi(first.substr(first.rfind(' ') + 1));
    for (const std::vector<int>& stops :
         {std::vector<int>{3000}, std::vector<int>{firstlength}, std::vector<int>{2000, 9000}}) {
        const std::string data = ownfile(".csv"), tank = ownfile(".tank"), tree = ownfile(".phylogeny");
        std::string out;
        std::string from = "--seed 8 --set pellets=30";
        for (int steps : stops) {
            const outcome part = runheadless(from + " --generations 5 --steps " + std::to_string(steps) + " --data " +
                                             data + " --save " + tank + " --phylogeny " + tree);
            EXPECT_EQ(part.status, 0) << part.err;
            out += part.out;
            from = "--load " + tank;
        }
        const outcome rest = runheadless(from + " --generations 5 --data " + data + " --phylogeny " + tree);
        EXPECT_EQ(out + rest.out, straight.out);
        EXPECT_EQ(slurp(data), want) << "stopped at " << stops[0];
        EXPECT_EQ(slurp(tree), slurp(wholetree)) << "stopped at " << stops[0];
        for (const std::string& f : {data, tank, tree}) std::remove(f.c_str());
    }
    // A data file that cannot be written: checked first, or reported once.
    const outcome nodir = runheadless("--seed 8 --generations 5 --data /nonexistent-folder/d.csv");
    EXPECT_EQ(nodir.status, 2);
    EXPECT_NE(nodir.err.find("cannot write /nonexistent-folder/d.csv: No such file or directory"), std::string::npos)
        << nodir.err;
    const outcome full = runheadless("--seed 8 --generations 5 --data /dev/full");
    EXPECT_EQ(full.status, 2) << "a device is no data file";
    std::remove(whole.c_str());
    std::remove(wholetree.c_str());
}

// Where the tank is to go is checked before the first frame: a run that
// could not save its end does not start.
TEST(Headless, ASaveThatCouldNotBeMadeIsRefusedBeforeTheRun)
{
    const std::string folder = ::testing::TempDir() + "headless-" + std::to_string(::getpid()) + "-targets";
    std::filesystem::create_directories(folder + "/a-folder");
    ::mkfifo((folder + "/a-fifo").c_str(), 0600);
    struct row {
        std::string target;
        const char* says;
    };
    for (const row& r : {row{folder + "/no-such-folder/t.tank", "No such file or directory"},
                         row{folder + "/a-folder", "Is a directory"},
                         row{folder + "/a-fifo", "not a regular file (a device, a FIFO or a socket)"}}) {
        const auto start = std::chrono::steady_clock::now();
        const outcome o = runheadless("--seed 2 --generations 100 --save " + r.target);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << r.target << ": it ran first";
        EXPECT_EQ(o.status, 2) << r.target;
        EXPECT_EQ(o.err, "neurotank-headless: cannot save " + r.target + ": " + r.says + "\n") << o.err;
        EXPECT_TRUE(o.out.empty()) << r.target;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(folder + "/a-fifo"));
    std::filesystem::remove_all(folder);
}

// The log is the run's result: a log that cannot be written is reported
// once and ends the run with status 1; with --save the tank is saved all
// the same, and said so.
TEST(Headless, ALogThatCannotBeWrittenIsReportedAndFailsTheRun)
{
    struct row {
        const char* name;
        std::string redirect;
        const char* reason;
    };
    for (const bool save : {false, true}) {
        for (const row& r :
             {row{"disk full", " >/dev/full", "No space left on device"}, row{"closed", " >&-", "Bad file descriptor"},
              row{"reader gone", " | head -c 0", "Broken pipe"}}) {
            const std::string tank = ownfile(".tank"), err = ownfile(".err");
            const std::string run = std::string(NEUROTANK_HEADLESS) + " --seed 1 --generations 50" +
                                    (save ? " --save " + tank : std::string());
            const int raw =
                std::system(("bash -c '" + run + " 2>" + err + r.redirect + "; exit ${PIPESTATUS[0]}'").c_str());
            const std::string said = slurp(err);
            std::remove(err.c_str());
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << r.name << ": " << raw;
            const std::string first =
                std::string("neurotank-headless: cannot write standard output: ") + r.reason + "\n";
            EXPECT_EQ(said.substr(0, first.size()), first) << r.name;
            if (!save) {
                EXPECT_EQ(said, first) << r.name;
                continue;
            }
            EXPECT_NE(said.find("neurotank-headless: saved generation ", first.size()), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
            EXPECT_EQ(runheadless("--load " + tank + " --generations 0").status, 0) << r.name << ": not saved";
            std::remove(tank.c_str());
        }
    }
}

// SIGINT, SIGTERM and SIGHUP stop a run with --save after its frame: the
// tank is saved, the exit status is 128 and the signal's number, and the
// saved tank continues as the run that never stopped.
TEST(Headless, AStopSignalSavesTheTankAndTheRunContinuesFromIt)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string tank = ownfile(".tank"), out = ownfile(".out"), err = ownfile(".err");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::execl(NEUROTANK_HEADLESS, NEUROTANK_HEADLESS, "--seed", "3", "--generations", "100000", "--save",
                    tank.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Signalled once its first generation has ended.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (slurp(out).find("  length: ") == std::string::npos && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(pid, sig);
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        const std::string said = slurp(err), first = slurp(out);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + sig) << "signal " << sig << ": " << raw << " " << said;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(said, m, std::regex("saved generation ([0-9]+) \\(step [0-9]+\\) to "))) << said;
        const std::string until = std::to_string(std::stoi(m[1].str()) + 2);
        const outcome rest = runheadless("--load " + tank + " --generations " + until);
        EXPECT_EQ(rest.status, 0) << rest.err;
        EXPECT_EQ(first + rest.out, runheadless("--seed 3 --generations " + until).out) << "signal " << sig;
        for (const std::string& f : {tank, out, err}) std::remove(f.c_str());
    }
}

// A job (--checkpoint) stopped at any moment, by a signal it catches or by
// SIGKILL (right after a checkpoint, or at any time while it checkpoints
// all the time), and run again with the same command line, ends with the
// log, the data file and the tank of the job that was never stopped.
TEST(Headless, AJobStoppedAnyWayEndsWithTheFilesOfOneNeverStopped)
{
    const std::string folder = ::testing::TempDir() + "headless-" + std::to_string(::getpid()) + "-jobs";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Forty generations, ten under the sanitizers, or more where a machine
    // runs them in less than 0.25 s: the stops below come up to about 0.1 s
    // into a job, which must still be running then.
    std::string generations;
    const auto command = [&](const std::string& name, const std::string& every) {
        const std::string f = folder + "/" + name;
        return std::vector<std::string>{NEUROTANK_HEADLESS, "--seed",       "11",
                                        "--generations",    generations,    "--set",
                                        "pellets=25",       "--log",        f + ".log",
                                        "--data",           f + ".csv",     "--save",
                                        f + ".tank",        "--checkpoint", f + ".checkpoint",
                                        "--every",          every,          "--phylogeny",
                                        f + ".phylogeny"};
    };
    const auto start = [](const std::vector<std::string>& args) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    };
    const auto finish = [](pid_t pid) {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        return raw;
    };
    for (int g = 40 / neurotank::testrun::shorter;; g *= 2) {
        generations = std::to_string(g);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const auto begun = std::chrono::steady_clock::now();
        ASSERT_EQ(finish(start(command("whole", "1000"))), 0);
        if (std::chrono::steady_clock::now() - begun >= std::chrono::milliseconds(250) || g >= 320) break;
    }
    const auto files = [&](const std::string& name) {
        const std::string f = folder + "/" + name;
        return slurp(f + ".log") + "\n---\n" + slurp(f + ".csv") + "\n---\n" + slurp(f + ".tank") + "\n---\n" +
               slurp(f + ".phylogeny");
    };
    const std::string want = files("whole");
    ASSERT_GT(std::count(want.begin(), want.end(), '\n'), std::stoi(generations) * 22);

    struct row {
        const char* name;
        int sig;
        const char* every;
        int afterms;           // after the log has a line, and this long
        bool checkpointfirst;  // wait for a checkpoint, then stop
    };
    for (const row& r : {row{"term", SIGTERM, "1000", 0, false}, row{"int", SIGINT, "1000", 30, false},
                         row{"hup", SIGHUP, "1000", 60, false}, row{"kill-after-checkpoint", SIGKILL, "0.05", 0, true},
                         row{"kill-between-checkpoints", SIGKILL, "0.05", 20, true},
                         row{"kill-while-checkpointing", SIGKILL, "0.001", 40, false},
                         row{"kill-at-once", SIGKILL, "0.001", 0, false}}) {
        const auto args = command(r.name, r.every);
        const std::string f = folder + "/" + r.name;
        const pid_t pid = start(args);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (slurp(f + ".log").empty() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (r.checkpointfirst)
            while (!std::filesystem::exists(f + ".checkpoint") && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(r.afterms));
        ::kill(pid, r.sig);
        const int raw = finish(pid);
        // Stopped part way (the whole job takes 0.25 s at the least).
        if (r.sig != SIGKILL)
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + r.sig) << r.name << ": " << raw;
        else
            EXPECT_TRUE(WIFSIGNALED(raw)) << r.name << ": " << raw;
        EXPECT_NE(files(r.name), want) << r.name << ": it was not stopped";
        int again = finish(start(args));
        EXPECT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << r.name << ": " << again;
        EXPECT_EQ(files(r.name), want) << r.name;
        // A finished job run once more changes nothing.
        again = finish(start(args));
        EXPECT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << r.name;
        EXPECT_EQ(files(r.name), want) << r.name << ", run again when finished";
    }
    // A checkpoint of another job is refused.
    const outcome other = runheadless("--seed 12 --generations " + generations + " --set pellets=25 --checkpoint " +
                                      folder + "/whole.checkpoint");
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("is of another job (seed 11, settings pellets=25)"), std::string::npos) << other.err;
    std::filesystem::remove_all(folder);
}

// A tank whose counters stand at their end goes no further: the run says
// so and exits 1, and its save still loads. The generation is at its last;
// or the ids left are fewer than the fish, each of which a turnover may give
// a child (before, the run went past 2^62 and saved a tank that the loader
// refused).
TEST(Headless, CountersAtTheirEndStopTheRunAndSaySo)
{
    const std::string tank = ownfile(".tank");
    struct row {
        std::string line, value, says;
    };
    const std::vector<row> rows = {
        {"generation", "2147483646", "stopped at generation 2147483646, step 50: the counters go no further"},
        {"nextid", "4611686018427387900", "stopped at generation 0, step 50: the counters go no further"},
    };
    for (const row& r : rows) {
        ASSERT_EQ(runheadless("--seed 2 --steps 50 --save " + tank).status, 0);
        std::string text = slurp(tank);
        const std::size_t at = text.find("\n" + r.line + " ") + r.line.size() + 2;
        text.replace(at, text.find('\n', at) - at, r.value);
        std::ofstream(tank, std::ios::trunc) << text;
        const outcome o = runheadless("--load " + tank + " --generations 2147483647 --save " + tank);
        EXPECT_EQ(o.status, 1) << r.line;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << r.line << ": " << o.err;
        EXPECT_EQ(runheadless("--load " + tank + " --generations 0").status, 0) << r.line;
    }
    std::remove(tank.c_str());
}

}  // namespace

// A data file holds one run: a run from its seed starts it anew, and a
// continued tank appends only to the file of its own run, up to the
// generation before the tank's.
TEST(Headless, ADataFileHoldsOneRunAndAContinuedTankOnlyItsOwn)
{
    const std::string folder = ::testing::TempDir() + "headless-" + std::to_string(::getpid()) + "-belonging";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string mine = folder + "/mine.csv", tank = folder + "/at3.tank";
    // The file of seed 1 to generation 3, and its tank there.
    ASSERT_EQ(runheadless("--seed 1 --generations 3 --data " + mine + " --save " + tank).status, 0);
    const std::string ownrows = slurp(mine);
    // A fresh run into another run's file replaces it, rows and comments.
    const std::string other = folder + "/other.csv";
    ASSERT_EQ(runheadless("--seed 2 --set pellets=50 --generations 3 --data " + other).status, 0);
    const std::string otherrows = slurp(other);
    ASSERT_EQ(runheadless("--seed 1 --generations 3 --data " + other).status, 0);
    EXPECT_EQ(slurp(other), ownrows) << "a fresh run kept another run's rows";

    struct row {
        const char* name;
        std::string contents;  // the data file before the continued run
        const char* refused;   // what is said, or nullptr when it goes on
    };
    const auto cut = [](const std::string& text, std::size_t rows) {  // the first rows of a data file
        std::size_t at = text.find("\ngeneration,");
        for (std::size_t r = 0; r <= rows; ++r) at = text.find('\n', at + 1);
        return text.substr(0, at + 1);
    };
    // The uninterrupted run to generation 5: rows beyond the tank's.
    const std::string whole = folder + "/whole.csv";
    ASSERT_EQ(runheadless("--seed 1 --generations 5 --data " + whole).status, 0);
    for (const row& r :
         {row{"its own", ownrows, nullptr}, row{"new", "", nullptr},
          row{"another seed's", otherrows, ":2: 'seed 2' where the tank's run has 'seed 1'"},
          row{"a row short", cut(ownrows, 2),
              ": its last row is of generation 1, and the tank goes on after generation 2"},
          row{"rows beyond the tank", slurp(whole), ": its last row is of generation 4"},
          row{"cut mid-row", ownrows.substr(0, ownrows.size() - 3), ": its last row is cut short"},
          row{"no rows", cut(ownrows, 0), ": it has no rows, and the tank goes on after generation 2"}}) {
        const std::string data = folder + "/continued.csv";
        std::remove(data.c_str());
        if (std::string(r.name) != "new") std::ofstream(data) << r.contents;
        const outcome o = runheadless("--load " + tank + " --generations 5 --data " + data);
        if (!r.refused) {
            EXPECT_EQ(o.status, 0) << r.name << ": " << o.err;
            continue;
        }
        EXPECT_EQ(o.status, 2) << r.name;
        // Named as every place in a file is: "FILE:LINE: reason".
        EXPECT_EQ(o.err.rfind("neurotank-headless: " + data, 0), 0u) << r.name << ": " << o.err;
        EXPECT_NE(o.err.find(r.refused), std::string::npos) << r.name << ": " << o.err;
        EXPECT_NE(o.err.find(": the data file is not of this tank's run; name another file"), std::string::npos)
            << r.name << ": " << o.err;
        EXPECT_EQ(slurp(data), r.contents) << r.name << ": the refused file was changed";
        EXPECT_TRUE(o.out.empty()) << r.name << ": it ran";
    }
    // Continued into its own file, it ends as the run that never stopped.
    std::ofstream(folder + "/continued.csv") << ownrows;
    ASSERT_EQ(runheadless("--load " + tank + " --generations 5 --data " + folder + "/continued.csv").status, 0);
    EXPECT_EQ(slurp(folder + "/continued.csv"), slurp(whole));
    std::filesystem::remove_all(folder);
}

// Two outputs naming one file would overwrite each other: refused before
// the run, whatever the path says (a link, another spelling, a hard link).
TEST(Headless, OneFileInTwoRolesIsRefused)
{
    const std::string folder = ::testing::TempDir() + "headless-" + std::to_string(::getpid()) + "-roles";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/sub");
    std::ofstream(folder + "/exists.txt") << "kept\n";
    std::filesystem::create_symlink(folder + "/exists.txt", folder + "/link.txt");
    std::filesystem::create_hard_link(folder + "/exists.txt", folder + "/hard.txt");
    std::filesystem::create_symlink(folder + "/new.txt", folder + "/dangling.txt");
    const std::string f = folder + "/";
    struct row {
        std::string args;
        const char* says;  // nullptr: accepted
    };
    for (const row& r :
         {row{"--checkpoint " + f + "t.txt --save " + f + "t.txt", "--save FOLDER/t.txt and --checkpoint FOLDER/t.txt"},
          row{"--checkpoint " + f + "x.txt --log " + f + "sub/../x.txt",
              "--checkpoint FOLDER/x.txt and --log FOLDER/sub/../x.txt"},
          row{"--log " + f + "exists.txt --data " + f + "link.txt",
              "--log FOLDER/exists.txt and --data FOLDER/link.txt"},
          row{"--save " + f + "hard.txt --data " + f + "exists.txt",
              "--save FOLDER/hard.txt and --data FOLDER/exists.txt"},
          row{"--save " + f + "dangling.txt --log " + f + "new.txt",
              "--save FOLDER/dangling.txt and --log FOLDER/new.txt"},
          row{"--log " + f + "a.log --save " + f + "a.tank --data " + f + "a.csv", nullptr}}) {
        const outcome o = runheadless("--seed 1 --generations 1 " + r.args);
        if (!r.says) {
            EXPECT_EQ(o.status, 0) << r.args << ": " << o.err;
            continue;
        }
        std::string says = r.says;
        for (std::size_t at; (at = says.find("FOLDER")) != std::string::npos;) says.replace(at, 6, folder);
        EXPECT_EQ(o.status, 2) << r.args;
        EXPECT_EQ(o.err, "neurotank-headless: " + says + " name the same file; give each its own\n") << r.args;
        EXPECT_EQ(slurp(folder + "/exists.txt"), "kept\n");
    }
    std::filesystem::remove_all(folder);
}

// A job whose log fails while its checkpoint's folder is fine: its
// checkpoint holds only what reached the log and the data file, it leaves
// no final tank, and once the disk has room again it ends exactly as a
// job never stopped. A small file system of the test's own (root only).
TEST(Headless, AJobWhoseOutputFailsLeavesNoTankAndGoesOnExactly)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // A full disk fails a write as any failed write does, and that path runs
    // under the sanitizers in ALogThatCannotBeWrittenIsReportedAndFailsTheRun;
    // what this test adds, eighty generations filling the disk, is the
    // release build's to run.
    if (neurotank::testrun::sanitized) GTEST_SKIP() << "the release build runs this one";
    const std::string folder = ::testing::TempDir() + "headless-" + std::to_string(::getpid()) + "-full";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/small");
    if (std::system(("mount -t tmpfs -o size=16k tmpfs " + folder + "/small").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string job = "--seed 42 --generations 80 --log " + folder + "/small/log.txt --data " + folder +
                            "/small/data.csv --save " + folder + "/tank.txt --checkpoint " + folder +
                            "/cp.txt --every 0.05";
    const outcome failed = runheadless(job);
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(failed.err.find("cannot write " + folder + "/small/"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("No space left on device"), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/tank.txt")) << "a failed job left a final tank";
    EXPECT_TRUE(std::filesystem::exists(folder + "/cp.txt")) << "no checkpoint to go on from";
    ASSERT_EQ(std::system(("mount -o remount,size=4m " + folder + "/small").c_str()), 0);
    const outcome again = runheadless(job);
    EXPECT_EQ(again.status, 0) << again.err;
    const outcome whole = runheadless("--seed 42 --generations 80 --log " + folder + "/whole.log --data " + folder +
                                      "/whole.csv --save " + folder + "/whole.tank");
    ASSERT_EQ(whole.status, 0);
    // (Compared whole, not shown: a log differs in one spliced line.)
    EXPECT_TRUE(slurp(folder + "/small/log.txt") == slurp(folder + "/whole.log")) << "the log";
    EXPECT_TRUE(slurp(folder + "/small/data.csv") == slurp(folder + "/whole.csv")) << "the data file";
    EXPECT_TRUE(slurp(folder + "/tank.txt") == slurp(folder + "/whole.tank")) << "the tank";
    EXPECT_EQ(std::system(("umount " + folder + "/small").c_str()), 0);
    std::filesystem::remove_all(folder);
}

// A tank of 10,000 fish runs a few frames a second: a job still takes its
// checkpoints on time and stops within moments of SIGTERM, as the clock
// and the signals are looked at by the time that has passed, not by the
// frames run. (Bounds loose enough for the sanitizers; before, the first
// checkpoint came after 2^18 frames, hours here.)
TEST(Headless, SlowFramesStillCheckpointOnTimeAndStopAtOnce)
{
    const std::string folder = ::testing::TempDir() + "headless-" + std::to_string(::getpid()) + "-slow";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string checkpoint = folder + "/cp.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(NEUROTANK_HEADLESS, NEUROTANK_HEADLESS, "--seed", "1", "--set", "fish=10000", "--set", "pellets=10000",
                "--set", "width=10000", "--set", "height=10000", "--generations", "1000", "--checkpoint",
                checkpoint.c_str(), "--every", "1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    while (!std::filesystem::exists(checkpoint) && clock::now() - started < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(std::filesystem::exists(checkpoint)) << "no checkpoint within a minute, with --every 1";
    const auto stopped = clock::now();
    ::kill(pid, SIGTERM);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + SIGTERM) << raw;
    EXPECT_LT(clock::now() - stopped, std::chrono::seconds(20)) << "SIGTERM took this long to stop it";
    std::filesystem::remove_all(folder);
}

namespace {

// Each fish's thresholds (by name: heart hunger n1 n2 n3 c1 left right
// foodlft foodrgt) and weights (in the wiring's order), read from a tank
// file's own lines: its net's neuron and connection positions.
std::vector<std::string> brainsfromtank(const std::string& tank)
{
    std::istringstream in(tank);
    std::vector<std::vector<std::string>> lines;
    for (std::string l; std::getline(in, l);) {
        std::istringstream words(l);
        lines.emplace_back();
        for (std::string w; words >> w;) lines.back().push_back(w);
    }
    const auto section = [&](const std::string& name) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i][0] == name) return i + 1;
        return std::size_t{0};
    };
    const std::size_t fish = section("allfish"), nets = section("allnets"), neurons = section("allneurons"),
                      connections = section("allconnections");
    // The list order of a net's neurons, as positions in name order.
    const std::size_t byname[] = {0, 1, 2, 3, 4, 9, 5, 6, 7, 8};
    std::vector<std::string> rows;
    for (std::size_t i = fish; lines[i][0] == "fish"; ++i) {
        const auto& net = lines[nets + std::stoul(lines[i][11])];
        std::string row = lines[i][13];  // the id
        for (const std::size_t k : byname) row += "," + lines[neurons + std::stoul(net[2 + k])][3];
        for (std::size_t k = 0; k < 23; ++k) row += "," + lines[connections + std::stoul(net[13 + k])][3];
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// The brains leave a run three ways: every fish's parameters as CSV, the
// phylogeny's rows with them, and one fish's brain drawn as SVG; the
// parameters are those the saved tank holds.
TEST(Headless, BrainsAreExportedAsTheTankHoldsThem)
{
    const std::string tank = ownfile(".tank"), brains = ownfile(".csv"), tree = ownfile(".csv"), svg = ownfile(".svg");
    const outcome run = runheadless("--seed 6 --generations 3 --save " + tank + " --brains " + brains +
                                    " --phylogeny " + tree + " --phylogeny-brains --brain " + svg + " --fish 40");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> want = brainsfromtank(slurp(tank));
    ASSERT_EQ(want.size(), 22u);
    std::istringstream table(slurp(brains));
    std::string line;
    std::getline(table, line);
    EXPECT_TRUE(line.starts_with("id,generation,parent,founder,alive,last_death_step,eaten,threshold_heart,"));
    EXPECT_NE(line.find(",weight_n3_c1"), std::string::npos);
    std::map<std::string, std::string> phylogeny;  // id: its parameters
    std::istringstream rows(slurp(tree));
    for (std::string r; std::getline(rows, r);) {
        std::vector<std::string> f;
        std::istringstream cells(r);
        for (std::string c; std::getline(cells, c, ',');) f.push_back(c);
        ASSERT_EQ(f.size(), 10u + 33u) << r;
        std::string params;
        for (std::size_t k = 10; k < f.size(); ++k) params += "," + f[k];
        phylogeny[f[0]] = params;
    }
    for (const std::string& fish : want) {
        ASSERT_TRUE(std::getline(table, line));
        const std::string id = line.substr(0, line.find(','));
        std::string params = line;
        for (int k = 0; k < 7; ++k) params = params.substr(params.find(',') + 1);
        EXPECT_EQ(id + "," + params, fish);
        EXPECT_EQ(phylogeny[id], "," + params) << "fish " << id << " in the phylogeny";
    }
    EXPECT_TRUE(slurp(svg).starts_with("<svg "));
    EXPECT_NE(slurp(svg).find(">fish 40, generation "), std::string::npos);
    // A fish not in the tank: the tank is still saved, and the exit says so.
    std::remove(tank.c_str());
    const outcome missing = runheadless("--seed 6 --generations 1 --save " + tank + " --brain " + svg + " --fish 999");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("--fish 999: no such fish is in the tank at the end (its ids are from"),
              std::string::npos)
        << missing.err;
    EXPECT_FALSE(slurp(tank).empty());
    for (const std::string& f : {tank, brains, tree, svg}) std::remove(f.c_str());
}
