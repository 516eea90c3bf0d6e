#include "study/engines.h"

#include "study/slurmtask.h"  // the task script, study/slurm-task.sh, made at build time
#include "base/numbers.h"
#include "base/text.h"
#include "system/files.h"
#include "system/process.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <utility>

namespace neurotank {

namespace {

// The most tasks one array may have here (Slurm's MaxArraySize, 1001
// unless the cluster says otherwise).
std::size_t slurmarraysize()
{
    const auto config = programoutput({"scontrol", "show", "config"}, std::size_t{1} << 20);
    if (config) {
        const std::size_t at = config->find("MaxArraySize");
        const std::size_t eq = at == std::string::npos ? at : config->find('=', at);
        if (eq != std::string::npos) {
            const std::size_t from = config->find_first_not_of(' ', eq + 1);
            const std::size_t to = config->find_first_not_of("0123456789", from);
            if (const auto n = parsewhole<std::size_t>(std::string_view(*config).substr(from, to - from)); n && *n > 0)
                return *n;
        }
    }
    return 1001;
}

}  // namespace

std::string slurmunfit(const std::string& path)
{
    std::string out;
    for (const auto& [c, name] : {std::pair{'%', "'%'"}, std::pair{'\\', "'\\'"}, std::pair{'\n', "a line break"}})
        if (path.find(c) != std::string::npos) out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
}

namespace {

// Submits the jobs as Slurm array jobs: their ids. Each array's tasks read
// their own list of names when they start, perhaps long after.
result<std::vector<std::string>> submittoslurm(const sweepdir& d, const std::string& sweep,
                                               const std::vector<const sweepjob*>& todo, long threads)
{
    if (!haveprogram("sbatch")) return failure{"Slurm's sbatch is not on the PATH"};
    const std::filesystem::path script = d.own() / "slurm.sh", out = d.own() / "slurm";
    if (const status own = ownfolder(out); !own) return own.passon();
    if (const status own = ownfile(script); !own) return own.passon();
    if (const status saved = replacefile(script.string(), slurmtaskscript); !saved)
        return saved.within("cannot write " + script.string());
    const std::size_t most = slurmarraysize();
    const std::string stamp = std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr));
    std::vector<std::string> ids;
    for (std::size_t first = 0; first < todo.size(); first += most) {
        const std::size_t n = std::min(most, todo.size() - first);
        std::string names;
        for (std::size_t i = first; i < first + n; ++i) names += todo[i]->name + "\n";
        const std::filesystem::path list = d.own() / ("tasks-" + stamp + "-" + std::to_string(ids.size()) + ".txt");
        if (const status saved = replacefile(list.string(), names); !saved)
            return saved.within("cannot write " + list.string());
        // The task's requests: its output beside the sweep's files, its
        // requeue on a stop, SIGTERM two minutes before its time limit.
        const auto answer = programoutput(
            {"sbatch", "--parsable", "--job-name=neurotank-sweep", "--output=" + (out / "%A_%a.out").string(),
             "--open-mode=append", "--requeue", "--signal=B:TERM@120", "--array=0-" + std::to_string(n - 1),
             "--cpus-per-task=" + std::to_string(threads), script.string(), list.string(), sweep, d.root.string(),
             std::to_string(threads)},
            4096);
        if (!answer) return failure{"cannot submit to Slurm: " + answer.error()};
        const std::string id = answer->substr(0, answer->find_first_of(";\n"));
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            return failure{"sbatch answered '" + *answer + "', not a job id"};
        ids.push_back(id);
    }
    return ids;
}

// Until no task of these array jobs is in Slurm's queue (a requeued task
// waits there again).
status waitforslurm(const std::vector<std::string>& ids)
{
    // Asked of squeue every half second at first, then less often, every
    // five seconds at most.
    auto pause = std::chrono::milliseconds(500);
    for (;;) {
        const auto queued = programoutput({"squeue", "--noheader", "--format=%F"}, std::size_t{64} << 20);
        if (!queued) return failure{"cannot ask Slurm how the tasks are: " + queued.error()};
        bool any = false;
        for (const std::string_view id : splitlines(*queued))
            any = any || std::find(ids.begin(), ids.end(), id) != ids.end();
        if (!any) return done{};
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::milliseconds>(pause * 2, std::chrono::seconds(5));
    }
}

class slurm final : public engine {
public:
    slurm(bool wait, long threads, std::function<void(const std::string&)> say)
        : wait_(wait), threads_(threads), say_(std::move(say))
    {
    }
    // (Its lists of tasks are files made anew, each under a name of its own.)
    std::vector<std::string> ownfiles() const override { return {"slurm.sh"}; }
    result<std::optional<int>> run(const sweepdir& d, const std::string& sweep,
                                   const std::vector<const sweepjob*>& todo) override
    {
        const auto submitted = submittoslurm(d, sweep, todo, threads_);
        if (!submitted) return submitted.passon();
        std::string ids;
        for (const std::string& id : *submitted) ids += (ids.empty() ? "" : ":") + id;
        const std::string tasks = "submitted " + std::to_string(todo.size()) + (todo.size() == 1 ? " task" : " tasks") +
                                  " as Slurm job " + ids;
        if (!wait_) {
            say_(tasks + "; once they have ended, the same command again runs what did not finish, and " +
                 "neurotank-sweep report " + d.root.string() + " summarizes");
            return std::optional<int>{0};
        }
        say_(tasks + "; waiting for them to end");
        if (const status waited = waitforslurm(*submitted); !waited) return waited.passon();
        return std::optional<int>{};
    }

private:
    bool wait_;
    long threads_;
    std::function<void(const std::string&)> say_;
};

}  // namespace

std::unique_ptr<engine> slurmengine(bool wait, long threads, std::function<void(const std::string&)> say)
{
    return std::make_unique<slurm>(wait, threads, std::move(say));
}

}  // namespace neurotank
