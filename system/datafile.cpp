/*
 * Opens a run's data file and appends rows to it, flushing each so that a failed write shows at
 * its own row. The head goes through the same row writer as later rows, so opening already fails
 * if it cannot be written. The first error is kept in the failure member, which each later write
 * looks at first.
 */
#include "system/datafile.h"

#include "system/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace neurotank {

result<std::unique_ptr<datafile>> datafile::open(const std::string& path, std::string_view head, std::string program,
                                                 bool anew)
{
    if (const status ok = checkreplaceable(path); !ok) return ok.passon();
    std::FILE* f = std::fopen(path.c_str(), anew ? "w" : "a");
    if (!f) return failure{std::string(std::strerror(errno))};
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0) {
        const int err = errno;
        std::fclose(f);
        return failure{std::string(std::strerror(err))};
    }
    auto d = std::unique_ptr<datafile>(new datafile(f, path, std::move(program)));
    // The row writer adds a newline itself, so one that ends the head is left off: "a,b\n" goes in
    // as "a,b".
    if (st.st_size == 0) d->writerow(head.substr(0, head.empty() ? 0 : head.size() - (head.back() == '\n')));
    if (d->failed()) return failure{std::string("cannot write the head")};
    return d;
}

datafile::datafile(std::FILE* f, std::string path, std::string program)
    : file_(f), failure_(std::move(program), std::move(path))
{
}

datafile::~datafile()
{
    std::fclose(file_);
}

void datafile::writerow(std::string_view row)
{
    if (failure_.failed()) return;
    // With 2 columns kept, "a,b,c" is cut at its second comma to "a,b"; a shorter row stays whole.
    if (columns_)
        for (std::size_t i = 0, n = 0; i < row.size(); ++i)
            if (row[i] == ',' && ++n == columns_) row = row.substr(0, i);
    // Cleared first, so that a failure that sets no errno is reported as EIO and not as some older
    // error.
    errno = 0;
    const bool ok = std::fwrite(row.data(), 1, row.size(), file_) == row.size() && std::fputc('\n', file_) != EOF &&
                    std::fflush(file_) == 0;
    if (!ok) failure_.fail(errno ? errno : EIO);
}

result<std::uint64_t> datafile::size() const
{
    return flushedsize(file_);
}

}  // namespace neurotank
