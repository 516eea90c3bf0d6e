/*
 * Reads a phylogeny file's rows and makes two things of them: a plot of how the founders' lines
 * shared the tank over time, and one fish's ancestry as CSV. The checks in readphylogeny carry the
 * rest: ids are unique and a parent's id is below its child's, so descentcsv's walk up the parents
 * ends. foundershares turns the rows into sampled steps with counts in founder order, and
 * mullersvg depends on that order for its searches and running sums.
 */
#include "study/lineages.h"

#include "base/numbers.h"
#include "base/text.h"
#include "tank/fish.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace neurotank {

namespace {

// Compared with the start of the header alone, so further columns may follow; rows are read no
// further than founder.
constexpr std::string_view headstart = "id,ancestor_list,origin_time,destruction_time,founder";

// The next comma-separated field of `line` from `at`.
std::string_view field(std::string_view line, std::size_t& at)
{
    // A position one past the end means the last field was taken, while one at the end means an
    // empty field after a final comma. Missing fields thus come back empty.
    if (at > line.size()) return {};
    const std::size_t comma = line.find(',', at);
    const std::string_view f = line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    at = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
    return f;
}

}  // namespace

result<std::vector<phylogenyfish>> readphylogeny(std::string_view text)
{
    std::vector<phylogenyfish> rows;
    std::unordered_map<std::int64_t, std::size_t> seen;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = "line " + std::to_string(number) + ": ";
        if (number == 1) {
            if (line.substr(0, headstart.size()) != headstart)
                return failure{where + "not a phylogeny file: its header does not begin '" + std::string(headstart) +
                               "'"};
            continue;
        }
        if (line.empty()) continue;
        std::size_t at = 0;
        phylogenyfish f;
        // Each call to field moves `at` on, so these reads must stay in the header's column order.
        const auto id = parsewhole<std::int64_t>(field(line, at));
        const std::string_view ancestors = field(line, at);
        const auto origin = parsewhole<std::int32_t>(field(line, at));
        const std::string_view destruction = field(line, at);
        const auto founder = parsewhole<std::int64_t>(field(line, at));
        // Ids start at 1 because a parent of 0 stands for none, which is where descentcsv stops.
        if (!id || *id < 1) return failure{where + "the id is not a whole number of 1 or more"};
        if (!origin || *origin < 0) return failure{where + "origin_time is not a generation"};
        if (!founder || *founder < 1 || *founder > *id) return failure{where + "founder is not an id up to the row's"};
        // Fields end at any comma, so a list of two ids such as [3,4] arrives as "[3" and is
        // refused here.
        if (ancestors.size() < 2 || ancestors.front() != '[' || ancestors.back() != ']')
            return failure{where + "ancestor_list is not [] or [ID]"};
        if (ancestors.size() > 2) {
            const auto parent = parsewhole<std::int64_t>(ancestors.substr(1, ancestors.size() - 2));
            if (!parent || *parent < 1 || *parent >= *id)
                return failure{where + "ancestor_list is not one id below the row's"};
            f.parent = *parent;
        }
        if (!destruction.empty()) {
            const auto d = parsewhole<std::int32_t>(destruction);
            if (!d || *d < *origin) return failure{where + "destruction_time is not a generation from origin_time on"};
            f.destruction = *d;
        }
        f.id = *id, f.origin = *origin, f.founder = *founder;
        if (!seen.emplace(f.id, rows.size()).second)
            return failure{where + "fish " + std::to_string(f.id) + " has a row already"};
        rows.push_back(f);
    }
    if (number == 0) return failure{std::string("the file is empty, not a phylogeny file")};
    return rows;
}

// Sweeps over the generations with a list of entries and exits instead of recounting the fish each
// time. A fish of generations 0 to 2 adds 1 at 0 and takes it away at 3, so it counts in 0, 1 and
// 2. With the default `upto`, no rows still give one step: generation 0 with no fish.
std::vector<founderstep> foundershares(const std::vector<phylogenyfish>& rows, std::size_t most, std::int32_t upto)
{
    // Each fish enters at its origin and leaves after its destruction (or
    // stays to the last generation).
    std::int32_t last = 0;
    for (const phylogenyfish& f : rows) last = std::max({last, f.origin, f.destruction.value_or(0)});
    last = std::min(last, upto);
    struct change {
        std::int32_t generation;
        std::int64_t founder;
        int by;
    };
    std::vector<change> changes;
    changes.reserve(rows.size() * 2);
    for (const phylogenyfish& f : rows) {
        changes.push_back({f.origin, f.founder, 1});
        // An exit after the last generation would not be seen, and requiring destruction below
        // `last` also keeps the + 1 from overflowing.
        if (f.destruction && *f.destruction < last) changes.push_back({*f.destruction + 1, f.founder, -1});
    }
    std::sort(changes.begin(), changes.end(),
              [](const change& a, const change& b) { return a.generation < b.generation; });
    const std::int64_t span = std::int64_t{last} + 1;
    // Span over `most`, rounded up: generations 0 to 2500 with `most` 1000 give (2501 + 999) /
    // 1000 = 3, so every third one is kept, and the last. The inner max avoids dividing by a
    // `most` of 0.
    const std::int64_t stride = std::max<std::int64_t>(
        1, (span + static_cast<std::int64_t>(most) - 1) / std::max<std::int64_t>(1, static_cast<std::int64_t>(most)));
    std::map<std::int64_t, std::int64_t> counts;
    std::vector<founderstep> steps;
    std::size_t next = 0;
    for (std::int64_t g = 0; g <= last; ++g) {
        for (; next < changes.size() && changes[next].generation == g; ++next) {
            auto& c = counts[changes[next].founder];
            c += changes[next].by;
            // A line without fish is dropped, so a step lists living lines alone and its counts
            // are 1 or more.
            if (c == 0) counts.erase(changes[next].founder);
        }
        // Skipped only after the changes are applied, so the running counts stay right between
        // sampled steps.
        if (g % stride != 0 && g != last) continue;
        founderstep s;
        s.generation = static_cast<std::int32_t>(g);
        for (const auto& [founder, n] : counts) s.counts.emplace_back(founder, n), s.fish += n;
        steps.push_back(std::move(s));
    }
    return steps;
}

std::string mullersvg(const std::vector<founderstep>& steps, const std::string& title)
{
    constexpr double width = 800, height = 420, left = 60, right = 20, top = 40, bottom = 50;
    const double plotw = width - left - right, ploth = height - top - bottom;
    const std::int32_t last = steps.empty() ? 0 : steps.back().generation;
    const auto xof = [&](std::int32_t g) { return left + (last ? plotw * g / last : 0.0); };
    // SVG's y grows downwards, so a share of 1 lies at y 40 and a share of 0 at 370.
    const auto yof = [&](double share) { return top + ploth * (1 - share); };
    const auto num = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
    };
    // The title is the only free text in the document and goes between tags, not in an attribute,
    // so quotes need no escaping.
    const auto escaped = [](const std::string& s) {
        std::string out;
        for (const char ch : s)
            out += ch == '&' ? "&amp;" : ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : std::string(1, ch);
        return out;
    };
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
                      "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += "<text x=\"" + num(left) + "\" y=\"24\" font-family=\"sans-serif\" font-size=\"15\">" + escaped(title) +
           "</text>\n";
    // Every founder that ever has a share, in founder order: each a band
    // between the shares of the founders before it and its own added.
    std::vector<std::int64_t> founders;
    for (const founderstep& s : steps)
        for (const auto& [founder, n] : s.counts) founders.push_back(founder);
    std::sort(founders.begin(), founders.end());
    founders.erase(std::unique(founders.begin(), founders.end()), founders.end());
    // The fish below each founder at each step: sums along the counts,
    // which are in founder order. A line, once gone, never comes back, so
    // its band runs from the first step to the one after its last.
    std::vector<std::vector<std::int64_t>> sums(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // sums[i][k] is the fish of the first k founders, with one entry more than there are
        // counts, so k may also be the end. Counts of 30, 10 and 60 give 0, 30, 40, 100: the
        // second band runs from 0.30 to 0.40.
        sums[i].push_back(0);
        for (const auto& [f, n] : steps[i].counts) sums[i].push_back(sums[i].back() + n);
    }
    for (const std::int64_t founder : founders) {
        std::string upper, lower;
        bool began = false;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto& counts = steps[i].counts;
            // Counts are at least 1, so a pair with 0 sorts just before the founder's own. For a
            // founder no longer there it finds the place it would have, where its band closes.
            const auto at =
                std::lower_bound(counts.begin(), counts.end(), std::pair<std::int64_t, std::int64_t>{founder, 0});
            const bool here = at != counts.end() && at->first == founder;
            if (!here && !began) continue;
            const auto k = static_cast<std::size_t>(at - counts.begin());
            // An empty tank would divide 0 by 0; with 1 its shares are 0.
            const double fish = steps[i].fish ? static_cast<double>(steps[i].fish) : 1.0;
            const double below = static_cast<double>(sums[i][k]) / fish;
            const double own = here ? static_cast<double>(at->second) / fish : 0.0;
            // The upper edge is gathered left to right and the lower one right to left, so joined
            // they trace the band's outline once around.
            upper += num(xof(steps[i].generation)) + "," + num(yof(below + own)) + " ";
            lower = num(xof(steps[i].generation)) + "," + num(yof(below)) + " " + lower;
            began = true;
            // The first step without the founder adds one point of no height, which tapers the
            // band to nothing.
            if (!here) break;
        }
        const auto c = foundercolour(founder);
        out += "<polygon points=\"" + upper + lower + "\" fill=\"rgb(" + std::to_string(c[0]) + "," +
               std::to_string(c[1]) + "," + std::to_string(c[2]) + ")\" stroke=\"none\"><title>founder " +
               std::to_string(founder) + "</title></polygon>\n";
    }
    // The frame, the axes' ticks and their names.
    out += "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(plotw) + "\" height=\"" + num(ploth) +
           "\" fill=\"none\" stroke=\"black\"/>\n";
    for (int k = 0; k <= 4; ++k) {
        const double share = k / 4.0;
        out += "<text x=\"" + num(left - 8) + "\" y=\"" + num(yof(share) + 4) +
               "\" font-family=\"sans-serif\" font-size=\"11\" text-anchor=\"end\">" + num(share) + "</text>\n";
    }
    for (int k = 0; k <= 5; ++k) {
        // Widened before multiplying, as last * 5 can exceed 32 bits. Ticks round down to whole
        // generations and are placed where they say: for 12 they are 0, 2, 4, 7, 9 and 12.
        const auto g = static_cast<std::int32_t>(static_cast<std::int64_t>(last) * k / 5);
        out += "<text x=\"" + num(xof(g)) + "\" y=\"" + num(top + ploth + 16) +
               "\" font-family=\"sans-serif\" font-size=\"11\" text-anchor=\"middle\">" + std::to_string(g) +
               "</text>\n";
    }
    out += "<text x=\"" + num(left + plotw / 2) + "\" y=\"" + num(height - 10) +
           "\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\">generation</text>\n";
    out += "<text x=\"16\" y=\"" + num(top + ploth / 2) +
           "\" font-family=\"sans-serif\" font-size=\"12\" "
           "text-anchor=\"middle\" transform=\"rotate(-90 16 " +
           num(top + ploth / 2) + ")\">share of the tank, by founder</text>\n";
    out += "</svg>\n";
    return out;
}

result<std::string> descentcsv(const std::vector<phylogenyfish>& rows, std::int64_t id)
{
    std::unordered_map<std::int64_t, const phylogenyfish*> byid;
    for (const phylogenyfish& f : rows) byid.emplace(f.id, &f);
    if (!byid.count(id)) {
        std::int64_t low = 0, high = 0;
        for (const phylogenyfish& f : rows) low = low ? std::min(low, f.id) : f.id, high = std::max(high, f.id);
        return failure{"fish " + std::to_string(id) + " is not in the file" +
                       (rows.empty() ? std::string(", which holds no fish")
                                     : " (its ids run from " + std::to_string(low) + " to " + std::to_string(high) +
                                           ", " + std::to_string(rows.size()) + " fish)")};
    }
    std::vector<const phylogenyfish*> line;
    // Each parent has a smaller id: the walk ends.
    for (std::int64_t at = id; at;) {
        const auto f = byid.find(at);
        // The fish asked for was found above, so `line` holds at least one fish when a parent is
        // missing.
        if (f == byid.end())
            return failure{"fish " + std::to_string(line.back()->id) + "'s parent " + std::to_string(at) +
                           " has no row: the file is cut short"};
        line.push_back(f->second);
        at = f->second->parent;
    }
    std::string out = "id,origin_time\n";
    // Collected from the fish upwards, written from the back: 9 with parent 4 and grandparent 1
    // gives rows 1, 4, 9.
    for (auto f = line.rbegin(); f != line.rend(); ++f)
        out += std::to_string((*f)->id) + "," + std::to_string((*f)->origin) + "\n";
    return out;
}

}  // namespace neurotank
