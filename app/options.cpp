/*
 * Turns a command line or the query of a page's address into a checked `options` value, and writes
 * the usage text from the same table of options. Both sources first become a plain list of given
 * names and values, by `readcommandline` or `urloptions`, with the values not yet judged.
 * `readoptions` then finds the row of each name for the program, stores the value through
 * `readvalue`, and last checks which options go together. Settings take one path, `givesetting`,
 * whether they come by --set or by the page's address. A failure ends the reading at once with its
 * message, and the options filled so far are dropped.
 */
#include "app/options.h"

#include "base/numbers.h"
#include "base/text.h"
#include "platform/input.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace neurotank {

namespace {

// One row an option: its name (without the dashes), the value it takes as
// the usage names it (empty for a flag), its help, the programs that take
// it, and how its value reaches `options`: a flag's member set, a text's
// member (a file name: not empty), a whole number's member within its
// range, or a reader of its own.
struct optionhow {
    // One of `flag`, `text`, `whole` and `read` is set in a row. `readvalue` tests the first three
    // in this order and calls `read` untested when they are null, so a row with none set would
    // call a null pointer.
    bool options::*flag = nullptr;
    std::string options::*text = nullptr;
    // Looked at only beside `text`: it makes an empty value an error.
    bool filename = false;
    std::int64_t options::*whole = nullptr;
    // Both ends are allowed values; they count only beside `whole`.
    std::int64_t low = 0, high = 0;
    status (*read)(options& opt, const std::string& value) = nullptr;
};
// A name may have several rows with different help and ranges, as --seed and --threads do, as long
// as no program is in two of them: `readoptions` looks rows up by name and program, and a later
// match would hide an earlier one.
struct optiondef {
    // An empty `value` is what marks a flag: it decides whether getopt expects a value and whether
    // `readoptions` refuses one.
    std::string_view name, value, help;
    unsigned programs;
    optionhow how;
};
// This and the four makers below fill `optionhow` by position, so a member added or moved there
// has to be followed in all five.
constexpr optionhow flag(bool options::*member)
{
    return {member, nullptr, false, nullptr, 0, 0, nullptr};
}
// Takes an empty value as it stands, where `file` refuses it.
constexpr optionhow text(std::string options::*member)
{
    return {nullptr, member, false, nullptr, 0, 0, nullptr};
}
constexpr optionhow file(std::string options::*member)
{
    return {nullptr, member, true, nullptr, 0, 0, nullptr};
}
constexpr optionhow whole(std::int64_t options::*member, std::int64_t low, std::int64_t high)
{
    return {nullptr, nullptr, false, member, low, high, nullptr};
}
constexpr optionhow reads(status (*read)(options&, const std::string&))
{
    return {nullptr, nullptr, false, nullptr, 0, 0, read};
}

// The seed is optional rather than 0 by default, since 0 is a seed like another: later tests of
// `!opt.seed` mean that none was given.
status readseed(options& opt, const std::string& value)
{
    opt.seed = parsewhole<std::uint32_t>(value);
    if (!opt.seed) return failure{"--seed takes a whole number from 0 to 4294967295, not '" + shown(value) + "'"};
    return done{};
}

status readvideosize(options& opt, const std::string& value)
{
    // Without an 'x', the width is read from the whole text and the height stays empty, which
    // refuses the value below. "1280x720" splits at 4 into 1280 and 720.
    const std::size_t x = value.find('x');
    const auto w = parsewhole<int>(std::string_view(value).substr(0, x));
    const auto h = x == std::string::npos ? std::nullopt : parsewhole<int>(std::string_view(value).substr(x + 1));
    // The two empties are tested first, so that the numbers are read only when both exist. The
    // limits are per side: 4320x7680 is refused for its height, and 1281x720 for its odd width.
    if (!w || !h || *w < 16 || *h < 16 || *w > 7680 || *h > 4320 || *w % 2 || *h % 2)
        return failure{"--video-size takes WxH, even numbers from 16x16 to 7680x4320, not '" + shown(value) + "'"};
    opt.videosize = std::pair{*w, *h};
    return done{};
}

status readevery(options& opt, const std::string& value)
{
    const auto v = everyseconds(value);
    if (!v) return failure{"--every takes seconds from 0.001 to 1000000, not '" + shown(value) + "'"};
    opt.every = *v;
    return done{};
}

status readset(options& opt, const std::string& value)
{
    // Only the first '=' splits, so one further on stays part of the value. Whether the name and
    // value are any good is left to `givesetting`.
    const std::size_t eq = value.find('=');
    if (eq == std::string::npos) return failure{"--set takes NAME=VALUE, not '" + shown(value) + "'"};
    return givesetting(opt, value.substr(0, eq), value.substr(eq + 1));
}

status readengine(options& opt, const std::string& value)
{
    if (value != "parallel" && value != "slurm")
        return failure{"--engine is parallel or slurm, not '" + shown(value) + "'"};
    opt.engine = value;
    return done{};
}

// As a row's `high` it stands for no upper limit, and `readvalue` words its message by it.
constexpr std::int64_t anycount = std::numeric_limits<std::int64_t>::max();
constexpr unsigned watched = windowbit | runnerbit;

// The rows' order is the order of the usage text. An option that fits one of the makers needs a
// row here and its member in `options`, and no other change to the parsing.
const optiondef optiontable[] = {
    {"seed", "S", "seed of a new tank's random source (0 to 4294967295)", watched | pagebit, reads(readseed)},
    {"seed", "S", "the first seed of the fresh tanks (default 1; then S + 1 and on)", analyzebit, reads(readseed)},
    {"seeds", "K", "how many seeds, each a fresh tank (1 to 10000; default 20)", analyzebit,
     whole(&options::seeds, 1, 10000)},
    {"cap", "N", "assay, knockout: the step at which a fresh tank stops, its living fish censored (default 1000000)",
     analyzebit, whole(&options::cap, 1, 1000000000000)},
    {"swap", "", "compete: B's fish first of each pair in the tank, A's second", analyzebit, flag(&options::swap)},
    {"phylogenies", "", "compete: each seed's phylogeny, with a side column, to DIR/phylogeny-S.csv", analyzebit,
     flag(&options::phylogenies)},
    {"fish", "ID",
     "assay: the one fish whose copies fill the tank (a genotype assay); knockout: the fish (default: the one that "
     "lived longest in the tank's last generation); descent: the fish whose line is traced",
     analyzebit, whole(&options::brainfish, 1, anycount)},
    {"generations", "G",
     "compete: generations of evolution (1 to 100000; default 10); muller: the last generation drawn (default: all)",
     analyzebit, whole(&options::generations, 1, 100000)},
    {"out", "DIR", "the folder of the analysis' files (muller, descent: the file)", analyzebit, file(&options::out)},
    {"load", "FILE", "continue the tank saved in FILE", watched, file(&options::load)},
    {"save", "FILE", "save the tank to FILE (the window: key s, and again on closing; the runner: at the end)", watched,
     file(&options::save)},
    {"data", "FILE", "append a CSV row to FILE for each generation that finishes (docs/datafile.md)", watched,
     file(&options::data)},
    {"phylogeny", "FILE",
     "write every fish's line of descent to FILE, a CSV file in the ALife data standard's form (docs/phylogeny.md)",
     watched, file(&options::phylogeny)},
    {"phylogeny-brains", "", "end each row of --phylogeny with the fish's thresholds and weights", watched,
     flag(&options::phylogenybrains)},
    {"brain", "FILE", "at the end, draw the brain of fish --fish (default: the first in the tank) to FILE as SVG",
     runnerbit, file(&options::brainsvg)},
    {"fish", "ID", "the fish whose brain --brain draws", runnerbit, whole(&options::brainfish, 1, anycount)},
    {"brains", "FILE", "at the end, write every fish's thresholds and weights to FILE as CSV (docs/model.md)",
     runnerbit, file(&options::brains)},
    {"generations", "G", "stop when the generation counter reaches G (default 10)", runnerbit | pagebit,
     whole(&options::generations, 0, anycount)},
    {"steps", "N", "stop after N frames of this run at the latest (default: no limit)", runnerbit,
     whole(&options::steps, 0, anycount)},
    {"threads", "N",
     "threads that share each step of a large tank, at most one for every 200 fish, the same results for any N (1 to "
     "256; default: the cores this process may use, at most 16; the sweep: each job's, default 1, a job for every N "
     "cores)",
     watched | sweepbit, whole(&options::threads, 1, 256)},
    {"threads", "N",
     "fresh tanks run at a time, one thread each, the same results for any N (1 to 256; default: the cores this "
     "process may use)",
     analyzebit, whole(&options::threads, 1, 256)},
    {"log", "FILE", "write the lines to FILE instead of standard output", runnerbit, file(&options::log)},
    {"checkpoint", "FILE", "save the tank to FILE every --every seconds and when stopped; run again, go on from it",
     runnerbit, file(&options::checkpoint)},
    {"every", "SECONDS", "how often --checkpoint saves (default 60)", runnerbit, reads(readevery)},
    {"bench", "", "report speed and memory on standard error at the end", runnerbit | pagebit, flag(&options::bench)},
    {"video", "FILE", "film the run to FILE (.mp4, .webm, .gif or .webp) with ffmpeg, as the window draws it",
     runnerbit, file(&options::video)},
    {"video-every", "K", "film one frame every K steps (default 1)", runnerbit,
     whole(&options::videoevery, 1, 1000000)},
    {"video-size", "WxH", "the film's size (default: the tank's, scaled to fit 1920x1080)", runnerbit,
     reads(readvideosize)},
    {"video-from", "G", "start filming at generation G (default: at once)", runnerbit,
     whole(&options::videofrom, 0, std::numeric_limits<std::int32_t>::max() - 1)},
    {"video-chart", "", "film the evolution chart over the tank", runnerbit, flag(&options::videochart)},
    {"progress", "", "show the generation, the speed and the time to go on standard error (on a terminal anyway)",
     runnerbit, flag(&options::progress)},
    {"set", "NAME=VALUE",
     "a setting of the new tank (again for each; the settings are below), or with --load one that may change: "
     "hungerrate, pelletvalue, mutation or pellets",
     watched, reads(readset)},
    {"set", "NAME=VALUE",
     "a setting of the fresh tanks in place of the tank's (again for each; the settings are below)", analyzebit,
     reads(readset)},
    {"settings", "FILE", "settings of the new tank from FILE: 'name = value' lines, '#' comments", watched,
     file(&options::settingsfile)},
    {"out", "DIR", "the sweep's folder: its jobs in DIR/runs/NAME", sweepbit, file(&options::out)},
    {"engine", "NAME", "parallel (GNU parallel, the default) or slurm (a Slurm array job)", sweepbit,
     reads(readengine)},
    {"jobs", "N", "GNU parallel's jobs at a time (1 to 100000; default: one per core)", sweepbit,
     whole(&options::jobs, 1, 100000)},
    {"sshloginfile", "FILE", "other machines for GNU parallel, in its sshloginfile form", sweepbit,
     file(&options::sshloginfile)},
    {"wait", "", "Slurm: return once every task has ended", sweepbit, flag(&options::wait)},
    {"measure", "NAME",
     "report: the measure its comparisons use: length (the default) or any other numeric column of the data file "
     "(docs/datafile.md), or eaten_per_1000",
     sweepbit, text(&options::measure)},
    {"help", "", "show this text", watched | sweepbit | analyzebit, flag(&options::help)},
    {"version", "", "show the program's version", watched | sweepbit | analyzebit, flag(&options::version)},
};

// One option's value into `opt`, as its row says.
status readvalue(const optiondef& def, options& opt, const std::string& value)
{
    const std::string dashed = "--" + std::string(def.name);
    // The value is not looked at: `readoptions` has already refused a flag that was given one.
    if (def.how.flag) {
        opt.*def.how.flag = true;
    } else if (def.how.text) {
        // An empty name has to be refused here, because an empty member is how the rest of the
        // program sees that the option was not given.
        if (def.how.filename && value.empty()) return failure{dashed + " needs a file name"};
        opt.*def.how.text = value;
    } else if (def.how.whole) {
        const auto v = parsewhole<std::int64_t>(value);
        // Nothing is stored until the number has passed: --seeds 0 and --seeds 10001 both fail
        // against 1 to 10000, while 1 and 10000 pass.
        if (!v || *v < def.how.low || *v > def.how.high)
            return failure{def.how.high == anycount
                               ? dashed + " takes a whole number of 0 or more, not '" + shown(value) + "'"
                               : dashed + " takes a whole number from " + std::to_string(def.how.low) + " to " +
                                     std::to_string(def.how.high) + ", not '" + shown(value) + "'"};
        opt.*def.how.whole = *v;
    } else {
        return def.how.read(opt, value);
    }
    return done{};
}

bool takes(const programdef& program, const optiondef& o)
{
    return (o.programs & program.bit) != 0;
}

}  // namespace

// Gives the options in the order they were typed, --help and -h alike as "help". With `words`
// null, a word that is no option is an error; otherwise such words are appended to what `words`
// already holds.
result<std::vector<givenoption>> readcommandline(const programdef& program, int argc, char** argv,
                                                 std::vector<std::string>* words)
{
    // `known`, `names` and `longopts` share their indices: option i has the code 256 + i, and the
    // code less 256 leads back to its name.
    std::vector<const optiondef*> known;
    for (const optiondef& o : optiontable)
        if (takes(program, o)) known.push_back(&o);
    // Filled completely before the first c_str() is taken below: growing the vector moves its
    // strings, and a short name such as "seed" may be kept inside the string itself, so that an
    // earlier pointer would dangle.
    std::vector<std::string> names;  // getopt keeps pointers to them
    for (const optiondef* o : known) names.emplace_back(o->name);
    std::vector<option> longopts;
    // Codes from 256 up lie above every character, so none can be mistaken for 'h' or for the '?'
    // that getopt returns on an error.
    for (std::size_t i = 0; i < known.size(); ++i)
        longopts.push_back({names[i].c_str(), known[i]->value.empty() ? no_argument : required_argument, nullptr,
                            static_cast<int>(256 + i)});
    // getopt_long finds the end of the array by this row of zeros.
    longopts.push_back({nullptr, 0, nullptr, 0});

    std::vector<givenoption> given;
    opterr = 0;  // our own messages
    // getopt keeps its place in global variables, so two calls of this function must not run at
    // the same time.
    optind = 0;  // a fresh scan, also when called again
    // "+": stop at the first word that is no option, so it can be named;
    // words kept: gathered after the options (getopt moves them there).
    for (int c; (c = getopt_long(argc, argv, words ? "h" : "+h", longopts.data(), nullptr)) != -1;) {
        if (c == 'h') {
            given.push_back({"help", {}, false});
        } else if (c >= 256) {
            // The name comes from the table, not from the word typed, since getopt_long also
            // accepts a shortened name that fits one option only. "--data=" gives an empty value
            // with `hasvalue` true, and a flag gives `hasvalue` false.
            given.push_back({names[static_cast<std::size_t>(c - 256)], optarg ? optarg : "", optarg != nullptr});
        } else if (optopt >= 256) {
            // A known option: a value missing, or given to a flag.
            const std::string& name = names[static_cast<std::size_t>(optopt - 256)];
            // The word getopt has just passed. "--bench=1" holds an '=', so a flag was given a
            // value; a final "--seed" holds none, so its value is missing.
            const std::string_view word = argv[optind - 1];
            return failure{"--" + name +
                           (word.find('=') != std::string_view::npos ? " takes no value" : " needs a value")};
        } else {
            // A shortened name that fits several options ends here too, as getopt gives no code of
            // ours for it.
            return failure{"unknown option '" + shown(argv[optind - 1]) + "'"};
        }
    }
    // By now getopt has moved the words that are no options to the end of `argv`, in their order,
    // from `optind` on.
    if (words)
        for (int i = optind; i < argc; ++i) words->emplace_back(argv[i]);
    else if (optind < argc)
        return failure{"unknown option '" + shown(argv[optind]) + "'"};
    return given;
}

// Splits at '&' and '=' before decoding, so that an escaped one stays in its name or value:
// "a=b%26c" is one option whose value is "b&c". Names are not checked here; `readoptions` does
// that.
result<std::vector<givenoption>> urloptions(std::string_view query)
{
    // Undoes the address's escapes in one name or value; empty when an escape is broken.
    const auto decode = [](std::string_view text) -> std::optional<std::string> {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out += ' ';
            } else if (text[i] != '%') {
                out += text[i];
            } else {
                unsigned byte = 0;
                // Both digits must lie within the text: "%41" at 0 needs index 2 of a size of 3
                // and passes, "%4" does not.
                if (i + 2 >= text.size()) return std::nullopt;
                const auto res = std::from_chars(text.data() + i + 1, text.data() + i + 3, byte, 16);
                // The end is compared as well, because from_chars is content with one digit: on
                // "%4g" it reads 4 and stops early without an error.
                if (res.ec != std::errc{} || res.ptr != text.data() + i + 3) return std::nullopt;
                out += static_cast<char>(byte);
                // Steps over the two digits; the loop's own step passes the '%'.
                i += 2;
            }
        }
        return out;
    };
    std::vector<givenoption> given;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        // The last part has no '&' after it, and leaves the query empty to end the loop.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // A doubled, leading or trailing '&' is no option and no error.
        if (part.empty()) continue;
        const std::size_t eq = part.find('=');
        const auto name = decode(part.substr(0, eq));
        const auto value = decode(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1));
        if (!name || !value) return failure{"the page's address has a broken escape in '" + shown(part) + "'"};
        // "bench" and "bench=" differ: the second counts as having a value, though an empty one,
        // and is refused for a flag.
        given.push_back({*name, *value, eq != std::string_view::npos});
    }
    return given;
}

// Works in two passes: each option by itself as it comes, then the rules between options, which
// need them all and so do not depend on the order given.
result<options> readoptions(const programdef& program, std::span<const givenoption> given)
{
    options opt;
    // The views point at the names in the table, which outlives the call.
    std::vector<std::string_view> seen;
    for (const givenoption& o : given) {
        const optiondef* def = nullptr;
        for (const optiondef& d : optiontable)
            if (d.name == o.name && takes(program, d)) def = &d;
        // Tried only when no option of the page has the name, so an option wins over a setting
        // named alike.
        if (!def && program.bit == pagebit) {
            // The page's address names settings as options: "?pellets=40".
            bool setting = false;
            for (const settingdef& d : settingtable) setting = setting || d.name == o.name;
            // The rate is a second name for the mutation setting and has to be asked for apart
            // from the table.
            setting = setting || o.name == mutationratename;
            if (setting) {
                // Goes round the checks below; `givesetting` has its own against giving a setting
                // twice.
                if (const status taken = givesetting(opt, o.name, o.value); !taken) return taken.passon();
                continue;
            }
        }
        if (!def) return failure{"unknown option '" + shown(o.name) + "'"};
        const std::string dashed = "--" + o.name;
        // --set may come again and again; the same setting twice is caught in `givesetting`.
        if (o.name != "set") {
            for (std::string_view name : seen)
                if (name == def->name) return failure{dashed + " is given twice"};
            seen.push_back(def->name);
        }
        // Matters for the page's address, as in "bench=1": on a command line getopt has refused it
        // already.
        if (def->value.empty() && o.hasvalue) return failure{dashed + " takes no value"};
        if (const status read = readvalue(*def, opt, o.value); !read) return read.passon();
    }
    // Before the rules between options, so that help can be had with an incomplete command line. A
    // bad value or an unknown name has still failed above.
    if (opt.help || opt.version) return opt;
    if (opt.seed && !opt.load.empty()) return failure{"--seed and --load cannot go together: a saved tank has its own"};
    // Has to stay ahead of the --fish rule, which would refuse the analysis its own --fish, as it
    // has no --brain.
    if (program.bit == analyzebit) return opt;  // its commands check theirs, against the tanks
    // The number tells whether --fish was given: its rows start at 1, so 0 is free to mean no
    // fish.
    if (opt.brainfish && opt.brainsvg.empty()) return failure{"--fish goes with --brain"};
    if (opt.phylogenybrains && opt.phylogeny.empty()) return failure{"--phylogeny-brains goes with --phylogeny"};
    // With the rule above on --seed and --load, this also keeps --checkpoint and --load apart.
    if (!opt.checkpoint.empty() && !opt.seed)
        return failure{"--checkpoint goes with --seed: a job starts from its seed, and goes on from its checkpoint"};
    // A loaded tank keeps its settings but those that may change as it runs.
    if (!opt.load.empty())
        for (const std::string& name : opt.settingsgiven)
            if (const status ok = changeable(name); !ok) return failure{"--load with --set: " + ok.error()};
    // Settings that depend on each other, checked now, before anything
    // starts (with a file's, once it is read).
    if (opt.settingsfile.empty())
        if (const status ok = checksettings(opt.settings); !ok) return ok.passon();
    // The last rule, so a mistake in what was given is reported before what is missing.
    if (program.needsatank && !opt.seed && opt.load.empty()) return failure{"--seed or --load is required"};
    return opt;
}

std::optional<double> everyseconds(std::string_view text)
{
    const auto v = parsefloat(text);
    // Written as "not within" rather than "below or above", so that a value that is no number
    // fails as well. The limits are floats like the value, so "0.001" meets the lower one exactly.
    // The first character is looked at only after a number was read, since front() on an empty
    // text is undefined.
    if (!v || !(*v >= 0.001f && *v <= 1e6f) || text.front() == '+') return std::nullopt;
    return static_cast<double>(*v);
}

// Sets one setting in `opt`, or leaves `opt` as it was and says why.
status givesetting(options& opt, const std::string& name, const std::string& value)
{
    // A mutation rate sets the mutation: the two are one setting.
    const std::string named(settingnamed(name));
    // Compared by the setting's own name, so a mutation and a mutation rate count as the same
    // setting given twice, and the message then adds the name that was typed.
    for (const std::string& given : opt.settingsgiven)
        if (given == named)
            return failure{"setting " + shown(named) + " is given twice" +
                           (named != name ? " (as " + shown(name) + " too)" : "")};
    // Makes a changed copy, which replaces the settings only if it is good. How settings fit
    // together is checked by `readoptions` at the end, so two that depend on each other can come
    // in either order.
    auto next = withsetting(opt.settings, name, value);
    if (!next) return next.passon();
    opt.settings = *next;
    // Kept for `readoptions`, which with --load lets through only the settings that may change.
    opt.settingsgiven.push_back(named);
    return done{};
}

std::string usage(const programdef& program)
{
    std::string out = "usage: " + std::string(program.name) + " " + std::string(program.synopsis) + "\n";
    // Pads the left text to `width`, or adds one space when it is as long or longer: "--seed S"
    // has 8 characters and gets 10 spaces at 18, while "--phylogeny-brains" fills all 18 and gets
    // one, its help starting a column late.
    const auto column = [&out](std::string_view left, std::string_view right, std::size_t width) {
        out += "  ";
        out += left;
        out.append(left.size() < width ? width - left.size() : 1, ' ');
        out += right;
        out += "\n";
    };
    for (const optiondef& o : optiontable) {
        if (!takes(program, o)) continue;
        std::string left = "--" + std::string(o.name);
        if (!o.value.empty()) left += " " + std::string(o.value);
        // A program that starts without a tank takes the clock's seed.
        const bool clock = o.name == "seed" && !program.needsatank && program.bit != analyzebit;
        column(left, std::string(o.help) + (clock ? "; without one, the clock's" : ""), 18);
    }
    // The settings are listed only for a program with a --set row.
    if (std::any_of(std::begin(optiontable), std::end(optiontable),
                    [&](const optiondef& o) { return o.name == "set" && takes(program, o); })) {
        // The analysis takes --set but not --settings, so its heading leaves the file out.
        const bool file = std::any_of(std::begin(optiontable), std::end(optiontable),
                                      [&](const optiondef& o) { return o.name == "settings" && takes(program, o); });
        out += file ? "settings (--set NAME=VALUE, or NAME = VALUE lines in --settings FILE):\n"
                    : "settings (--set NAME=VALUE):\n";
        for (const settingdef& d : settingtable) {
            const std::string left = std::string(d.name) + " " + std::string(d.defaulttext);
            column(left, std::string(d.meaning) + " (" + std::string(d.lowest) + " to " + std::string(d.highest) + ")",
                   18);
            // The rate has no row in the settings' table, so its line is added here, right under
            // the mutation it sets.
            if (d.name == "mutation") column(std::string(mutationratename) + " R", mutationratemeaning, 18);
        }
    }
    if (program.listskeys) {
        out += "keys:\n";
        for (const keybinding& k : keytable) column(k.label, k.does, 14);
        // A click is no key and so not in the keys' table; it is added by hand after them.
        column("click", "show the brain of the fish under the pointer; open water hides it", 14);
    }
    return out;
}

}  // namespace neurotank
