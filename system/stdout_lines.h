#pragma once
// Standard output, line by line, with every write checked: the log is the
// program's result, and a log that silently stops is a failure reported as
// success.

#include "system/writefailure.h"

#include <string>
#include <string_view>

namespace neurotank {

class stdoutlines {
public:
    // `program` prefixes the one message on standard error. `closed`: the
    // program was started with standard output closed (see
    // securestandardstreams), so no line can reach it. `name`: what the
    // message calls standard output (the log file it was sent to).
    explicit stdoutlines(std::string program, bool closed = false, std::string name = "standard output");

    // One line, flushed at once. The first line that cannot be written is
    // reported ("<program>: cannot write <name>: <reason>"); from then on
    // lines are dropped.
    void writeline(std::string_view line);
    bool failed() const { return failure_.failed(); }

private:
    void fail(int err);

    bool closed_;
    writefailure failure_;
};

// Writes standard output and standard error to the file descriptors 0 to 2
// that the program was started with. Any of them that was closed is opened
// on /dev/null first, so that nothing the program opens later (a window
// system's connection, a file) can take its place and receive its lines.
// Tells whether standard output was closed.
bool securestandardstreams();

}  // namespace neurotank
