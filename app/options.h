#pragma once
// The options of the three programs (the window, the headless runner and
// the web page), in one table: their names, values, help and which program
// takes each. The window and the runner read them from the command line
// ("--seed 5" or "--seed=5"), the page from its URL ("?seed=5").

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

enum programbit : unsigned { windowbit = 1, runnerbit = 2, pagebit = 4, sweepbit = 8 };

struct programdef {
    std::string_view name;
    programbit bit;
    std::string_view synopsis;  // the usage line after the name
    bool needsatank;            // --seed or --load is required
    bool listskeys;             // the usage lists the keys
};
inline constexpr programdef windowprogram{
    "neurotank", windowbit,
    "[--seed S | --load FILE] [--save FILE] [--data FILE] [--phylogeny FILE]\n"
    "                 [--set NAME=VALUE]... [--settings FILE] [--help] [--version]",
    false, true};
inline constexpr programdef runnerprogram{
    "neurotank-headless", runnerbit,
    "(--seed S | --load FILE) [--generations G] [--steps N]\n"
    "                          [--save FILE] [--data FILE] [--phylogeny FILE] [--log FILE]\n"
    "                          [--checkpoint FILE [--every SECONDS]]\n"
    "                          [--video FILE [--video-every K] [--video-size WxH] [--video-from G] [--video-chart]]\n"
    "                          [--set NAME=VALUE]... [--settings FILE] [--bench] [--progress] [--help] [--version]",
    true, false};
inline constexpr programdef pageprogram{"neurotank", pagebit, "", false, false};
inline constexpr programdef sweepprogram{"neurotank-sweep", sweepbit,
                                         "run EXPERIMENT --out DIR [--engine parallel|slurm] [--jobs N]\n"
                                         "                           [--sshloginfile FILE] [--wait]\n"
                                         "       neurotank-sweep report DIR [--measure NAME]\n"
                                         "       neurotank-sweep job DIR NAME\n"
                                         "       neurotank-sweep --help | --version",
                                         false, false};

struct optiondef {
    std::string_view name;   // without the dashes
    std::string_view value;  // what it takes, as the usage names it; empty for a flag
    std::string_view help;
    unsigned programs;  // programbits
};
inline constexpr optiondef optiontable[] = {
    {"seed", "S", "seed of a new tank's random source (0 to 4294967295)", windowbit | runnerbit | pagebit},
    {"load", "FILE", "continue the tank saved in FILE", windowbit | runnerbit},
    {"save", "FILE", "save the tank to FILE (the window: key s, and again on closing; the runner: at the end)",
     windowbit | runnerbit},
    {"data", "FILE", "append a CSV row to FILE for each generation that finishes (docs/datafile.md)",
     windowbit | runnerbit},
    {"phylogeny", "FILE",
     "write every fish's line of descent to FILE, a CSV file in the ALife data standard's form (docs/phylogeny.md)",
     windowbit | runnerbit},
    {"generations", "G", "stop when the generation counter reaches G (default 10)", runnerbit | pagebit},
    {"steps", "N", "stop after N frames of this run at the latest (default: no limit)", runnerbit},
    {"log", "FILE", "write the lines to FILE instead of standard output", runnerbit},
    {"checkpoint", "FILE", "save the tank to FILE every --every seconds and when stopped; run again, go on from it",
     runnerbit},
    {"every", "SECONDS", "how often --checkpoint saves (default 60)", runnerbit},
    {"bench", "", "report speed and memory on standard error at the end", runnerbit | pagebit},
    {"video", "FILE", "film the run to FILE (.mp4, .webm, .gif or .webp) with ffmpeg, as the window draws it",
     runnerbit},
    {"video-every", "K", "film one frame every K steps (default 1)", runnerbit},
    {"video-size", "WxH", "the film's size (default: the tank's, scaled to fit 1920x1080)", runnerbit},
    {"video-from", "G", "start filming at generation G (default: at once)", runnerbit},
    {"video-chart", "", "film the evolution chart over the tank", runnerbit},
    {"progress", "", "show the generation, the speed and the time to go on standard error (on a terminal anyway)",
     runnerbit},
    {"set", "NAME=VALUE", "a setting of the new tank (again for each; the settings are below)", windowbit | runnerbit},
    {"settings", "FILE", "settings of the new tank from FILE: 'name = value' lines, '#' comments",
     windowbit | runnerbit},
    {"out", "DIR", "the sweep's folder: its jobs in DIR/runs/NAME", sweepbit},
    {"engine", "NAME", "parallel (GNU parallel, the default) or slurm (a Slurm array job)", sweepbit},
    {"jobs", "N", "GNU parallel's jobs at a time (1 to 100000; default: one per core)", sweepbit},
    {"sshloginfile", "FILE", "other machines for GNU parallel, in its sshloginfile form", sweepbit},
    {"wait", "", "Slurm: return once every task has ended", sweepbit},
    {"measure", "NAME",
     "report: the measure its comparisons use: length (the default), eaten, eaten_per_1000, founders or "
     "mrca_generation",
     sweepbit},
    {"help", "", "show this text", windowbit | runnerbit | sweepbit},
    {"version", "", "show the program's version", windowbit | runnerbit | sweepbit},
};

struct options {
    std::optional<std::uint32_t> seed;
    std::string load, save, data, log, checkpoint, phylogeny, video;
    std::int64_t videoevery = 1;
    std::optional<std::pair<int, int>> videosize;
    std::int32_t videofrom = 0;
    bool videochart = false;
    double every = 60;
    // The new tank's settings, each parsed and checked once as it is given
    // (--set, or the page's URL by name; a --settings file's added by the
    // start), and the names given, none twice.
    tanksettings settings;
    std::vector<std::string> settingsgiven;
    std::string settingsfile;
    std::int64_t generations = 10;
    std::int64_t steps = std::numeric_limits<std::int64_t>::max();
    bool bench = false, help = false, version = false, progress = false;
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
