// neurotank-headless: the simulation without a window, from a chosen seed or
// a saved tank, as fast as the processor allows. Prints exactly the lines the
// program would print, so a run can be replayed and compared.

#include "platform/commandline.h"
#include "platform/null_platform.h"
#include "tank/frame.h"
#include "tank/tankfile.h"

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <variant>

namespace {

// Turns the command line into one options value, fills a single world by populating or loading it,
// and hands that world to runfor. Speed report and save follow, in that order, from the same
// world. readoptions yields either options or an exit status, so a bad command line ends main
// before a world exists. Status 2 means bad arguments or a tank that did not load, 1 a failure to
// write.
constexpr const char* program = "neurotank-headless";

constexpr const char* usage =
    "usage: neurotank-headless (--seed S | --load FILE) [--generations G] [--steps N]\n"
    "                          [--save FILE] [--bench]\n"
    "  --seed S          seed of the random source (0 to 4294967295)\n"
    "  --load FILE       continue the tank saved in FILE instead\n"
    "  --generations G   stop when the generation counter reaches G (default 10)\n"
    "  --steps N         stop after N frames of this run at the latest (default: no limit)\n"
    "  --save FILE       save the tank to FILE after the last frame\n"
    "  --bench           report speed and memory on standard error at the end\n"
    "  --help            show this text\n";

// The size counts three shared specs plus four of this program's own, so it has to change along
// with the list.
constexpr std::array<neurotank::optionspec, 7> known = {
    {neurotank::tankoptionspecs[0], neurotank::tankoptionspecs[1], neurotank::tankoptionspecs[2],
     {"generations", true}, {"steps", true}, {"bench", false}, {"help", false}}};

// Derives from tankoptions so that taketankoption and checktankoptions work on the same object as
// the fields added here.
struct options : neurotank::tankoptions {
    std::int64_t generations = 10;
    std::int64_t steps = std::numeric_limits<std::int64_t>::max();
    bool bench = false;
    bool help = false;
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n%s", program, message.c_str(), usage);
    return 2;
}

// The options, or the exit status of a bad command line.
std::variant<options, int> readoptions(int argc, char** argv)
{
    std::string error;
    const auto given = neurotank::readcommandline(argc, argv, known, error);
    if (!given) return fail(error);
    options opt;
    for (const auto& o : *given) {
        const std::string& name = o.name;
        const std::string& value = o.value;
        // True with a non-empty error means the option was recognised but its value refused, hence
        // the second test inside.
        if (neurotank::taketankoption(o, opt, error)) {
            if (!error.empty()) return fail(error);
        } else if (name == "help") {
            opt.help = true;
        } else if (name == "bench") {
            opt.bench = true;
        } else {
            // Whatever is not steps lands in generations, so a new entry in known needs its own
            // branch above.
            const auto v = neurotank::parsecount(value);
            if (!v) return fail("--" + name + " takes a whole number of 0 or more, not '" + value + "'");
            (name == "steps" ? opt.steps : opt.generations) = *v;
        }
    }
    // Returned before the checks below, so --help works without --seed or --load.
    if (opt.help) return opt;
    if (!neurotank::checktankoptions(opt, error)) return fail(error);
    if (!opt.seed && opt.load.empty()) return fail("--seed or --load is required");
    return opt;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace neurotank;
    const bool stdoutclosed = securestandardstreams();
    const auto read = readoptions(argc, argv);
    if (const int* status = std::get_if<int>(&read)) return *status;
    const options& opt = std::get<options>(read);
    if (opt.help) {
        std::fputs(usage, stdout);
        // Output is buffered, so a failed write may only show at the flush.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // The 0 is used only with --load, as readoptions refuses a command line with neither option.
    world w(opt.seed.value_or(0));
    if (opt.load.empty()) {
        populate(w);
    } else if (std::string error; !loadtank(opt.load, w, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 2;
    }
    w.drawing = 0;
    nullplatform p{stdoutlines(program, stdoutclosed)};

    const auto start = std::chrono::steady_clock::now();
    // The generation limit is absolute, the step limit relative: a tank loaded at generation 8
    // with --generations 10 runs two more.
    const std::int64_t frames = runfor(w, p, opt.generations, opt.steps);
    if (opt.bench) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // Goes to standard error so that standard output holds just the run's lines; ru_maxrss is
        // the peak, not the current, memory.
        std::fprintf(stderr, "%s rss_kb=%ld\n", benchline(frames, seconds, w).c_str(), usage.ru_maxrss);
    }
    // If printing failed, the tank is not saved.
    if (p.failed()) return 1;
    if (!opt.save.empty()) {
        if (std::string error; !savetank(w, opt.save, error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 1;
        }
    }
    return 0;
}
