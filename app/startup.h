#pragma once
// One start for the three programs: the command line read, help and
// version answered, the tank seeded or loaded, populated and announced;
// and the words the programs share: the title, the notes about saved and
// continued tanks, the name of a new tank file.

#include "app/options.h"
#include "base/result.h"
#include "system/datafile.h"
#include "system/tailedfile.h"
#include "tank/frame.h"
#include "tank/world.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace neurotank {

// One line on standard error, after the program's name, and the exit
// status that goes with it: a wrong command line, file or folder (refused)
// or work that failed (failed).
int refused(const programdef& program, const std::string& why);
int failed(const programdef& program, const std::string& why);

// The options of `program`'s command line; or, when it only asked for help
// or the version (answered on standard output), was wrong (said on standard
// error with the usage) or names a file that could not be written (a
// missing folder, a folder or a FIFO in the way), the exit status.
result<options, int> commandline(const programdef& program, int argc, char** argv);

// This program's version.
std::string_view programversion();

// --help (the usage, then `more`) or --version answered on standard
// output: the exit status; none when neither was asked.
std::optional<int> answered(const programdef& program, const options& opt, std::string_view more = {});

// The tank the options ask for: the one saved in --load, or a new one from
// --seed (the clock's seed without one), populated. `say` hears the one line
// about it, "seed S" or "continuing FILE at generation G, step S"; the
// failure says why the file would not load.
result<std::unique_ptr<world>> starttank(const options& opt, const std::function<void(const std::string&)>& say);

// The threads that may share a large tank's steps: --threads, or the cores
// the process may use, at most `mostthreads` (as far as the steps were
// measured to gain: docs/performance.md), and 1 where the program cannot
// share work. A step takes at most one of them for every 200 fish.
inline constexpr int mostthreads = 16;
int threadsfor(const options& opt);

// The run's end: the brain of fish --fish drawn to --brain, every fish's
// parameters to --brains (each replaced whole); or why not (no such fish:
// the ids the tank holds are named).
status writebrainfiles(const options& opt, const world& w);

// The head of a data file: comment lines naming the program's version, the
// seed the run started from and every setting, then the header row.
// `columns`: the first so many, as older runs wrote it.
std::string datahead(const world& w, std::size_t columns = datacolumnforms[0]);

// How a run takes its data file: a run from its seed starts it anew; a run
// that continues a tank appends only to the file of that run, whose
// comments name the tank's seed and settings and whose last row is the
// generation before the tank's (or to an empty or new file); a job resumed
// from its checkpoint appends to its own file, cut back to it.
enum class datastart { anew, continued, resumed };

// The data file of a run, opened for its rows; or why not ("cannot write
// FILE: ..." or what differs).
result<std::unique_ptr<datafile>> opendatafile(const std::string& path, const world& w, const programdef& program,
                                               datastart start);

// The phylogeny file of a run, opened for its rows, as opendatafile opens
// the data file: a continued run's file must end with the rows of the
// tank's fish as they were saved, which are cut off (they come again at the
// end); a resumed job's was cut back to its checkpoint.
result<std::unique_ptr<tailedfile>> openphylogeny(const std::string& path, const world& w, const programdef& program,
                                                  datastart start);
// "<program>: <message>" on standard error.
void complain(const programdef& program, const std::string& message);

// The watched programs' title: "neurotank: generation G", what follows it
// after a comma when given ("1.2 M steps/s", "bench"), and the settings
// that differ from the defaults: "[pellets=60 width=1000]".
std::string titletext(const world& w, std::string_view more = {});
std::string speedtext(double stepspersecond);

// A name for a new tank file that says what it holds:
// "neurotank-generation-G-step-S.tank".
std::string tankfilename(const world& w);

// What the programs say, after their name, about a tank saved to `file` or
// continued from it: "saved generation G (step S) to FILE", "continuing
// FILE at generation G, step S".
std::string savednote(const world& w, const std::string& file);
std::string continuingnote(const world& w, const std::string& file);

// The file a film named `file` replaces: the one its symbolic links name,
// as a save follows them (its .part beside it).
std::string filmtarget(const std::string& file);
// A film's kind, from its name's extension in lower case ("mp4" for
// "run.MP4"; empty for none), and whether it is one of the kinds filmed:
// mp4, webm, gif or webp.
std::string filmextension(const std::string& file);
bool filmkind(const std::string& file);

}  // namespace neurotank
