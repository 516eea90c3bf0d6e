/*
 * Keeps a pruned tree of descent and writes fish and their ancestry as columns of text. born()
 * hangs a node under its parent and removed() cuts back, so that a dead node stays only while two
 * or more lines part at it. mrcaorigin() relies on that, and lineagecolumns() puts its answer
 * beside the founder count.
 */
#include "tank/lineage.h"

#include "base/numbers.h"
#include "tank/braintemplate.h"
#include "tank/world.h"

#include <algorithm>
#include <unordered_set>

namespace neurotank {

void lineagetree::born(std::int64_t id, std::int64_t parent, std::int32_t origin)
{
    // A parent that is not kept makes this a first fish; the last line would otherwise add an
    // empty node for it.
    if (parent != 0 && !nodes_.count(parent)) parent = 0;
    nodes_[id] = node{parent, origin, true, {}};
    if (parent != 0) nodes_[parent].kids.push_back(id);
}

void lineagetree::removed(std::int64_t id)
{
    auto at = nodes_.find(id);
    if (at == nodes_.end()) return;
    at->second.living = false;
    // Climbs while the node is dead and has no kids. Say dead 2 has kids 4 and 5: removing 5
    // erases it, then finds 2 with one kid left, so 4 takes the place of 2.
    while (at != nodes_.end() && !at->second.living) {
        node& n = at->second;
        const std::int64_t parent = n.parent;
        if (n.kids.size() == 1) {
            // Passed by: its one line below hangs from its parent now.
            const std::int64_t kid = n.kids.front();
            nodes_[kid].parent = parent;
            if (parent != 0) std::replace(nodes_[parent].kids.begin(), nodes_[parent].kids.end(), at->first, kid);
            nodes_.erase(at);
            return;
        }
        if (!n.kids.empty()) return;
        // Copied out, as the erase ends the iterator and the parent's list still names this id.
        const std::int64_t gone = at->first;
        nodes_.erase(at);
        if (parent == 0) return;
        at = nodes_.find(parent);
        auto& kids = at->second.kids;
        kids.erase(std::find(kids.begin(), kids.end(), gone));
    }
}

std::optional<std::int32_t> lineagetree::mrcaorigin() const
{
    const node* root = nullptr;
    for (const auto& [id, n] : nodes_) {
        // Two roots share no ancestor. A sole root is the answer itself, since a dead one with a
        // single line below was passed by.
        if (n.parent != 0) continue;
        if (root) return std::nullopt;
        root = &n;
    }
    if (!root) return std::nullopt;
    return root->origin;
}

void lineagetree::restore(std::map<std::int64_t, node> nodes)
{
    nodes_ = std::move(nodes);
    for (auto& [id, n] : nodes_) n.kids.clear();
    // Every parent other than 0 must be a key already, or the lookup would add a node during the
    // walk. Kids come out in order of id.
    for (const auto& [id, n] : nodes_)
        if (n.parent != 0) nodes_[n.parent].kids.push_back(id);
}

std::string phylogenyheader(bool brains)
{
    return "id,ancestor_list,origin_time,destruction_time,founder,depth,mutations,eaten,turnovers_survived,"
           "last_death_step" +
           (brains ? "," + brainparameternames() : std::string());
}

std::string phylogenyrow(const Fish& f, std::optional<std::int32_t> destruction, bool brains)
{
    std::string row = std::to_string(f.id) + ",";
    row += f.parent ? "[" + std::to_string(f.parent) + "]" : "[]";
    // Fish 7 of parent 3, born in generation 2 and still in the tank, starts "7,[3],2,," with the
    // destruction time left empty.
    row += "," + std::to_string(f.gen) + ",";
    if (destruction) row += std::to_string(*destruction);
    row += "," + std::to_string(f.founder) + "," + std::to_string(f.depth) + "," + std::to_string(f.mutations) + "," +
           std::to_string(f.lifeeaten) + "," + std::to_string(f.turnovers) + "," + std::to_string(f.life);
    if (brains) row += "," + brainparameters(f.brain);
    return row;
}

std::string openphylogenyrows(const world& w)
{
    std::string out;
    for (const auto& f : w.allfish) out += phylogenyrow(*f, std::nullopt, w.phylogenybrains) + "\n";
    return out;
}

std::size_t foundercount(const world& w)
{
    std::unordered_set<std::int64_t> founders;
    for (const auto& f : w.allfish) founders.insert(f->founder);
    return founders.size();
}

std::string lineagecolumns(const world& w)
{
    double depth = 0;
    for (const auto& f : w.allfish) depth += static_cast<double>(f->depth);
    std::string out = std::to_string(foundercount(w)) + ",";
    if (const auto origin = w.lineage.mrcaorigin()) out += std::to_string(*origin);
    out += ",";
    // No mean is taken of no fish: an empty tank with an empty tree gives "0,,".
    if (!w.allfish.empty()) appendfloat(out, static_cast<float>(depth / static_cast<double>(w.allfish.size())));
    return out;
}

}  // namespace neurotank
