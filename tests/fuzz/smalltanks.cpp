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
                nullconsole none;
                runfor(w, p, none, 1, steps);
                // One about to die, or both: the run after the load then turns over.
                if (steps && fish == 2) w.allfish[0]->hunger = 5.0f;
                if (steps && fish == 2 && pellets == 0) w.allfish[1]->hunger = 5.0f;
                ok &= write(w, folder + "/fish" + std::to_string(fish) + "-pellets" + std::to_string(pellets) +
                                   "-step" + std::to_string(steps) + ".tank");
            }
        }
    }
    // A tank after its first turnover (children with parents, a tree of
    // lines), and tanks one change away from a fault that a loader check
    // keeps out, so that the fuzzer meets them even with the check gone:
    // a second fish whose brain is the one network but for one digit, and
    // a second first fish whose id is the first's but for one digit.
    {
        tanksettings s;
        s.fish = 3, s.survivors = 2, s.pellets = 1;
        world w(7, s);
        w.drawing = 0;
        populate(w);
        nullplatform p;
        nullconsole none;
        runfor(w, p, none, 1, 1000000);
        ok &= write(w, folder + "/after-turnover.tank");
    }
    world two(5);
    two.drawing = 0;
    for (int i = 0; i < 2; ++i)
        Fish::Create(two, 100.0f + 200.0f * static_cast<float>(i), 100.0f, 0.0f, Fish::MakeBrain(two));
    const auto text = writetank(two);
    ok &= text.ok();
    if (text.ok()) {
        const auto save = [&](const std::string& name, std::string t) {
            std::FILE* f = std::fopen((folder + "/" + name).c_str(), "w");
            ok &= f && std::fwrite(t.data(), 1, t.size(), f) == t.size();
            if (f) std::fclose(f);
        };
        const auto line = [](const std::string& t, const std::string& start) {
            const std::size_t at = t.find("\n" + start) + 1;
            return std::pair{at, t.find('\n', at) - at};
        };
        // One network, and the second fish's brain still 1.
        std::string shared = *text;
        const auto [second, secondlength] = line(shared, "net ");
        const auto [third, thirdlength] = line(shared.substr(second + secondlength), "net ");
        (void)third;
        shared.erase(second + secondlength + 1, thirdlength + 1);
        shared.replace(shared.find("\nallnets 2\n"), 11, "\nallnets 1\n");
        save("near-shared-brain.tank", shared);
        // The second fish's id and founder 3 (above nextid) where 1 would
        // make it the first fish's twin; one node.
        std::string twin = *text;
        const auto [fish2, fish2length] = line(twin.substr(line(twin, "fish ").first), "fish ");
        const std::size_t at = line(twin, "fish ").first + fish2;
        std::string f2 = twin.substr(at, fish2length);
        f2.replace(f2.rfind(" 2 0 2 0 "), 9, " 3 0 1 0 ");
        twin.replace(at, fish2length, f2);
        const auto [node2, node2length] = line(twin, "node 2 ");
        twin.erase(node2, node2length + 1);
        twin.replace(twin.find("\nlineage 2\n"), 11, "\nlineage 1\n");
        save("near-twin-fish.tank", twin);
    }
    return ok ? 0 : 1;
}
