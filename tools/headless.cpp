// neurotank-headless: the simulation without a window, from a chosen seed,
// as fast as the processor allows. Prints exactly the lines the program
// would print, so a run can be replayed and compared.

#include "tank/frame.h"
#include "platform/null_platform.h"

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* usage =
    "usage: neurotank-headless --seed S [--generations G] [--steps N] [--bench]\n"
    "  --seed S          seed of the random source (0 to 4294967295)\n"
    "  --generations G   stop after G generation turnovers (default 10)\n"
    "  --steps N         stop after N frames at the latest (default: no limit)\n"
    "  --bench           report speed and memory on standard error at the end\n"
    "  --help            show this text\n";

struct options {
    std::uint32_t seed = 0;
    std::int64_t generations = 10;
    std::int64_t steps = std::numeric_limits<std::int64_t>::max();
    bool bench = false;
};

template <class Int>
std::optional<Int> parsenumber(std::string_view text)
{
    Int v{};
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || res.ec != std::errc{} || res.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "neurotank-headless: %s\n%s", message.c_str(), usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    options opt;
    bool seeded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--bench") {
            opt.bench = true;
            continue;
        }
        std::string_view value;
        const auto eq = arg.find('=');
        std::string_view name = arg.substr(0, eq);
        if (name != "--seed" && name != "--generations" && name != "--steps")
            return fail("unknown option '" + std::string(arg) + "'");
        if (eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return fail(std::string(name) + " needs a value");
        }
        if (name == "--seed") {
            const auto v = parsenumber<std::uint32_t>(value);
            if (!v) return fail("--seed takes a whole number from 0 to 4294967295, not '" + std::string(value) + "'");
            opt.seed = *v;
            seeded = true;
        } else {
            const auto v = parsenumber<std::int64_t>(value);
            if (!v || *v < 0)
                return fail(std::string(name) + " takes a whole number of 0 or more, not '" + std::string(value) + "'");
            (name == "--steps" ? opt.steps : opt.generations) = *v;
        }
    }
    if (!seeded) return fail("--seed is required");

    using namespace neurotank;
    world w(opt.seed);
    nullplatform p;
    w.drawing = 0;
    populate(w);

    const auto start = std::chrono::steady_clock::now();
    const std::int64_t frames = runfor(w, p, opt.generations, opt.steps);
    if (opt.bench) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "steps=%lld seconds=%.3f steps_per_second=%.0f generations=%d neurons=%zu rss_kb=%ld\n",
                     static_cast<long long>(frames), seconds, seconds > 0 ? static_cast<double>(frames) / seconds : 0.0,
                     w.generation, w.brains.allneurons.size(), usage.ru_maxrss);
    }
    return 0;
}
