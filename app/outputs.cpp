/*
 * Opens the log, the data file and the phylogeny file in turn, giving up at the first that fails,
 * and later hands the phylogeny its closing rows.
 */
#include "app/outputs.h"

#include "tank/lineage.h"

#include <cstdio>

namespace neurotank {

result<std::unique_ptr<outputs>> openoutputs(const options& opt, world& w, const programdef& program, datastart start,
                                             bool stdoutclosed)
{
    if (!opt.log.empty() && !std::freopen(opt.log.c_str(), "a", stdout)) return failure{"cannot write " + opt.log};
    // With --log, stdout is by now the reopened file, so a closed standard output no longer
    // counts.
    auto out = std::make_unique<outputs>(stdoutlines(std::string(program.name), stdoutclosed && opt.log.empty(),
                                                     opt.log.empty() ? "standard output" : opt.log));
    if (!opt.data.empty()) {
        auto data = opendatafile(opt.data, w, program, start);
        if (!data) return data.passon();
        out->data = std::move(*data);
    }
    // Must come before openphylogeny, which builds the header from this flag.
    w.phylogenybrains = opt.phylogenybrains;
    if (!opt.phylogeny.empty()) {
        auto phylogeny = openphylogeny(opt.phylogeny, w, program, start);
        if (!phylogeny) return phylogeny.passon();
        out->phylogeny = std::move(*phylogeny);
    }
    // Comes after the opening, since wantsphylogeny tests the pointer set there.
    w.events.keepphylogeny(out->wantsphylogeny());
    return out;
}

void closephylogeny(const world& w, outputs& out)
{
    if (out.phylogeny) out.phylogeny->settail(openphylogenyrows(w));
}

}  // namespace neurotank
