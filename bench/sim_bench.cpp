// Micro-benchmarks of the simulation's hot paths.

#include "tank/frame.h"
#include "pool_access.h"
#include "system/datafile.h"
#include "system/tailedfile.h"
#include "platform/null_platform.h"
#include "plain_reference.h"
#include "tank/braintemplate.h"
#include "tank/tankfile.h"

#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace neurotank {
namespace {

// The loader over a tank of the largest settings (10,000 fish and pellets
// at their end), and over files that promise more of a section than the
// settings allow, with that many lines behind: a refusal costs a pass over
// the text, linear in its size, and no memory beyond it.
std::string largesttank()
{
    tanksettings s;
    s.fish = s.pellets = 10000;
    world w(1, s);
    w.drawing = 0;
    populate(w);
    nullplatform p;
    nullconsole none;
    runfor(w, p, none, 1, 200);
    return *writetank(w);
}

void BM_LoadLargestTank(benchmark::State& state)
{
    const std::string text = largesttank();
    for (auto _ : state) {
        world w(1);
        benchmark::DoNotOptimize(readtank(text, w).ok());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadLargestTank)->Unit(benchmark::kMillisecond);

void BM_RefuseOverfullTank(benchmark::State& state)
{
    const std::string text = largesttank();
    const std::size_t at = text.find("\nallfood ") + 1, end = text.find('\n', at);
    std::string over = text.substr(0, at) + "allfood " + std::to_string(state.range(0)) + "\n";
    for (std::int64_t i = 0; i < state.range(0); ++i) over += "food 1 2\n";
    over += text.substr(end + 1);
    for (auto _ : state) {
        world w(1);
        benchmark::DoNotOptimize(readtank(over, w).ok());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * over.size()));
}
BENCHMARK(BM_RefuseOverfullTank)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// One propagation step over N brains of the template's shape, with energies
// the fish would write.
void BM_PropagationStep(benchmark::State& state)
{
    world w(1);
    std::vector<neuralnet> brains;
    for (int i = 0; i < state.range(0); ++i) brains.push_back(Fish::MakeBrain(w));
    for (auto _ : state) {
        for (const neuralnet& b : brains) {
            b.findneuron(brainnames::heart).setenergy(1.0f);
            b.findneuron(brainnames::hunger).setenergy(0.5f);
        }
        neuralnet::update(w.brains);
        benchmark::ClobberMemory();
    }
    state.counters["neurons"] = static_cast<double>(w.brains.allneurons().size());
}
BENCHMARK(BM_PropagationStep)->Arg(22)->Arg(2200);

// One step over 22 brains whose every neuron fires and holds an energy that
// is `magnitude` or near it: 0.5 (ordinary), or 2e-38, just above the
// smallest normal float, as in a brain whose energies die away: every
// product with a weight is subnormal, the case that costs the processor
// its slow path. With `ftz`, the processor flushes subnormals to zero, which changes
// bits and is never allowed in the simulation: the limit to compare with.
void propagationwith(benchmark::State& state, float magnitude, bool ftz)
{
    world w(1);
    std::vector<neuralnet> brains;
    for (int i = 0; i < 22; ++i) brains.push_back(Fish::MakeBrain(w));
    for (const neuralnet& b : brains)
        for (std::size_t i = 0; i < b.neuroncount(); ++i) b.neuronat(i).setthreshold(-1.0f);
    std::vector<float> start(brainpoolaccess::neurons(w.brains).energy.size());
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = magnitude * static_cast<float>(1 + i % 3);
    const unsigned int mxcsr = _mm_getcsr();
    if (ftz) _mm_setcsr(mxcsr | 0x8040);  // flush to zero, denormals are zero
    for (auto _ : state) {
        // Written past the handles: wake every island as a write through
        // them would (none of these energies is 0, so none is at rest).
        std::copy(start.begin(), start.end(), brainpoolaccess::neurons(w.brains).energy.begin());
        for (auto& island : brainpoolaccess::plan(w.brains).islands) island.touched = true;
        neuralnet::update(w.brains);
        benchmark::ClobberMemory();
    }
    _mm_setcsr(mxcsr);
}
void BM_PropagationNormalEnergies(benchmark::State& state)
{
    propagationwith(state, 0.5f, false);
}
void BM_PropagationSubnormalEnergies(benchmark::State& state)
{
    propagationwith(state, 2e-38f, false);
}
void BM_PropagationSubnormalEnergiesFlushedToZero(benchmark::State& state)
{
    propagationwith(state, 2e-38f, true);
}
BENCHMARK(BM_PropagationNormalEnergies);
BENCHMARK(BM_PropagationSubnormalEnergies);
BENCHMARK(BM_PropagationSubnormalEnergiesFlushedToZero);

// The six passes one by one, for comparison with the fused step.
void BM_PropagationSixPasses(benchmark::State& state)
{
    world w(1);
    for (int i = 0; i < state.range(0); ++i) Fish::MakeBrain(w);
    for (auto _ : state) {
        neuralnet::updatebypasses(w.brains);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PropagationSixPasses)->Arg(22)->Arg(2200);

// Fish::update for 22 living, moving fish among 21 pellets; reported per fish.
void BM_FishUpdate(benchmark::State& state)
{
    world w(1);
    nullplatform p;
    w.drawing = 0;
    populate(w);
    Fish::Create(w, 400, 300, 0, Fish::MakeBrain(w));  // 22, as in later generations
    for (const auto& f : w.allfish) {
        f->brain.findneuron(brainnames::left).setenergy(0.3f);
        f->brain.findneuron(brainnames::right).setenergy(0.2f);
    }
    for (auto _ : state) {
        for (const auto& f : w.allfish) f->hunger = 0.0f;  // nobody dies
        Fish::update(w, p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.allfish.size()));
}
BENCHMARK(BM_FishUpdate);

// Whole frames of a seeded run, drawing off, over the first generations.
void BM_Frame(benchmark::State& state)
{
    auto w = std::make_unique<world>(1);
    nullplatform p;
    w->drawing = 0;
    populate(*w);
    nullconsole none;
    for (auto _ : state) {
        frame(*w, p);
        drain(*w, none);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Frame);

// Whole seeded runs (seed, generations): this simulation, and the same rules
// written the plain way (the baseline of the speed figures).
void BM_Run(benchmark::State& state)
{
    std::int64_t frames = 0;
    for (auto _ : state) {
        world w(static_cast<std::uint32_t>(state.range(0)));
        nullplatform p;
        nullconsole none;
        w.drawing = 0;
        populate(w);
        frames += runfor(w, p, none, state.range(1), INT64_MAX);
    }
    state.SetItemsProcessed(frames);
}

void BM_PlainRun(benchmark::State& state)
{
    std::int64_t frames = 0;
    for (auto _ : state)
        frames +=
            plainreference::run(static_cast<std::uint32_t>(state.range(0)), static_cast<int>(state.range(1)), INT64_MAX)
                .frames;
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Run)->Args({1, 5})->Args({2, 5})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRun)->Args({1, 5})->Args({2, 5})->Unit(benchmark::kMillisecond);

double cpuseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The same run (seed, generations) by this simulation and by the plain
// rendering, taking turns, and the fastest of each: a shared machine's
// speed drifts by a third within a minute, and the two measured minutes
// apart say more about the drift than about the programs. The time shown
// is this simulation's; `times_as_fast` is the ratio.
void BM_RunBesidePlain(benchmark::State& state)
{
    const auto seed = static_cast<std::uint32_t>(state.range(0));
    const auto generations = static_cast<int>(state.range(1));
    double runner = 1e300, plain = 1e300;
    std::int64_t frames = 0;
    for (auto _ : state) {
        double t0 = cpuseconds();
        world w(seed);
        nullplatform p;
        nullconsole none;
        w.drawing = 0;
        populate(w);
        frames = runfor(w, p, none, generations, INT64_MAX);
        const double ran = cpuseconds() - t0;
        state.SetIterationTime(ran);
        runner = std::min(runner, ran);
        t0 = cpuseconds();
        const std::int64_t plainframes = plainreference::run(seed, generations, INT64_MAX).frames;
        plain = std::min(plain, cpuseconds() - t0);
        if (plainframes != frames) state.SkipWithError("the two runs took different numbers of steps");
    }
    state.counters["steps"] = static_cast<double>(frames);
    state.counters["steps_per_second"] = static_cast<double>(frames) / runner;
    state.counters["plain_steps_per_second"] = static_cast<double>(frames) / plain;
    state.counters["times_as_fast"] = plain / runner;
}
// Seed 7's brains spend much of their time with energies dying away through
// the subnormal range; seed 42's generations are short, so more of its
// steps have many fish alive; seed 1234's dead fish lie dead for long, their
// brains circling at the bottom of the subnormals; seed 45's dead fish's
// brains circle in ordinary numbers, in cycles of tens of thousands of steps.
BENCHMARK(BM_RunBesidePlain)
    ->ArgsProduct({{1, 2, 3, 7, 42, 1234, 45}, {60}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Tanks from 21 to 10,000 fish at about the same density of pellets, taking
// turns: each the first 900 frames of seed 1, before hunger can have
// killed a fish (frame 1001). Fish that eat their way out of hunger's
// range die all the same, one a step at the most: at frame 900, 12 of 21
// live, 164 of 210, 1,683 of 2,100 and 9,102 of 10,000. The fastest of the
// rounds for each; `fishsteps_N` is fish x frames / seconds, the dead
// counted too, and `ratio_N` that of N fish beside the 210-fish tank's.
// A tank of the scaling benchmarks: so many fish and pellets in a tank of
// this size, with one survivor.
struct benchtank {
    int fish, pellets, width, height;
    tanksettings settings() const
    {
        tanksettings s;
        s.fish = fish, s.pellets = pellets, s.survivors = 1;
        s.width = width, s.height = height;
        return s;
    }
};

void BM_Scaling(benchmark::State& state)
{
    using size = benchtank;
    constexpr size sizes[] = {
        {21, 21, 800, 600}, {210, 210, 2530, 1900}, {2100, 2100, 8000, 6000}, {10000, 10000, 10000, 10000}};
    constexpr std::int64_t frames = 900;
    double best[std::size(sizes)];
    std::fill(std::begin(best), std::end(best), 1e300);
    for (auto _ : state) {
        double total = 0;
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const tanksettings s = sizes[i].settings();
            // The small tanks' frames are few microseconds: runs in a row.
            const int repeats = std::max(1, 2100 / sizes[i].fish);
            double seconds = 0;
            for (int k = 0; k < repeats; ++k) {
                world w(1, s);
                nullplatform p;
                nullconsole none;
                w.drawing = 0;
                populate(w);
                const double t0 = cpuseconds();
                if (runfor(w, p, none, 1, frames) != frames) state.SkipWithError("a tank ended its generation early");
                seconds += cpuseconds() - t0;
            }
            best[i] = std::min(best[i], seconds / repeats);
            total += seconds;
        }
        state.SetIterationTime(total);
    }
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const double rate = sizes[i].fish * static_cast<double>(frames) / best[i];
        state.counters["fishsteps_" + std::to_string(sizes[i].fish)] = rate;
        state.counters["ratio_" + std::to_string(sizes[i].fish)] = best[1] / best[i] * sizes[i].fish / sizes[1].fish;
    }
}
BENCHMARK(BM_Scaling)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Threads sharing the steps of one tank (--threads), by the wall clock,
// which counts the workers too: 210, 2,100 and 10,000 fish at the density
// of BM_Scaling, on 1, 2, 4, 8 and 16 threads, taking turns, the fastest of
// the rounds for each. `fishsteps_F_T` is fish x frames / seconds on T
// threads, `speedup_F_T` that beside one thread. Past the cores there are,
// threads only share the cores.
void BM_Threads(benchmark::State& state)
{
    struct size {
        benchtank tank;
        std::int64_t frames;
    };
    constexpr size sizes[] = {
        {{210, 210, 2530, 1900}, 900}, {{2100, 2100, 8000, 6000}, 300}, {{10000, 10000, 10000, 10000}, 100}};
    constexpr int counts[] = {1, 2, 4, 8, 16};
    double best[std::size(sizes)][std::size(counts)];
    for (auto& row : best) std::fill(std::begin(row), std::end(row), 1e300);
    for (auto _ : state) {
        double total = 0;
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const tanksettings s = sizes[i].tank.settings();
            for (std::size_t t = 0; t < std::size(counts); ++t) {
                world w(1, s);
                nullplatform p;
                nullconsole none;
                w.drawing = 0;
                w.threads = counts[t];
                populate(w);
                // The first frame builds what the later ones keep.
                runfor(w, p, none, 1, 1);
                const auto t0 = std::chrono::steady_clock::now();
                runfor(w, p, none, 1, sizes[i].frames);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                best[i][t] = std::min(best[i][t], seconds);
                total += seconds;
            }
        }
        state.SetIterationTime(total);
    }
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        for (std::size_t t = 0; t < std::size(counts); ++t) {
            const std::string at = std::to_string(sizes[i].tank.fish) + "_" + std::to_string(counts[t]);
            state.counters["fishsteps_" + at] = sizes[i].tank.fish * static_cast<double>(sizes[i].frames) / best[i][t];
            if (t > 0) state.counters["speedup_" + at] = best[i][0] / best[i][t];
        }
}
BENCHMARK(BM_Threads)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A run with its data file written beside the same run without, taking
// turns, the fastest of each: `data_costs` is the share of time the rows
// add.
void BM_RunWithDataFile(benchmark::State& state)
{
    class withdata final : public console {
    public:
        explicit withdata(datafile& d) : d_(d) {}
        void writeline(std::string_view) override {}
        void writedata(std::string_view row) override { d_.writerow(row); }

    private:
        datafile& d_;
    };
    const auto seed = static_cast<std::uint32_t>(state.range(0));
    const std::string path = "/tmp/neurotank-bench-" + std::to_string(::getpid()) + ".csv";
    double plain = 1e300, written = 1e300;
    for (auto _ : state) {
        for (const bool data : {false, true}) {
            std::remove(path.c_str());
            world w(seed);
            w.drawing = 0;
            populate(w);
            auto file = datafile::open(path, "generation\n", "bench", true);
            if (!file) {
                state.SkipWithError("cannot write the data file");
                return;
            }
            nullplatform none;
            nullconsole nolines;
            withdata rows(**file);
            const double t0 = cpuseconds();
            runfor(w, none, data ? static_cast<console&>(rows) : nolines, 60, INT64_MAX);
            const double ran = cpuseconds() - t0;
            (data ? written : plain) = std::min(data ? written : plain, ran);
            if (data) state.SetIterationTime(ran);
        }
    }
    std::remove(path.c_str());
    state.counters["data_costs"] = written / plain - 1.0;
}
BENCHMARK(BM_RunWithDataFile)->Arg(1)->Arg(7)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A run with its phylogeny kept beside the same run without, taking turns,
// the fastest of each: `phylogeny_costs` is the share of time the rows add
// (a tank of 21 fish, and one of 2,000 with 1,000 survivors).
void BM_RunWithPhylogeny(benchmark::State& state)
{
    class withtree final : public console {
    public:
        explicit withtree(tailedfile& t) : t_(t) {}
        void writeline(std::string_view) override {}
        bool wantsphylogeny() const override { return true; }
        void writephylogeny(std::string_view row) override { t_.append(row); }

    private:
        tailedfile& t_;
    };
    const auto seed = static_cast<std::uint32_t>(state.range(0));
    tanksettings s;
    if (state.range(1)) s.fish = 2000, s.survivors = 1000, s.pellets = 2000, s.width = 8000, s.height = 6000;
    const std::int64_t generations = state.range(1) ? 3 : 60;
    const std::string path = "/tmp/neurotank-bench-" + std::to_string(::getpid()) + ".phylogeny";
    double plain = 1e300, kept = 1e300;
    for (auto _ : state) {
        for (const bool tree : {false, true}) {
            world w(seed, s);
            w.drawing = 0;
            populate(w);
            auto file = tailedfile::open(path, true, std::nullopt, "id\n", "bench");
            if (!file) {
                state.SkipWithError("cannot write the phylogeny");
                return;
            }
            nullplatform none;
            nullconsole nolines;
            withtree rows(**file);
            w.events.keepphylogeny(tree);
            const double t0 = cpuseconds();
            runfor(w, none, tree ? static_cast<console&>(rows) : nolines, generations, INT64_MAX);
            if (tree) (*file)->settail(openphylogenyrows(w));
            const double ran = cpuseconds() - t0;
            (tree ? kept : plain) = std::min(tree ? kept : plain, ran);
            if (tree) state.SetIterationTime(ran);
        }
    }
    std::remove(path.c_str());
    state.counters["phylogeny_costs"] = kept / plain - 1.0;
}
BENCHMARK(BM_RunWithPhylogeny)
    ->Args({1, 0})
    ->Args({7, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace neurotank

BENCHMARK_MAIN();
