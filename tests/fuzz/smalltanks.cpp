// Writes small tanks for the fuzzer to start from: one or two fish, none to
// two pellets, fresh and a few hundred steps on, alive and all dead. In a
// tank of 21 fish almost every byte belongs to a brain, and the fuzzer's
// changes seldom reach the fish or the references between the sections.
//   neurotank-fuzz-seeds FOLDER

#include "tank/frame.h"
#include "app/tankfiles.h"
#include "tank/tankfile.h"
#include "platform/null_platform.h"

#include <cstdio>
#include <string>

namespace {

using namespace neurotank;

bool write(const world& w, const std::string& path)
{
    const status saved = savetank(w, path);
    if (!saved) std::fprintf(stderr, "neurotank-fuzz-seeds: %s\n", saved.error().c_str());
    return saved.ok();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: neurotank-fuzz-seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (int fish = 1; fish <= 2; ++fish) {
        for (int pellets = 0; pellets <= 2; ++pellets) {
            for (int steps : {0, 300}) {
                world w(static_cast<std::uint32_t>(fish * 10 + pellets));
                w.drawing = 0;
                for (int i = 0; i < pellets; ++i) food::Create(w, w.rng.between(0, 800), w.rng.between(0, 600));
                for (int i = 0; i < fish; ++i)
                    Fish::Create(w, w.rng.between(0, 800), w.rng.between(0, 600), 0.0f, Fish::MakeBrain(w));
                nullplatform p;
                runfor(w, p, 1, steps);
                // One about to die, or both: the run after the load then turns over.
                if (steps && fish == 2) w.allfish[0]->hunger = 5.0f;
                if (steps && fish == 2 && pellets == 0) w.allfish[1]->hunger = 5.0f;
                ok &= write(w, folder + "/fish" + std::to_string(fish) + "-pellets" + std::to_string(pellets) +
                                   "-step" + std::to_string(steps) + ".tank");
            }
        }
    }
    return ok ? 0 : 1;
}
