#pragma once
// The options of the programs (the window, the headless runner, the web
// page and the sweep), in one table (options.cpp): each option's name, the
// value it takes, its range, help, the programs that take it and the
// member of `options` it sets. The programs read them from the command
// line ("--seed 5" or "--seed=5"), the page from its URL ("?seed=5").

#include "base/result.h"
#include "tank/settings.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace neurotank {

enum programbit : unsigned { windowbit = 1, runnerbit = 2, pagebit = 4, sweepbit = 8, analyzebit = 16 };

struct programdef {
    std::string_view name;
    programbit bit;
    std::string_view synopsis;  // the usage line after the name
    bool needsatank;            // --seed or --load is required
    bool listskeys;             // the usage lists the keys
};
inline constexpr programdef windowprogram{
    "neurotank", windowbit,
    "[--seed S | --load FILE] [--save FILE] [--data FILE] [--phylogeny FILE [--phylogeny-brains]]\n"
    "                 [--set NAME=VALUE]... [--settings FILE] [--threads N] [--help] [--version]",
    false, true};
inline constexpr programdef runnerprogram{
    "neurotank-headless", runnerbit,
    "(--seed S | --load FILE) [--generations G] [--steps N]\n"
    "                          [--save FILE] [--data FILE] [--phylogeny FILE [--phylogeny-brains]] [--log FILE]\n"
    "                          [--brain FILE [--fish ID]] [--brains FILE]\n"
    "                          [--checkpoint FILE [--every SECONDS]]\n"
    "                          [--video FILE [--video-every K] [--video-size WxH] [--video-from G] [--video-chart]]\n"
    "                          [--set NAME=VALUE]... [--settings FILE] [--threads N] [--bench] [--progress]\n"
    "                          [--help] [--version]",
    true, false};
inline constexpr programdef pageprogram{"neurotank", pagebit, "", false, false};
inline constexpr programdef sweepprogram{"neurotank-sweep", sweepbit,
                                         "run EXPERIMENT --out DIR [--engine parallel|slurm] [--jobs N]\n"
                                         "                           [--sshloginfile FILE] [--wait] [--threads N]\n"
                                         "       neurotank-sweep report DIR [--measure NAME]\n"
                                         "       neurotank-sweep job DIR NAME\n"
                                         "       neurotank-sweep --help | --version",
                                         false, false};

inline constexpr programdef analyzeprogram{
    "neurotank-analyze", analyzebit,
    "assay TANK [TANK2] --out DIR [--fish ID] [--seeds K] [--seed S] [--cap N]\n"
    "       neurotank-analyze compete TANK_A TANK_B --out DIR [--generations G] [--seeds K] [--seed S]\n"
    "                                 [--swap] [--phylogenies]\n"
    "       neurotank-analyze knockout TANK --out DIR [--fish ID] [--seeds K] [--seed S] [--cap N]\n"
    "       neurotank-analyze muller PHYLOGENY --out FILE.svg\n"
    "       neurotank-analyze descent PHYLOGENY --fish ID --out FILE.csv\n"
    "       (each also [--set NAME=VALUE]... [--threads N]; neurotank-analyze --help | --version)",
    false, false};

struct options {
    std::optional<std::uint32_t> seed;
    std::string load, save, data, log, checkpoint, phylogeny, video;
    // The end's pictures and tables of brains: one fish's brain as SVG
    // (`brainfish`: its id, 0 for the first fish), every fish's parameters
    // as CSV; and the phylogeny's rows with their brains.
    std::string brainsvg, brains;
    std::int64_t brainfish = 0;
    bool phylogenybrains = false;
    std::int64_t videoevery = 1;
    std::optional<std::pair<int, int>> videosize;
    std::int64_t videofrom = 0;
    bool videochart = false;
    double every = 60;
    // The new tank's settings, each parsed and checked once as it is given
    // (--set, or the page's URL by name; a --settings file's added by the
    // start), and the names given, none twice.
    tanksettings settings;
    std::vector<std::string> settingsgiven;
    std::string settingsfile;
    std::int64_t generations = 10;
    std::int64_t threads = 0;  // 0: not given, the default (defaultthreads)
    std::int64_t steps = std::numeric_limits<std::int64_t>::max();
    bool bench = false, help = false, version = false, progress = false;
    // neurotank-sweep's: its folder, engine and GNU parallel's jobs and
    // machines, Slurm's wait, and the report's measure.
    std::string out, engine = "parallel", sshloginfile, measure = "length";
    std::int64_t jobs = 0;
    bool wait = false;
    // neurotank-analyze's: the seeds (from --seed, default 1), the step at
    // which an assay stops, and a competition's sides swapped in the tank
    // and its phylogenies kept.
    std::int64_t seeds = 20;
    std::int64_t cap = 1000000;
    bool swap = false, phylogenies = false;
};

struct givenoption {
    std::string name;
    std::string value;
    bool hasvalue = false;  // "--bench=" gives a value, "--bench" none
};

// The options as `program` takes them, or what is wrong with them.
result<options> readoptions(const programdef& program, std::span<const givenoption> given);

// The options given on a command line, in order: long options only, "-h"
// for "--help"; or what is wrong (an unknown option, a missing value, a
// word that is no option). With `words`, the words that are no option go
// there instead, in order, wherever they stand among the options.
result<std::vector<givenoption>> readcommandline(const programdef& program, int argc, char** argv,
                                                 std::vector<std::string>* words = nullptr);

// The options in a URL's query ("seed=5&bench"), percent-escapes undone;
// or what is wrong with them (an escape that is not one).
result<std::vector<givenoption>> urloptions(std::string_view query);

// Seconds between a job's checkpoints, as --every and an experiment's
// `every` take them: from 0.001 to 1000000; nothing for anything else.
std::optional<double> everyseconds(std::string_view text);

// `opt` with one more setting of the new tank, parsed; or why not (no such
// setting, a value out of its range, a setting given twice).
status givesetting(options& opt, const std::string& name, const std::string& value);

// The usage text: the synopsis, every option the program takes and, for
// the window, the keys.
std::string usage(const programdef& program);

}  // namespace neurotank
