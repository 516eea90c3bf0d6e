// Micro-benchmarks of the simulation's hot paths.

#include "tank/frame.h"
#include "platform/null_platform.h"
#include "plain_reference.h"
#include "tank/braintemplate.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace neurotank {
namespace {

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
    state.counters["neurons"] = static_cast<double>(w.brains.allneurons.size());
}
BENCHMARK(BM_PropagationStep)->Arg(22)->Arg(2200);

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
    for (auto _ : state) frame(*w, p);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Frame);

// Whole seeded runs of five generations: this simulation, and the same rules
// written the plain way (the baseline of the speed figures).
void BM_Run(benchmark::State& state)
{
    std::int64_t frames = 0;
    for (auto _ : state) {
        world w(static_cast<std::uint32_t>(state.range(0)));
        nullplatform p;
        w.drawing = 0;
        populate(w);
        frames += runfor(w, p, 5, INT64_MAX);
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Run)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PlainRun(benchmark::State& state)
{
    std::int64_t frames = 0;
    for (auto _ : state) frames += plainreference::run(static_cast<std::uint32_t>(state.range(0)), 5, INT64_MAX).frames;
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_PlainRun)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace neurotank

BENCHMARK_MAIN();
