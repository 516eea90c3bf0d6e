/*
 * Turns the program's arguments into name and value pairs, and those into settings for a tank.
 * readcommandline checks the words against a table of known options, taketankoption takes one pair
 * at a time, and checktankoptions judges the combination once all are in. Failures are reported as
 * text in `error`, which is not cleared here. securestandardstreams stands apart and belongs
 * before other files are opened.
 */
#include "platform/commandline.h"

#include "platform/numbers.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

namespace neurotank {

std::optional<std::vector<givenoption>> readcommandline(int argc, char** argv, std::span<const optionspec> known,
                                                        std::string& error)
{
    std::vector<option> longopts;
    // Codes start at 256, past any character, so the option at index 2 returns 258 and cannot be
    // mistaken for 'h' or the '?' of a failure.
    for (std::size_t i = 0; i < known.size(); ++i)
        longopts.push_back({known[i].name, known[i].takesvalue ? required_argument : no_argument, nullptr,
                            static_cast<int>(256 + i)});
    longopts.push_back({nullptr, 0, nullptr, 0});

    std::vector<givenoption> given;
    opterr = 0;  // our own messages
    optind = 0;  // a fresh scan, also when called again
    // "+": stop at the first word that is no option, so it can be named.
    for (int c; (c = getopt_long(argc, argv, "+h", longopts.data(), nullptr)) != -1;) {
        if (c == 'h') {
            given.push_back({"help", {}});
        } else if (c >= 256) {
            given.push_back({known[static_cast<std::size_t>(c - 256)].name, optarg ? optarg : ""});
        } else if (optopt >= 256) {
            // A known option: a value missing, or given to a flag.
            const std::string name = known[static_cast<std::size_t>(optopt - 256)].name;
            // getopt_long has already moved past the faulty word. An '=' in it means a value given
            // to a flag; without one, a value is missing.
            const std::string_view word = argv[optind - 1];
            error = "--" + name + (word.find('=') != std::string_view::npos ? " takes no value" : " needs a value");
            return std::nullopt;
        } else {
            error = "unknown option '" + std::string(argv[optind - 1]) + "'";
            return std::nullopt;
        }
    }
    if (optind < argc) {
        error = "unknown option '" + std::string(argv[optind]) + "'";
        return std::nullopt;
    }
    return given;
}

std::optional<std::uint32_t> parseseed(std::string_view text)
{
    return parsewhole<std::uint32_t>(text);
}

std::optional<std::int64_t> parsecount(std::string_view text)
{
    const auto v = parsewhole<std::int64_t>(text);
    if (!v || *v < 0) return std::nullopt;
    return v;
}

// True means the option was one of these, not that its value was good: a bad value shows only in
// `error`. A repeated option overwrites the earlier one.
bool taketankoption(const givenoption& o, tankoptions& into, std::string& error)
{
    if (o.name == "seed") {
        into.seed = parseseed(o.value);
        if (!into.seed) error = "--seed takes a whole number from 0 to 4294967295, not '" + o.value + "'";
    } else if (o.name == "load" || o.name == "save") {
        if (o.value.empty()) error = "--" + o.name + " needs a file name";
        (o.name == "load" ? into.load : into.save) = o.value;
    } else {
        return false;
    }
    return true;
}

bool checktankoptions(const tankoptions& t, std::string& error)
{
    if (t.seed && !t.load.empty()) {
        error = "--seed and --load cannot go together: a saved tank has its own";
        return false;
    }
    return true;
}

bool securestandardstreams()
{
    bool stdoutclosed = false;
    // Goes upwards so that no lower descriptor is still free when `fd` is filled. If 1 stayed
    // closed, a file opened later could get that number and receive the printed output.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        if (fd == 1) stdoutclosed = true;
        // open() takes the lowest free descriptor: this very one.
        const int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) close(got);
    }
    return stdoutclosed;
}

}  // namespace neurotank
