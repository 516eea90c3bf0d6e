/*
 * Prints a line and its newline to stdout and flushes, unless printlines_ is false.
 */
#include "platform/null_platform.h"

#include <cstdio>

namespace neurotank {

void nullplatform::writeline(std::string_view line)
{
    if (!printlines_) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace neurotank
