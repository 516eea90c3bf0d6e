#include "study/engines.h"

#include "system/files.h"
#include "system/process.h"

#include <string_view>
#include <utility>

namespace neurotank {

namespace {

// Items for GNU parallel's --null: each ends with a NUL, so a line break
// in a folder's name is part of the name.
std::string nulitems(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& i : items) out += i + '\0';
    return out;
}

class parallel final : public engine {
public:
    parallel(long jobs, std::string sshloginfile, long threads)
        : jobs_(jobs), sshloginfile_(std::move(sshloginfile)), threads_(threads)
    {
    }
    result<std::optional<int>> run(const sweepdir& d, const std::string& sweep,
                                   const std::vector<const sweepjob*>& todo) override;
    std::vector<std::string> ownfiles() const override
    {
        std::vector<std::string> files = {"program.txt", "folder.txt", "todo.txt", "joblog.txt"};
        if (!sshloginfile_.empty()) files.emplace_back("sshlogins.txt");
        return files;
    }

private:
    long jobs_;
    std::string sshloginfile_;
    long threads_;
};

result<std::optional<int>> parallel::run(const sweepdir& d, const std::string& sweep,
                                         const std::vector<const sweepjob*>& todo)
{
    if (!haveprogram("parallel")) return failure{"GNU parallel is not installed (Debian's package parallel)"};
    std::vector<std::string> names;
    for (const sweepjob* j : todo) names.push_back(j->name);
    // GNU parallel reads the program, the folder and the names from files
    // as input items, which it quotes, and runs in the sweep's own folder,
    // so that no name the user gave is in its command line, where {} and
    // {= =} would be read as its own.
    const std::pair<const char*, std::string> lists[] = {
        {"program.txt", nulitems({sweep})}, {"folder.txt", nulitems({d.root.string()})}, {"todo.txt", nulitems(names)}};
    for (const auto& [file, text] : lists) {
        const std::filesystem::path p = d.own() / file;
        if (const status own = ownfile(p); !own) return own.passon();
        if (const status saved = replacefile(p.string(), text); !saved)
            return saved.within("cannot write " + p.string());
    }
    if (const status own = ownfile(d.own() / "joblog.txt"); !own) return own.passon();
    // Stopped, GNU parallel sends each job SIGTERM and gives it time to
    // save its checkpoint before SIGKILL.
    std::vector<std::string> cmd = {"parallel", "--will-cite", "--null", "--link", "--halt", "never", "--termseq",
                                    "TERM,30000,KILL,25", "--joblog", "joblog.txt", "--jobs",
                                    // A job every `threads` cores of each machine.
                                    jobs_ ? std::to_string(jobs_) : std::to_string(std::max(1L, 100 / threads_)) + "%"};
    if (!sshloginfile_.empty()) {
        const auto machines = readwholefile(sshloginfile_, 1 << 20);
        if (!machines) return machines.within("cannot read " + sshloginfile_);
        const std::filesystem::path copy = d.own() / "sshlogins.txt";
        if (const status own = ownfile(copy); !own) return own.passon();
        if (const status saved = replacefile(copy.string(), *machines); !saved)
            return saved.within("cannot write " + copy.string());
        cmd.insert(cmd.end(), {"--sshloginfile", "sshlogins.txt"});
    }
    cmd.insert(cmd.end(), {"env", "--", "{1}", "job", "--threads", std::to_string(threads_), "{2}", "{3}",
                           "::::", "program.txt", "::::", "folder.txt", "::::", "todo.txt"});
    const auto ran = runprogram(cmd, {d.own().string(), {}});
    if (!ran) return ran.passon();
    return std::optional<int>{};
}

}  // namespace

std::unique_ptr<engine> parallelengine(long jobs, std::string sshloginfile, long threads)
{
    return std::make_unique<parallel>(jobs, std::move(sshloginfile), threads);
}

}  // namespace neurotank
