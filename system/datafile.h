#pragma once
// The data file of a run: a CSV file that a run appends a row to for each
// finished generation, checked like the log (the first failure reported,
// later rows dropped). A continued run appends to the rows of the run it
// continues; a new or empty file gets the head first.

#include "base/result.h"
#include "system/writefailure.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace neurotank {

class datafile {
public:
    // Opens `path` to append, writing `head` (its comment lines and the
    // header row) if it is empty; or, `anew`, emptied first, as a run that
    // starts from its seed keeps only its own rows. Or why it cannot.
    // `program` prefixes the one message on a failed write.
    static result<std::unique_ptr<datafile>> open(const std::string& path, std::string_view head, std::string program,
                                                  bool anew);
    ~datafile();
    datafile(const datafile&) = delete;
    datafile& operator=(const datafile&) = delete;

    void writerow(std::string_view row);
    // Rows cut to their first `n` columns from now on: a file of an older
    // form keeps its columns.
    void keepcolumns(std::size_t n) { columns_ = n; }
    bool failed() const { return failure_.failed(); }
    // The file's size with every row written so far.
    result<std::uint64_t> size() const;

private:
    datafile(std::FILE* f, std::string path, std::string program);
    std::FILE* file_;
    writefailure failure_;
    std::size_t columns_ = 0;  // 0: all
};

}  // namespace neurotank
