#pragma once
// A program's outputs, where the simulation's events are drained: the log's
// lines to standard output (or --log), every write checked; the data rows
// to --data; the phylogeny's rows of the fish that leave the tank to
// --phylogeny. The window and the runner keep theirs in one of these.

#include "app/options.h"
#include "app/startup.h"
#include "base/console.h"
#include "system/datafile.h"
#include "system/stdout_lines.h"
#include "system/tailedfile.h"

#include <memory>
#include <string_view>
#include <utility>

namespace neurotank {

class outputs final : public console {
public:
    explicit outputs(stdoutlines lines) : lines_(std::move(lines)) {}

    void writeline(std::string_view line) override { lines_.writeline(line); }
    void writedata(std::string_view row) override
    {
        if (data) data->writerow(row);
    }
    bool wantsphylogeny() const override { return phylogeny != nullptr; }
    void writephylogeny(std::string_view row) override
    {
        if (phylogeny) phylogeny->append(row);
    }
    bool failed() const override
    {
        return lines_.failed() || (data && data->failed()) || (phylogeny && phylogeny->failed());
    }

    std::unique_ptr<datafile> data;
    std::unique_ptr<tailedfile> phylogeny;

private:
    stdoutlines lines_;
};

// A program's outputs as its options ask: the log on standard output (or
// --log, appended to), the data file and the phylogeny file, each started
// anew or continued as `start` says; `w`'s events keep the phylogeny's rows
// only when a file takes them. `stdoutclosed`: see securestandardstreams.
result<std::unique_ptr<outputs>> openoutputs(const options& opt, world& w, const programdef& program, datastart start,
                                             bool stdoutclosed);

// The phylogeny file ends with the rows of the fish in the tank, written
// anew at every save and at the end, so that a run continued from a save
// goes on from there.
void closephylogeny(const world& w, outputs& out);

}  // namespace neurotank
