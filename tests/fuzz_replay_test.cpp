// Every input the fuzzer was started from or ever broke the loader with
// (tests/fuzz/regressions) still meets the loader's promise.

#include "fuzz/tankfile_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace neurotank {
namespace {

TEST(FuzzReplay, EveryKeptInputIsRefusedCleanlyOrLoadsWhole)
{
    int inputs = 0;
    for (const char* folder : {"corpus", "regressions"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(NEUROTANK_FUZZDATA) + "/" + folder)) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            EXPECT_EQ(fuzzing::checktankinput(s.str()), "") << entry.path();
            ++inputs;
        }
    }
    EXPECT_GE(inputs, 3);
}

}  // namespace
}  // namespace neurotank
