/*
 * Builds tanks without a display from given brains, runs them frame by frame and reduces what
 * happened to lifetimes or shares of descent. An assay and a competition set up alike: seed a
 * world, place the pellets, then for each fish throw away one brain's draws and place the given
 * brain. Both then go through the same frame loop and differ in the console that takes the drained
 * events. The assay discards them and reads its fish afterwards; the competition turns a data row
 * into a share count and passes phylogeny rows on with a side.
 */
#include "study/analyses.h"

#include "platform/null_platform.h"
#include "study/statistics.h"
#include "tank/frame.h"
#include "tank/lineage.h"

#include <cmath>
#include <limits>
#include <memory>

namespace neurotank {

namespace {

// Runs frames until generation `until` or `maxframes` frames, each
// frame's events to `out`; false when asked to stop.
bool runtank(world& w, console& out, std::int64_t until, std::int64_t maxframes, const goonfunction& goon)
{
    nullplatform p;
    bool stopped = false;
    runframes(
        w, out, until, maxframes,
        [&] {
            // The || stops short once stopped is set, so goon is not asked again after it has said
            // no.
            stopped = stopped || !goon();
            return !stopped;
        },
        [&] {
            frame(w, p);
            drain(w, out);
        });
    return !stopped;
}

}  // namespace

assayrun assaytank(const tanksettings& s, std::span<const brainvalues> brains, std::span<const std::int64_t> ids,
                   std::uint32_t seed, std::int64_t cap, const goonfunction& goon)
{
    world w(seed, s);
    w.drawing = 0;
    placepellets(w);
    // Held here as well as by the world, so that a fish can still be read after a turnover.
    std::vector<std::shared_ptr<Fish>> fish;
    fish.reserve(brains.size());
    for (const brainvalues& b : brains) {
        // Uses up the draws of a random brain, so that the place drawn next is the one start-up
        // would give.
        skipbrain(w);
        fish.push_back(placefish(w, brainof(w, b)));
    }
    // Its one generation, or up to the cap.
    nullconsole out;
    assayrun run;
    // cap is a step and the loop takes a count of frames, so steps already on the clock come off.
    if (!runtank(w, out, 1, cap - w.simstep, goon)) {
        run.stopped = true;
        return run;
    }
    for (std::size_t i = 0; i < fish.size(); ++i) {
        const Fish& f = *fish[i];
        const bool censored = w.generation == 0 && f.alive;
        run.fish.push_back({ids[i], censored ? cap : f.life, f.lifeeaten, censored});
    }
    return run;
}

namespace {

// The side of a fish: A's founders are the first n ids.
char sideof(std::int64_t founder, std::int64_t n)
{
    return founder <= n ? 'A' : 'B';
}

// The events of a competition's tank: each finished generation's shares
// (its data row marks the turnover), and the phylogeny's rows with their
// side.
class competitionconsole final : public console {
public:
    competitionconsole(const world& w, std::int64_t n, std::vector<sharerow>& shares, console* phylogeny)
        : w_(w), n_(n), shares_(shares), phylogeny_(phylogeny)
    {
    }
    void writeline(std::string_view) override {}
    bool failed() const override { return phylogeny_ && phylogeny_->failed(); }
    void writedata(std::string_view) override { shares_.push_back(sharesof(w_, n_)); }
    bool wantsphylogeny() const override { return phylogeny_ != nullptr; }
    void writephylogeny(std::string_view row) override
    {
        // id, ancestor_list, origin_time, destruction_time, founder, ...
        std::size_t at = 0;
        // Needs four commas in the row, and none inside the first four fields: 12,[5],300,410,3
        // leaves `at` on the 3.
        for (int commas = 0; commas < 4; ++commas) at = row.find(',', at) + 1;
        std::int64_t founder = 0;
        for (; at < row.size() && row[at] >= '0' && row[at] <= '9'; ++at) founder = founder * 10 + (row[at] - '0');
        phylogeny_->writeline(std::string(row) + "," + sideof(founder, n_));
    }
    static sharerow sharesof(const world& w, std::int64_t n)
    {
        sharerow r{w.generation, static_cast<std::int64_t>(w.allfish.size()), 0};
        for (const auto& f : w.allfish) r.froma += f->founder <= n;
        return r;
    }

private:
    const world& w_;
    std::int64_t n_;
    std::vector<sharerow>& shares_;
    console* phylogeny_;
};

}  // namespace

std::string sidedphylogenyheader()
{
    return phylogenyheader() + ",side";
}

competition competetanks(const tanksettings& s, std::span<const brainvalues> a, std::span<const brainvalues> b,
                         std::uint32_t seed, std::int64_t generations, bool swap, console* phylogeny,
                         const goonfunction& goon)
{
    world w(seed, s);
    w.drawing = 0;
    placepellets(w);
    const auto n = static_cast<std::int64_t>(a.size());
    for (std::int64_t i = 0; i < n; ++i)
        for (const bool sidea : {!swap, swap}) {
            skipbrain(w);
            // A's ids first, whichever side stands first in the tank.
            w.nextid = sidea ? 1 + i : n + 1 + i;
            placefish(w, brainof(w, (sidea ? a : b)[static_cast<std::size_t>(i)]));
        }
    // With swap the last id set was n, next to B's; later fish must start past both sides, at 7
    // for n = 3.
    w.nextid = 2 * n + 1;
    competition c;
    // Generation 0 has no turnover before it, so its row is made here and not by writedata.
    c.shares.push_back(competitionconsole::sharesof(w, n));
    w.events.keepphylogeny(phylogeny != nullptr);
    competitionconsole out(w, n, c.shares, phylogeny);
    // A tank that ended short of the generations asked for counts as stopped too.
    c.stopped =
        !runtank(w, out, generations, std::numeric_limits<std::int64_t>::max(), goon) || w.generation < generations;
    if (!c.stopped && phylogeny)
        for (const auto& f : w.allfish)
            phylogeny->writeline(phylogenyrow(*f, std::nullopt) + "," + sideof(f->founder, n));
    return c;
}

brainvalues knockedout(const brainvalues& intact, int what)
{
    brainvalues v = intact;
    const auto connections = static_cast<int>(templatewiring.size());
    if (what < connections) {
        float& wgt = v.weights[static_cast<std::size_t>(what)];
        // A negative zero equals zero too, so it keeps its sign bit.
        if (wgt != 0.0f) wgt = 0.0f;
    } else {
        // Comparisons with a NaN are false, so no energy reaches it. With 23 connections, 25 is
        // threshold 2.
        v.thresholds[static_cast<std::size_t>(what - connections)] = std::numeric_limits<float>::quiet_NaN();
    }
    return v;
}

std::string knockoutname(int what)
{
    const auto connections = static_cast<int>(templatewiring.size());
    if (what < connections) {
        const auto& [from, to] = templatewiring[static_cast<std::size_t>(what)];
        return std::string(brainnames::text[from]) + "->" + std::string(brainnames::text[to]);
    }
    return "silence " + std::string(brainnames::text[static_cast<std::size_t>(what - connections)]);
}

double medianlife(const assayrun& run)
{
    // Censored lives enter as the cap, so with half or more censored the median is a lower bound.
    std::vector<double> lives;
    for (const assayfish& f : run.fish) lives.push_back(static_cast<double>(f.life));
    return quantileof(std::move(lives), 0.5);
}

}  // namespace neurotank
