#pragma once
// The command line of both programs, read with getopt_long: long options
// only ("--seed 5" or "--seed=5"), each either a flag or taking a value.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace neurotank {

struct optionspec {
    const char* name;  // without the dashes
    bool takesvalue;
};

struct givenoption {
    std::string name;
    std::string value;
};

// The options in the order given, or nothing with `error` saying what is
// wrong (an unknown option, a missing value, a word that is no option).
// "-h" stands for "--help".
std::optional<std::vector<givenoption>> readcommandline(int argc, char** argv, std::span<const optionspec> known,
                                                        std::string& error);

// What both programs take: where the tank comes from (a seed or a saved
// tank) and where it is saved.
struct tankoptions {
    std::optional<std::uint32_t> seed;
    std::string load, save;
};
inline constexpr optionspec tankoptionspecs[] = {{"seed", true}, {"load", true}, {"save", true}};
// If `o` is one of them, takes it into `into` and gives true; `error` then
// says what is wrong with its value, if anything.
bool taketankoption(const givenoption& o, tankoptions& into, std::string& error);
// Once all are read: a seed and a saved tank do not go together.
bool checktankoptions(const tankoptions& t, std::string& error);

// Whole numbers in plain decimal, nothing before or after.
std::optional<std::uint32_t> parseseed(std::string_view text);
std::optional<std::int64_t> parsecount(std::string_view text);  // 0 or more

// Writes standard output and standard error to the file descriptors 0 to 2
// that the program was started with. Any of them that was closed is opened
// on /dev/null first, so that nothing the program opens later (a window
// system's connection, a file) can take its place and receive its lines.
// Tells whether standard output was closed.
bool securestandardstreams();

}  // namespace neurotank
