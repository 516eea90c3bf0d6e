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

bool takes(const programdef& program, const optiondef& o)
{
    return (o.programs & program.bit) != 0;
}

// A whole number from 0 up, nothing before or after.
std::optional<std::int64_t> parsecount(std::string_view text)
{
    const auto v = parsewhole<std::int64_t>(text);
    if (!v || *v < 0) return std::nullopt;
    return v;
}

}  // namespace

result<std::vector<givenoption>> readcommandline(const programdef& program, int argc, char** argv,
                                                 std::vector<std::string>* words)
{
    std::vector<const optiondef*> known;
    for (const optiondef& o : optiontable)
        if (takes(program, o)) known.push_back(&o);
    std::vector<std::string> names;  // getopt keeps pointers to them
    for (const optiondef* o : known) names.emplace_back(o->name);
    std::vector<option> longopts;
    for (std::size_t i = 0; i < known.size(); ++i)
        longopts.push_back({names[i].c_str(), known[i]->value.empty() ? no_argument : required_argument, nullptr,
                            static_cast<int>(256 + i)});
    longopts.push_back({nullptr, 0, nullptr, 0});

    std::vector<givenoption> given;
    opterr = 0;  // our own messages
    optind = 0;  // a fresh scan, also when called again
    // "+": stop at the first word that is no option, so it can be named;
    // words kept: gathered after the options (getopt moves them there).
    for (int c; (c = getopt_long(argc, argv, words ? "h" : "+h", longopts.data(), nullptr)) != -1;) {
        if (c == 'h') {
            given.push_back({"help", {}, false});
        } else if (c >= 256) {
            given.push_back({names[static_cast<std::size_t>(c - 256)], optarg ? optarg : "", optarg != nullptr});
        } else if (optopt >= 256) {
            // A known option: a value missing, or given to a flag.
            const std::string& name = names[static_cast<std::size_t>(optopt - 256)];
            const std::string_view word = argv[optind - 1];
            return failure{"--" + name +
                           (word.find('=') != std::string_view::npos ? " takes no value" : " needs a value")};
        } else {
            return failure{"unknown option '" + shown(argv[optind - 1]) + "'"};
        }
    }
    if (words)
        for (int i = optind; i < argc; ++i) words->emplace_back(argv[i]);
    else if (optind < argc)
        return failure{"unknown option '" + shown(argv[optind]) + "'"};
    return given;
}

result<std::vector<givenoption>> urloptions(std::string_view query)
{
    const auto decode = [](std::string_view text) -> std::optional<std::string> {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out += ' ';
            } else if (text[i] != '%') {
                out += text[i];
            } else {
                unsigned byte = 0;
                if (i + 2 >= text.size()) return std::nullopt;
                const auto res = std::from_chars(text.data() + i + 1, text.data() + i + 3, byte, 16);
                if (res.ec != std::errc{} || res.ptr != text.data() + i + 3) return std::nullopt;
                out += static_cast<char>(byte);
                i += 2;
            }
        }
        return out;
    };
    std::vector<givenoption> given;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (part.empty()) continue;
        const std::size_t eq = part.find('=');
        const auto name = decode(part.substr(0, eq));
        const auto value = decode(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1));
        if (!name || !value) return failure{"the page's address has a broken escape in '" + shown(part) + "'"};
        given.push_back({*name, *value, eq != std::string_view::npos});
    }
    return given;
}

result<options> readoptions(const programdef& program, std::span<const givenoption> given)
{
    options opt;
    std::vector<std::string_view> seen;
    for (const givenoption& o : given) {
        const optiondef* def = nullptr;
        for (const optiondef& d : optiontable)
            if (d.name == o.name && takes(program, d)) def = &d;
        if (!def && program.bit == pagebit) {
            // The page's address names settings as options: "?pellets=40".
            bool setting = false;
            for (const settingdef& d : settingtable) setting = setting || d.name == o.name;
            if (setting) {
                if (const status taken = givesetting(opt, o.name, o.value); !taken) return taken.passon();
                continue;
            }
        }
        if (!def) return failure{"unknown option '" + shown(o.name) + "'"};
        const std::string dashed = "--" + o.name;
        if (o.name != "set") {
            for (std::string_view name : seen)
                if (name == def->name) return failure{dashed + " is given twice"};
            seen.push_back(def->name);
        }
        if (def->value.empty() && o.hasvalue) return failure{dashed + " takes no value"};
        if (o.name == "seed") {
            opt.seed = parsewhole<std::uint32_t>(o.value);
            if (!opt.seed)
                return failure{"--seed takes a whole number from 0 to 4294967295, not '" + shown(o.value) + "'"};
        } else if (o.name == "load" || o.name == "save" || o.name == "data" || o.name == "log" ||
                   o.name == "checkpoint" || o.name == "phylogeny" || o.name == "video") {
            if (o.value.empty()) return failure{dashed + " needs a file name"};
            (o.name == "load"        ? opt.load
             : o.name == "save"      ? opt.save
             : o.name == "data"      ? opt.data
             : o.name == "log"       ? opt.log
             : o.name == "phylogeny" ? opt.phylogeny
             : o.name == "video"     ? opt.video
                                     : opt.checkpoint) = o.value;
        } else if (o.name == "video-every" || o.name == "video-from") {
            const auto v = parsewhole<std::int64_t>(o.value);
            const std::int64_t low = o.name == "video-every" ? 1 : 0;
            const std::int64_t high =
                o.name == "video-every" ? 1000000 : std::int64_t{std::numeric_limits<std::int32_t>::max()} - 1;
            if (!v || *v < low || *v > high)
                return failure{dashed + " takes a whole number from " + std::to_string(low) + " to " +
                               std::to_string(high) + ", not '" + shown(o.value) + "'"};
            if (o.name == "video-every")
                opt.videoevery = *v;
            else
                opt.videofrom = static_cast<std::int32_t>(*v);
        } else if (o.name == "video-size") {
            const std::size_t x = o.value.find('x');
            const auto w = parsewhole<int>(std::string_view(o.value).substr(0, x));
            const auto h =
                x == std::string::npos ? std::nullopt : parsewhole<int>(std::string_view(o.value).substr(x + 1));
            if (!w || !h || *w < 16 || *h < 16 || *w > 7680 || *h > 4320 || *w % 2 || *h % 2)
                return failure{"--video-size takes WxH, even numbers from 16x16 to 7680x4320, not '" + shown(o.value) +
                               "'"};
            opt.videosize = std::pair{*w, *h};
        } else if (o.name == "every") {
            const auto v = everyseconds(o.value);
            if (!v) return failure{"--every takes seconds from 0.001 to 1000000, not '" + shown(o.value) + "'"};
            opt.every = *v;
        } else if (o.name == "set") {
            const std::size_t eq = o.value.find('=');
            if (eq == std::string::npos) return failure{"--set takes NAME=VALUE, not '" + shown(o.value) + "'"};
            if (const status taken = givesetting(opt, o.value.substr(0, eq), o.value.substr(eq + 1)); !taken)
                return taken.passon();
        } else if (o.name == "settings") {
            if (o.value.empty()) return failure{dashed + " needs a file name"};
            opt.settingsfile = o.value;
        } else if (o.name == "generations" || o.name == "steps") {
            const auto v = parsecount(o.value);
            if (!v) return failure{dashed + " takes a whole number of 0 or more, not '" + shown(o.value) + "'"};
            (o.name == "steps" ? opt.steps : opt.generations) = *v;
        } else {
            (o.name == "bench"         ? opt.bench
             : o.name == "help"        ? opt.help
             : o.name == "progress"    ? opt.progress
             : o.name == "video-chart" ? opt.videochart
                                       : opt.version) = true;
        }
    }
    if (opt.help || opt.version) return opt;
    if (opt.seed && !opt.load.empty()) return failure{"--seed and --load cannot go together: a saved tank has its own"};
    if (!opt.checkpoint.empty() && !opt.seed)
        return failure{"--checkpoint goes with --seed: a job starts from its seed, and goes on from its checkpoint"};
    if (!opt.load.empty() && (!opt.settingsgiven.empty() || !opt.settingsfile.empty()))
        return failure{"--set and --settings cannot go with --load: the settings come from the tank"};
    // Settings that depend on each other, checked now, before anything
    // starts (with a file's, once it is read).
    if (opt.settingsfile.empty())
        if (const status ok = checksettings(opt.settings); !ok) return ok.passon();
    if (program.needsatank && !opt.seed && opt.load.empty()) return failure{"--seed or --load is required"};
    return opt;
}

std::optional<double> everyseconds(std::string_view text)
{
    const auto v = parsefloat(text);
    if (!v || !(*v >= 0.001f && *v <= 1e6f) || text.front() == '+') return std::nullopt;
    return static_cast<double>(*v);
}

status givesetting(options& opt, const std::string& name, const std::string& value)
{
    for (const std::string& given : opt.settingsgiven)
        if (given == name) return failure{"setting " + shown(name) + " is given twice"};
    auto next = withsetting(opt.settings, name, value);
    if (!next) return next.passon();
    opt.settings = *next;
    opt.settingsgiven.push_back(name);
    return done{};
}

std::string usage(const programdef& program)
{
    std::string out = "usage: " + std::string(program.name) + " " + std::string(program.synopsis) + "\n";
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
        const bool clock = o.name == "seed" && !program.needsatank;
        column(left, std::string(o.help) + (clock ? "; without one, the clock's" : ""), 18);
    }
    if (std::any_of(std::begin(optiontable), std::end(optiontable),
                    [&](const optiondef& o) { return o.name == "set" && takes(program, o); })) {
        out += "settings (--set NAME=VALUE, or NAME = VALUE lines in --settings FILE):\n";
        for (const settingdef& d : settingtable) {
            const std::string left = std::string(d.name) + " " + std::string(d.defaulttext);
            column(left, std::string(d.meaning) + " (" + std::string(d.lowest) + " to " + std::string(d.highest) + ")",
                   18);
        }
    }
    if (program.listskeys) {
        out += "keys:\n";
        for (const keybinding& k : keytable) column(k.label, k.does, 14);
        column("click", "show the brain of the fish under the pointer; open water hides it", 14);
    }
    return out;
}

}  // namespace neurotank
