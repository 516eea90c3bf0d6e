#pragma once
// Who descends from whom. Every fish has an id (given in order of birth),
// its parent's and its founder's; the tree kept here holds only the fish in
// the tank and those of their ancestors where two lines part, so it stays
// about as large as the tank however long the run: enough to say how long
// ago the fish in the tank last shared an ancestor.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace neurotank {

struct Fish;
struct world;

class lineagetree {
public:
    struct node {
        std::int64_t parent = 0;  // the nearest kept ancestor; 0: none
        std::int32_t origin = 0;  // the generation it was born in
        bool living = false;      // still in the tank
        std::vector<std::int64_t> kids;
    };

    // A fish enters the tank: a child of `parent` (kept, as a fish in the
    // tank), or a first fish (0).
    void born(std::int64_t id, std::int64_t parent, std::int32_t origin);
    // A fish leaves the tank: its branch is cut back to where it parts from
    // another's, and an ancestor with one line left below it is passed by.
    void removed(std::int64_t id);
    // The generation of the most recent common ancestor of every fish in
    // the tank; none when they have none (or there are no fish).
    std::optional<std::int32_t> mrcaorigin() const;

    const std::map<std::int64_t, node>& nodes() const { return nodes_; }
    // A tree as a tank file keeps it: each node with its kept parent, which
    // comes earlier (a smaller id); the kids follow from the parents.
    void restore(std::map<std::int64_t, node> nodes);

private:
    std::map<std::int64_t, node> nodes_;
};

// The phylogeny file's header and a fish's row (docs/phylogeny.md): id,
// ancestor_list, origin_time, destruction_time (the generation at whose end
// it left the tank; none while it is in it) and what it did.
// With `brains`, each row ends with its brain's parameters
// (brainparameternames()), so that a line of descent carries its genomes.
std::string phylogenyheader(bool brains = false);
std::string phylogenyrow(const Fish& f, std::optional<std::int32_t> destruction, bool brains = false);
// The rows of every fish in the tank, in registry order, each a line.
std::string openphylogenyrows(const world& w);

// Of the first fish, how many have a descendant in the tank (one in it
// counting as its own).
std::size_t foundercount(const world& w);
// The lineage columns of a generation's data row, once its turnover is
// done: founders, mrca_generation and depth.
std::string lineagecolumns(const world& w);

}  // namespace neurotank
