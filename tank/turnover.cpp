#include "tank/frame.h"

#include "base/numbers.h"
#include "brain/neuralnet.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace neurotank {

void survivorthreshold(world& w)
{
    // "Ten or less" at the default eleven survivors.
    if (w.alivecount <= w.settings.survivors - 1 && w.survivorset == 0) {
        w.survivorstep = w.simstep - 1;
        w.survivorset = 1;
    }
}

namespace {

std::string realtext(double v)
{
    std::string out;
    appendfloat(out, static_cast<float>(v));
    return out;
}

// How far the brains have come: the mean magnitude of every weight and of
// every threshold, in registry order.
std::pair<double, double> meanmagnitudes(const brainpool& pool)
{
    double weights = 0, thresholds = 0;
    for (std::uint32_t c : pool.allconnections()) weights += std::fabs(double{pool.weight(c)});
    for (std::uint32_t n : pool.allneurons()) thresholds += std::fabs(double{pool.threshold(n)});
    const auto mean = [](double sum, std::size_t n) { return n ? sum / static_cast<double>(n) : 0.0; };
    return {mean(weights, pool.allconnections().size()), mean(thresholds, pool.allneurons().size())};
}

// The measures fair across population sizes: the mean and median lifetime
// of the judged fish, and pellets eaten per fish and per 1,000 steps of
// their lives together; all empty for a generation that judged none.
std::string perfishcolumns(std::vector<std::int64_t>& lifetimes, std::int64_t eaten)
{
    if (lifetimes.empty()) return ",,,";
    std::sort(lifetimes.begin(), lifetimes.end());
    double sum = 0;
    for (const std::int64_t l : lifetimes) sum += static_cast<double>(l);
    const std::size_t n = lifetimes.size();
    const double median = n % 2
                              ? static_cast<double>(lifetimes[n / 2])
                              : (static_cast<double>(lifetimes[n / 2 - 1]) + static_cast<double>(lifetimes[n / 2])) / 2;
    const double fish = static_cast<double>(n), pellets = static_cast<double>(eaten);
    return realtext(sum / fish) + "," + realtext(median) + "," + realtext(pellets / fish) + "," +
           realtext(sum > 0 ? pellets / sum * 1000 : 0.0);
}

}  // namespace

void turnover(world& w, console& out)
{
    ++w.generation;
    w.survivorset = 0;
    out.writeline(std::to_string(w.generation - 1) + "  length: " + std::to_string(w.simstep));

    // For the data row: the generation as it ended.
    std::int64_t besteater = 0;
    for (const auto& f : w.allfish) besteater = std::max(besteater, f->eaten);
    const auto [meanweight, meanthreshold] = meanmagnitudes(w.brains);
    std::int64_t judged = 0, good = 0, goodlife = 0;
    // Every judged fish's lifetime, for the per-fish measures.
    std::vector<std::int64_t> lifetimes;
    lifetimes.reserve(w.allfish.size());

    // The walk survives the removal of the fish it visits and reaches the
    // children appended behind it, which have never died and are skipped.
    for (std::size_t i = 0; i < w.allfish.size();) {
        const std::shared_ptr<Fish> f = w.allfish[i];
        if (f->life >= w.survivorstep && f->life > 0) {
            out.writeline("good " + std::to_string(f->life));
            ++judged, ++good, goodlife += f->life;
            lifetimes.push_back(f->life);
            f->alive = 1;
            f->hunger = 0.0f;
            ++f->turnovers;
            const neuralnet brain = neuralnet::copy(f->brain);
            const float y = w.rng.between(0, w.settings.height);
            const float x = w.rng.between(0, w.settings.width);
            const auto child = Fish::Create(w, x, y, 0.0f, brain, f.get());
            child->mutations = child->makemistake(w);
            ++i;
        } else if (f->life > 0) {
            out.writeline("bad " + std::to_string(f->life));
            ++judged;
            lifetimes.push_back(f->life);
            if (out.wantsphylogeny()) out.writephylogeny(phylogenyrow(*f, w.generation - 1, w.phylogenybrains));
            w.lineage.removed(f->id);
            f->remove(w);
            // Nothing reads a discarded brain again; freeing it keeps the
            // cost of a step and the memory flat over the generations.
            f->brain.withdraw();
            f->brain = {};
        } else {
            ++i;
        }
    }
    out.writedata(std::to_string(w.generation - 1) + "," + std::to_string(w.simstep) + "," +
                  std::to_string(w.survivorstep) + "," + std::to_string(judged) + "," + std::to_string(good) + "," +
                  std::to_string(w.eaten) + "," + std::to_string(besteater) + "," +
                  (good ? realtext(static_cast<double>(goodlife) / static_cast<double>(good)) : std::string()) + "," +
                  realtext(meanweight) + "," + realtext(meanthreshold) + "," + lineagecolumns(w) + "," +
                  perfishcolumns(lifetimes, w.eaten));
    w.history.add(w.generation - 1, w.simstep, foundercount(w));
    w.eaten = 0;
    for (const auto& f : w.allfish) f->eaten = 0;
    w.simstep = 0;
}

}  // namespace neurotank
