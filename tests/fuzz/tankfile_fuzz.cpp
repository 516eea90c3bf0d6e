// libFuzzer entry: the tank loader takes outside input.

#include "tankfile_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string what =
        neurotank::fuzzing::checktankinput(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!what.empty()) {
        std::fprintf(stderr, "tank loader: %s\n", what.c_str());
        std::abort();
    }
    return 0;
}
