// A sweep's folder without any engine: what each job's files say of it,
// the sweep's own files, and the one experiment a folder holds.

#include "study/sweepfolder.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace neurotank {
namespace {

namespace fs = std::filesystem;

// Scratch folder of one test, emptied on construction and removed on destruction. The process id
// keeps test programs running side by side apart, and the test's name keeps tests apart. Within
// one test the path is the same each time, so only one may be alive at once: a second would wipe
// the first's files.
struct folder {
    fs::path root = fs::path(::testing::TempDir()) / ("sweepfolder-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    folder()
    {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~folder() { fs::remove_all(root); }
    // Takes a path relative to root and makes the folders above it first, so a test can name a
    // file deep in the layout straight away. The stream is a temporary, closed at the end of its
    // statement, so the text is on disk before the code under test reads it.
    void write(const fs::path& p, const std::string& text) const
    {
        fs::create_directories((root / p).parent_path());
        std::ofstream(root / p) << text;
    }
};

// The files of a job of two generations, finished: a whole tank at
// generation 2, a log and a data file that end with generation 1.
const std::string tank = "neurotank-tank 2\nstartseed 1\nsettings fish=21\ngeneration 2\nsimstep 0\nend\n";
// Generations count from 0, so a job of two ends with generation 1 here while its tank already
// stands at 2.
const std::string logtext = "0  length: 900\ngood 1\n1  length: 950\nbad 2\ngood 3\n";
const std::string datatext = "# neurotank\ngeneration,length\n0,900\n1,950\n";

TEST(SweepFolder, AJobHasFinishedWhenItsFilesSaySo)
{
    struct row {
        const char* name;
        std::string tank, log, data;
        bool checkpoint;
        jobstate state;
        const char* why;  // what whynot says, in part
    };
    // Each row but the first two spoils or leaves out one of the finished job's files, so the
    // expected reason can come from that file alone. The tank cut to 40 characters stops at
    // "settings fi", before its generation and end lines; the data file cut by one character loses
    // only its last newline, and even that counts as unfinished.
    for (const row& r : {
             row{"finished", tank, logtext, datatext, true, jobstate::finished, ""},
             row{"missing", "", "", "", false, jobstate::missing, "not started yet: queued"},
             row{"stopped", "", logtext, datatext, true, jobstate::interrupted, "stopped part way"},
             row{"a tank cut short", tank.substr(0, 40), logtext, datatext, true, jobstate::interrupted, "cut short"},
             row{"a tank of another generation", "neurotank-tank 2\ngeneration 1\nend\n", logtext, datatext, true,
                 jobstate::interrupted, "not at generation 2"},
             row{"a log a generation short", tank, "0  length: 900\ngood 1\n", datatext, true, jobstate::interrupted,
                 "log.txt does not end with generation 1"},
             row{"no data file", tank, logtext, "", true, jobstate::interrupted, "data.csv"},
             row{"a data row cut short", tank, logtext, datatext.substr(0, datatext.size() - 1), true,
                 jobstate::interrupted, "data.csv does not end with generation 1"},
         }) {
        // Made afresh for each row, so no file of the row before is left to change the verdict.
        folder f;
        const sweepdir d{f.root};
        const sweepjob j{"seed-1", "", 1, {}};
        if (!r.tank.empty()) f.write("runs/seed-1/tank.txt", r.tank);
        if (!r.log.empty()) f.write("runs/seed-1/log.txt", r.log);
        if (!r.data.empty()) f.write("runs/seed-1/data.csv", r.data);
        if (r.checkpoint) f.write("runs/seed-1/checkpoint.txt", "neurotank-checkpoint 1 log 0 data 0\n");
        EXPECT_EQ(jobfinished(d, j, 2).ok(), r.state == jobstate::finished) << r.name;
        EXPECT_EQ(stateof(d, j, 2), r.state) << r.name;
        // The finished row has no reason to look for: its empty text would be found in any string.
        if (r.state != jobstate::finished)
            EXPECT_NE(whynot(d, j, 2).find(r.why), std::string::npos) << r.name << ": " << whynot(d, j, 2);
    }
}

TEST(SweepFolder, AJobAnotherProcessHoldsIsRunning)
{
    folder f;
    const sweepdir d{f.root};
    f.write("runs/seed-1/tank.txt", tank);
    f.write("runs/seed-1/log.txt", logtext);
    f.write("runs/seed-1/data.csv", datatext);
    // The lock file has to exist beforehand, since the open below does not create it; that open
    // also fails if lock() names another path.
    f.write("sweep/locks/seed-1.lock", "");
    const sweepjob j{"seed-1", "", 1, {}};
    const int fd = ::open(d.lock("seed-1").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file, not to the process, so a separate open of the same file
    // conflicts with it even here, and no second process is needed.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // The files alone would say finished, so a held lock outranks them.
    EXPECT_EQ(stateof(d, j, 2), jobstate::running);
    ::close(fd);
    // Closing the only descriptor drops the lock but leaves its file: the file's mere presence
    // does not make a job running.
    EXPECT_EQ(stateof(d, j, 2), jobstate::finished);
}

// Nothing planted in the folder is written through: a link, a folder or a
// FIFO where a file of the sweep's goes is refused; a file or nothing is
// fine.
TEST(SweepFolder, OnlyFilesOfItsOwnAreWritten)
{
    folder f;
    f.write("file", "x");
    // The link leads to a file that is accepted under its own name, so what is refused is the link
    // itself.
    fs::create_symlink(f.root / "file", f.root / "link");
    fs::create_directory(f.root / "dir");
    ASSERT_EQ(::mkfifo((f.root / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(ownfile(f.root / "file").ok());
    EXPECT_TRUE(ownfile(f.root / "nothing").ok());
    for (const char* bad : {"link", "dir", "fifo"}) {
        const status own = ownfile(f.root / bad);
        ASSERT_FALSE(own.ok()) << bad;
        EXPECT_NE(own.error().find("not a file of the sweep's own"), std::string::npos) << own.error();
    }
    EXPECT_TRUE(ownfolder(f.root / "dir").ok());
    EXPECT_TRUE(ownfolder(f.root / "new").ok());
    EXPECT_TRUE(fs::is_directory(f.root / "new"));
    // Again the target passes on its own, as checked above, and only the link to it is refused.
    fs::create_directory_symlink(f.root / "dir", f.root / "dirlink");
    EXPECT_FALSE(ownfolder(f.root / "dirlink").ok());
    EXPECT_FALSE(ownfolder(f.root / "file").ok());
}

// A folder holds one experiment: it may grow, never change or shrink.
TEST(SweepFolder, AFolderHoldsOneExperimentThatMayOnlyGrow)
{
    folder f;
    const sweepdir d{f.root};
    // The text must parse as an experiment first, so that a refusal in the rows comes from
    // adoptfolder and not from the reader.
    const auto adopt = [&](const std::string& text) {
        const auto e = readexperiment(text);
        EXPECT_TRUE(e.ok()) << text;
        return adoptfolder(d, *e, text);
    };
    ASSERT_TRUE(adopt("pellets = 21, 30\nseeds = 1-2\ngenerations = 5\n").ok());
    struct row {
        const char* text;
        const char* refused;  // nullptr: taken
    };
    // The rows share one folder and their order matters: the first two enlarge the experiment to
    // seeds 1-3 and pellets 21, 30 and 40, and the later ones are held against that. Writing 021
    // for 21 is no change, as values count and not their spelling. More generations are not
    // growth: 6 in place of 5 makes another experiment.
    for (const row& r : {row{"pellets = 21, 30\nseeds = 1-3\ngenerations = 5\n", nullptr},
                         row{"pellets = 021, 30, 40\nseeds = 1-3\ngenerations = 5\n", nullptr},
                         row{"pellets = 21, 30\nseeds = 1-3\ngenerations = 6\n", "another experiment"},
                         row{"mutation = 50\nseeds = 1-3\ngenerations = 5\n", "another experiment"},
                         row{"pellets = 21, 30, 40\nseeds = 1, 3\ngenerations = 5\n", "leaves out (seed 2)"},
                         row{"pellets = 30, 40\nseeds = 1-3\ngenerations = 5\n", "leaves out (pellets 21)"}}) {
        const status s = adopt(r.text);
        if (!r.refused) {
            EXPECT_TRUE(s.ok()) << r.text << s.error();
            continue;
        }
        ASSERT_FALSE(s.ok()) << r.text;
        EXPECT_NE(s.error().find(r.refused), std::string::npos) << s.error();
    }
}

}  // namespace
}  // namespace neurotank
