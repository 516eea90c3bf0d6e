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
    for (const row& r : {row{"", "--seed is required"},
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
    EXPECT_NE(o.out.find("usage: neurotank-headless --seed S"), std::string::npos);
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

}  // namespace
