/*
 * Rations progress lines by the steady clock. due() measures from last_, which starts at
 * construction and moves only when show() really writes, so a refused line doesn't postpone the
 * next one.
 */
#include "system/statusline.h"

#include <unistd.h>

#include <utility>

namespace neurotank {

statusline::statusline(std::string program, std::FILE* to, std::chrono::seconds every)
    : program_(std::move(program)),
      to_(to),
      terminal_(isatty(fileno(to)) == 1),
      every_(every),
      began_(std::chrono::steady_clock::now()),
      last_(began_)
{
}

bool statusline::due(bool end) const
{
    if (end) return true;
    const auto since = std::chrono::steady_clock::now() - last_;
    return since >= (terminal_ ? std::chrono::seconds(1) : every_);
}

void statusline::show(const std::string& line, bool end, bool fresh)
{
    // Off a terminal, a line that is not `fresh` is dropped even at the end.
    if (!due(end) || (!terminal_ && !fresh)) return;
    last_ = std::chrono::steady_clock::now();
    // Returns to the first column and erases, so a shorter line leaves nothing of a longer one.
    if (terminal_)
        std::fprintf(to_, "\r\033[K%s: %s%s", program_.c_str(), line.c_str(), end ? "\n" : "");
    else
        std::fprintf(to_, "%s: %s\n", program_.c_str(), line.c_str());
    std::fflush(to_);
}

double statusline::seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
}

std::string durationtext(double seconds)
{
    // Rounded before it is split: 59.7 becomes 60 and reads "1 m 00 s", not "60 s".
    const long s = static_cast<long>(seconds + 0.5);
    char buf[64];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld h %02ld m", s / 3600, s / 60 % 60);
    else if (s >= 60)
        std::snprintf(buf, sizeof buf, "%ld m %02ld s", s / 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld s", s);
    return buf;
}

}  // namespace neurotank
