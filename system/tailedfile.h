#pragma once
// A file of rows that grows at its end, followed by a tail that is written
// anew each time: the rows of what is not finished yet (the phylogeny's
// fish still in the tank). A row added goes before the tail, which goes
// until it is written again. Writes are checked like the log's: the first
// failure said once, later writes dropped.

#include "base/result.h"
#include "system/writefailure.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace neurotank {

class tailedfile {
public:
    // Opens `path`: emptied first (`anew`), or its first `keep` bytes kept
    // and the rest cut off; `head` written when it is then empty. Or why
    // it cannot be. `program` prefixes the message of a failed write.
    static result<std::unique_ptr<tailedfile>> open(const std::string& path, bool anew,
                                                    std::optional<std::uint64_t> keep, std::string_view head,
                                                    std::string program);
    ~tailedfile();
    tailedfile(const tailedfile&) = delete;
    tailedfile& operator=(const tailedfile&) = delete;

    // A row (without its line feed) after the rows so far; the tail goes.
    void append(std::string_view row);
    // The tail (whole lines), in place of the last one.
    void settail(std::string_view text);
    // The file's size without its tail.
    std::uint64_t rowsize() const { return rows_; }
    bool failed() const { return failure_.failed(); }

private:
    tailedfile(int fd, std::uint64_t rows, std::string path, std::string program);
    bool writeat(std::uint64_t at, std::string_view text);
    void fail(int err) { failure_.fail(err); }

    int fd_;
    std::uint64_t rows_;
    std::uint64_t tail_ = 0;
    writefailure failure_;
};

}  // namespace neurotank
