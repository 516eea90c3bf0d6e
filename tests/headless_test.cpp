// The headless runner as its users call it.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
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
    for (const row& r : {row{"", "--seed or --load is required"},
                         row{"--seed 1 --load x.tank", "--seed and --load cannot go together"},
                         row{"--load", "--load needs a value"},
                         row{"--load=", "--load needs a file name"},
                         row{"--seed 1 --save=", "--save needs a file name"},
                         row{"--seed 1 --bench=yes", "--bench takes no value"},
                         row{"--seed", "--seed needs a value"},
                         row{"--seed 1 --steps", "--steps needs a value"},
                         row{"--seed -1", "not '-1'"},
                         row{"--seed 4294967296", "not '4294967296'"},
                         row{"--seed 1 --generations -3", "not '-3'"},
                         row{"--seed abc", "not 'abc'"},
                         row{"--seed 1 --steps 10x", "not '10x'"},
                         row{"--seed 1 --generations 2.5", "not '2.5'"},
                         row{"--seed=", "not ''"},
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
    for (const char* field : {" steps_per_second=", " generations=0 ", " neurons=210 ", " rss_kb="})
        EXPECT_NE(o.err.find(field), std::string::npos) << field;
    const outcome none = runheadless("--seed 3 --generations 0");
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.out.empty());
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
    deleted.erase(deleted.find("\nsurvivorset"), deleted.find('\n', deleted.find("\nsurvivorset") + 1) - deleted.find("\nsurvivorset"));
    for (const row& r : {row{"empty", "", ":1: the file ends here"},
                         row{"truncated", text.substr(0, 2000), ": "},
                         row{"changed byte", changed, ":3: simstep must be a whole number"},
                         row{"deleted line", deleted, ":5: expected survivorset"},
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

TEST(Headless, ASaveIntoAMissingFolderFailsAndSaysSo)
{
    const std::string path = ::testing::TempDir() + "no-such-folder-" + std::to_string(::getpid()) + "/t.tank";
    const outcome o = runheadless("--seed 2 --steps 10 --save " + path);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot save " + path + ": No such file or directory"), std::string::npos) << o.err;
}

// The log is the run's result: a log that cannot be written is reported
// once and ends the run with status 1.
TEST(Headless, ALogThatCannotBeWrittenIsReportedAndFailsTheRun)
{
    const std::string run = std::string(NEUROTANK_HEADLESS) + " --seed 1 --generations 50";
    struct row {
        const char* name;
        std::string shell;
        const char* reason;
    };
    for (const row& r : {row{"disk full", run + " >/dev/full", "No space left on device"},
                         row{"closed", run + " >&-", "Bad file descriptor"},
                         row{"reader gone", "trap '' PIPE; " + run + " | true; exit \\${PIPESTATUS[0]}", "Broken pipe"}}) {
        const std::string err = ownfile(".err");
        const int raw = std::system(("bash -c \"" + r.shell + "\" 2>" + err).c_str());
        const std::string said = slurp(err);
        std::remove(err.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << r.name << ": " << raw;
        EXPECT_EQ(said, std::string("neurotank-headless: cannot write standard output: ") + r.reason + "\n") << r.name;
    }
}

}  // namespace
