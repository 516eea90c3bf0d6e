#pragma once
// A job's checkpoint: its tank now and then, with how long its log and
// data file were when it was taken, so that a job stopped any way goes on
// from there and ends with the files of a job never stopped.

#include "app/options.h"
#include "base/result.h"
#include "tank/world.h"

#include <cstdint>
#include <memory>
#include <string>

namespace neurotank {

struct checkpointed {
    std::unique_ptr<world> w;
    std::uint64_t logbytes = 0, databytes = 0, phylogenybytes = 0;
    bool phylogenykept = true;  // false: a checkpoint from before the phylogeny
};

// The checkpoint at `path`, which must be of the job `opt` describes (its
// seed and settings); or why not, its line named.
result<checkpointed> readcheckpoint(const std::string& path, const options& opt);

// Saves `w` to `path` as a checkpoint, whole or not at all.
status writecheckpoint(const std::string& path, const world& w, std::uint64_t logbytes, std::uint64_t databytes,
                       std::uint64_t phylogenybytes);

// The job's log, data file and phylogeny (those it has) cut back to the
// checkpoint (the phylogeny to its rows of fish gone from the tank).
status cutback(const options& opt, const checkpointed& c);

}  // namespace neurotank
