#pragma once
// Text as the programs take it in: split into lines, and quoted in a
// message just as it was given.

#include <string>
#include <string_view>
#include <vector>

namespace neurotank {

// The lines of `text`, without their line feeds; a last line without one
// counts, an empty text has none ("a\n\nb\n" is "a", "", "b").
std::vector<std::string_view> splitlines(std::string_view text);

// Text a user gave (a file's line, an argument) as a message quotes it:
// control bytes (a NUL, a line break, ESC) as \xNN, so that nothing is cut
// short, split or hidden; everything else as it is.
std::string shown(std::string_view text);

}  // namespace neurotank
