#pragma once
// How an output that the program writes as it goes (the log, the data
// file, the phylogeny) fails: its first failed write said once on standard
// error ("<program>: cannot write <name>: <reason>"), and every later write
// dropped, never retried.

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace neurotank {

class writefailure {
public:
    writefailure(std::string program, std::string name) : program_(std::move(program)), name_(std::move(name)) {}
    void fail(int err)
    {
        if (failed_) return;
        failed_ = true;
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program_.c_str(), name_.c_str(), std::strerror(err));
    }
    bool failed() const { return failed_; }

private:
    std::string program_, name_;
    bool failed_ = false;
};

}  // namespace neurotank
