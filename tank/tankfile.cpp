/*
 * Saves a tank as text, one record to a line, and loads it again with its floats kept to the bit;
 * a plain tankstate stands between text and world in both directions. A load runs one reader over
 * the text: readall calls the section functions in file order, each filling its part of the shared
 * tankstate and leaning on limits that earlier sections set, and checkreferences then ties the
 * sections together. Only after that does applystate change the world, so a refused text leaves it
 * as it was. A save gathers the world with statefrom and prints it with writeall. Fish, networks,
 * neurons and connections refer to one another by position in a registry, not by pool slot,
 * because slots need not be the same after a load.
 */
#include "tank/tankfile.h"

#include "brain/neuralnet.h"
#include "base/bits.h"
#include "base/numbers.h"
#include "tank/braintemplate.h"
#include "tank/frame.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <optional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace neurotank {

namespace {

// ---- Numbers ---------------------------------------------------------------
//
// A float is written as the shortest decimal that reads back to the same
// bits (std::to_chars), which covers -0, subnormals and infinities; a NaN
// has no decimal that keeps its payload, so it is written as its bit
// pattern, "nan:7fc00000".

void putfloat(std::string& out, float v)
{
    char buf[32];
    if (std::isnan(v)) {
        const auto res = std::to_chars(buf, buf + sizeof buf, bitcast<std::uint32_t>(v), 16);
        out += "nan:";
        // to_chars writes no leading zeros, while readfloat takes exactly eight hexadecimal
        // digits, so the width is made up here before the digits are added.
        out.append(std::string(8 - static_cast<std::size_t>(res.ptr - buf), '0'));
        out.append(buf, res.ptr);
        return;
    }
    appendfloat(out, v);
}

template <class Int>
void putint(std::string& out, Int v)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// Takes back what putfloat writes and refuses other spellings with nullopt. The "nan:" branch must
// come first, since those words are bit patterns and not decimals.
std::optional<float> readfloat(std::string_view t)
{
    if (t.starts_with("nan:")) {
        const std::string_view hex = t.substr(4);
        std::uint32_t bits = 0;
        const auto res = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
        // All three tests are needed: from_chars would accept fewer than eight digits, and it
        // stops without an error at the first character that is no digit, which only the
        // comparison of res.ptr with the end shows.
        if (hex.size() != 8 || res.ec != std::errc{} || res.ptr != hex.data() + hex.size()) return std::nullopt;
        const float v = bitcast<float>(bits);
        // The bit form is for NaNs alone: "nan:3f800000" holds the bits of 1.0 and is refused, so
        // an ordinary number cannot come in through this branch.
        if (!std::isnan(v)) return std::nullopt;
        return v;
    }
    // Only what the writer writes: no "+", no NaN without its bits.
    if (t.empty() || t.front() == '+') return std::nullopt;
    const auto v = parsefloat(t);
    if (!v || std::isnan(*v)) return std::nullopt;
    return v;
}

// A double (the chart's means) exactly, in C's hexadecimal form ("%a"),
// which reads back to the same bits everywhere; only finite ones.
void putdouble(std::string& out, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    out += buf;
}

std::optional<double> readdouble(std::string_view t)
{
    // Only what the writer writes: "0x1.8p+3", "-0x0p+0".
    const std::string_view body = t.starts_with("-") ? t.substr(1) : t;
    // strtod alone would also take leading blanks, decimals, "inf" and "nan". Demanding the "0x"
    // prefix and this small set of characters rules them out before it is called; the minus sign
    // is set aside only for this test, and strtod still sees it.
    if (!body.starts_with("0x") || body.find_first_not_of("0123456789abcdefx.p+-") != std::string_view::npos)
        return std::nullopt;
    // strtod reads up to a terminating zero, which a view into the middle of the text does not
    // have, so the word is copied first.
    const std::string text(t);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole word must have been used up, so "0x1p+3p" fails here although its characters pass
    // the filter. An exponent too large for a double comes back from strtod as infinity and is
    // refused by the same line.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ---- The state as read, before any of it reaches a world ------------------

struct fishstate {
    float x, y, angle, anglespd, hunger;
    std::int32_t heartcount;
    std::uint8_t hearton, alive;
    std::int64_t life;
    std::int32_t gen;
    std::uint32_t brain;  // position in allnets
    std::int64_t eaten = 0;
    std::int64_t id = 0, parent = 0, founder = 0, lifeeaten = 0;
    std::int32_t depth = 0, mutations = 0, turnovers = 0;
};
// One node of the kept tree of descent; parent is 0 for a root.
struct nodestate {
    std::int64_t id, parent;
    std::int32_t origin;
};
struct netstate {
    std::vector<std::uint32_t> neurons;      // positions in allneurons
    std::vector<std::uint32_t> connections;  // positions in allconnections
};
struct neuronstate {
    std::uint32_t name;  // brainnames
    float energy, threshold;
};
struct connectionstate {
    std::uint32_t src, dest;  // positions in allneurons
    float weight, energy;
};
// Everything a file holds, in one value that both directions share. The scalars without
// initialisers have no meaning until readcounters or statefrom has set them, while settings,
// eaten, nextid and startseed have usable defaults for files too old to carry them. An empty
// startseed is written as "unknown".
struct tankstate {
    std::optional<std::uint32_t> startseed;
    tanksettings settings;
    std::vector<settingchange> changes;
    generationhistory history;
    std::int32_t generation;
    std::int64_t simstep, survivorstep;
    std::uint8_t survivorset;
    std::int32_t alivecount;
    std::uint32_t version = tankversion;
    std::int64_t eaten = 0;
    std::int64_t nextid = 1;
    randomsource::state random;
    std::vector<food> pellets;
    std::vector<fishstate> fish;
    std::vector<nodestate> lineage;
    std::vector<netstate> nets;
    std::vector<neuronstate> neurons;
    std::vector<connectionstate> connections;
};

// ---- Reading ---------------------------------------------------------------

// Far longer than any line a tank has (the random source's, about 7,000
// characters), far shorter than a line that could cost much to split.
constexpr std::size_t longestline = 16384;

// Walks the text line by line, splits the current line into words and keeps the first error. The
// checking methods return false after setting the error, so callers chain them with || and stop at
// the first failure. They index words directly, so shape or next has to have established the
// number of words before integer or real is called.
class reader {
public:
    explicit reader(std::string_view text) : text_(text) {}

    lineerror error;

    // The next line, split at single blanks; false (with the error set)
    // at the end of the text.
    bool next(std::string_view expect)
    {
        if (pos_ >= text_.size()) return fail("the file ends here; expected " + std::string(expect), lineno_ + 1);
        // A last line without its line feed is refused rather than read, so a text cut off in the
        // middle of a number cannot pass as one with a shorter number.
        const std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            return fail("the file ends in the middle of a line; expected " + std::string(expect), lineno_ + 1);
        const std::string_view line = text_.substr(pos_, end - pos_);
        // The position and the line number move on before the line is looked at, so a failure
        // below, or later in a caller, names the line just read. Lines count from 1.
        pos_ = end + 1;
        ++lineno_;
        // Refused before they are split: a line of a tank is at most some
        // seven thousand characters (the random source's), and never blank.
        if (line.size() > longestline)
            return fail("a line of more than " + std::to_string(longestline) + " characters; expected " +
                        std::string(expect));
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            return fail("an empty line; expected " + std::string(expect));
        if (line.back() == '\r')
            return fail(
                "the line ends in a carriage return (Windows line endings); a tank's lines end in a "
                "line feed alone");
        words.clear();
        // The bound is <= and not < so that a blank at the end yields a last, empty word: "food 1
        // " has 7 characters and splits into "food", "1" and "". Two blanks in a row likewise give
        // an empty word between them. shape then finds one word too many, so stray blanks are
        // refused and not skipped.
        for (std::size_t a = 0; a <= line.size();) {
            std::size_t b = line.find(' ', a);
            if (b == std::string_view::npos) b = line.size();
            words.push_back(line.substr(a, b - a));
            a = b + 1;
        }
        return true;
    }
    bool atend() const { return pos_ >= text_.size(); }
    std::size_t line() const { return lineno_; }
    // Lines left: a count can be no larger.
    std::size_t linesleft() const
    {
        // Only finished lines are counted, in keeping with next, which refuses an unfinished one.
        // Each call scans the whole rest of the text, so it belongs at a section's count line and
        // not inside the loop over its entries.
        std::size_t n = 0;
        for (std::size_t i = pos_; i < text_.size(); ++i) n += text_[i] == '\n';
        return n;
    }

    bool fail(std::string what, std::size_t line = 0)
    {
        // A line of 0 stands for the current one. Checks that run after their section has been
        // read pass the line themselves, because the reader has moved on by then.
        error = {line ? line : lineno_, std::move(what)};
        return false;
    }

    // The line is `keyword` and `count` more words.
    bool shape(std::string_view keyword, std::size_t count, std::string_view form)
    {
        if (!next(form)) return false;
        // words[0] exists here because next refuses blank lines and otherwise pushes at least one
        // word. The exact count is what lets callers use words[1] to words[count] without further
        // tests.
        if (words[0] != keyword || words.size() != count + 1) return fail("expected " + std::string(form));
        return true;
    }

    template <class Int>
    bool integer(std::size_t i, Int lo, Int hi, Int& out, std::string_view field)
    {
        // The limits belong to the field and not just to its type, and both ends are allowed.
        // Where hi is below lo no value passes, which callers use: with nextid at 1 a fish's id
        // would have to lie from 1 to 0, so such a file can hold no fish. out is left alone on
        // failure.
        const auto v = parsewhole<Int>(words[i]);
        if (!v || *v < lo || *v > hi)
            return fail(std::string(field) + " must be a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", not '" + std::string(words[i]) + "'");
        out = *v;
        return true;
    }
    // The type of out picks the format: a double must be in the hexadecimal form and finite, while
    // a float, in the overload below, is a decimal or a NaN's bits. Changing a member from one
    // type to the other therefore changes the file format.
    bool real(std::size_t i, double& out, std::string_view field)
    {
        const auto v = readdouble(words[i]);
        if (!v)
            return fail(std::string(field) + " must be a finite number in hexadecimal form, not '" +
                        std::string(words[i]) + "'");
        out = *v;
        return true;
    }
    bool real(std::size_t i, float& out, std::string_view field)
    {
        const auto v = readfloat(words[i]);
        if (!v) return fail(std::string(field) + " must be a number, not '" + std::string(words[i]) + "'");
        out = *v;
        return true;
    }
    // "<keyword> <count>", the count no larger than the lines that follow.
    bool count(std::string_view keyword, std::size_t& out)
    {
        if (!shape(keyword, 1, std::string(keyword) + " <count>")) return false;
        std::uint32_t n = 0;
        if (!integer<std::uint32_t>(1, 0, std::numeric_limits<std::uint32_t>::max() - 1, n, keyword)) return false;
        // The lines left include those of later sections, so this is a loose limit. It is enough
        // to keep each loop over n from running past the size of the text; tighter limits follow
        // in the callers.
        if (n > linesleft())
            return fail(std::string(keyword) + " promises " + std::to_string(n) + " lines; fewer follow");
        out = n;
        return true;
    }

    // The words of the current line, as views into the text handed to the constructor. The next
    // call of next clears the list, so an index or a word count holds for one line only.
    std::vector<std::string_view> words;

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t lineno_ = 0;
};

// A network has one neuron for each name, so the number of names is also the number of neurons.
constexpr std::uint32_t templateneurons = brainnames::count;

bool readstart(reader& r, tankstate& t);
bool readchanges(reader& r, tankstate& t);
bool readcounters(reader& r, tankstate& t);

bool readheader(reader& r, tankstate& t)
{
    if (!r.next("the first line")) return false;
    const std::string expected = std::string(tankformat) + " " + std::to_string(tankversion);
    // A second word that is no number means this is not a tank file at all; a number out of range
    // gets the message about versions below. Having parsed here is also what allows the
    // dereference on the next line.
    if (r.words.size() != 2 || r.words[0] != tankformat || !parsewhole<std::uint32_t>(r.words[1]))
        return r.fail("not a tank file (it should begin with '" + expected + "')");
    const std::uint32_t version = *parsewhole<std::uint32_t>(r.words[1]);
    t.version = version;
    if (version < 1 || version > static_cast<std::uint32_t>(tankversion))
        return r.fail("this is a tank file of version " + std::string(r.words[1]) +
                      "; this program reads versions 1 to " + std::to_string(tankversion));
    // Version 1 has neither a startseed nor a settings line. Its settings stay at the defaults of
    // tanksettings, and the later limits on pellets and fish are then taken from those defaults.
    if (version < 2) {
        t.startseed.reset();
        return readcounters(r, t);
    }
    return readstart(r, t) && readcounters(r, t);
}

// "startseed <seed or unknown>" and "settings <name=value ...>" (version 2
// on): where the run started.
bool readstart(reader& r, tankstate& t)
{
    if (!r.shape("startseed", 1, "startseed <seed or unknown>")) return false;
    if (r.words[1] != "unknown") {
        std::uint32_t seed = 0;
        if (!r.integer<std::uint32_t>(1, 0, UINT32_MAX, seed, "startseed")) return false;
        t.startseed = seed;
    }
    constexpr std::size_t count = std::size(settingtable);
    if (!r.shape("settings", count, "settings <name=value for each of the " + std::to_string(count) + ">"))
        return false;
    tanksettings s;
    // Names are matched by position against settingtable, so a setting that is missing, doubled or
    // out of place fails at the first word that differs. The word is cut at its first '=', and
    // each accepted value is laid over the settings built so far.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view word = r.words[1 + i];
        const std::size_t eq = word.find('=');
        if (eq == std::string_view::npos || word.substr(0, eq) != settingtable[i].name)
            return r.fail("expected " + std::string(settingtable[i].name) + "=<value>, not '" + std::string(word) +
                          "'");
        auto next = withsetting(s, settingtable[i].name, word.substr(eq + 1));
        if (!next) return r.fail(next.error());
        s = *next;
    }
    // Run once all the values are in, so that checksettings sees the set as a whole. The settings
    // reach t only after it agrees, and the later sections take their limits from them.
    if (const status ok = checksettings(s); !ok) return r.fail(ok.error());
    t.settings = s;
    return t.version < 4 || readchanges(r, t);
}

// "changes N" and N lines "change GENERATION STEP NAME FROM TO" (version 4
// on): the settings changed on a loaded tank, in order, each value as the
// settings line writes it; undone from the last, each must lead to the
// settings after it.
bool readchanges(reader& r, tankstate& t)
{
    std::size_t n = 0;
    if (!r.count("changes", n)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        settingchange& c = t.changes.emplace_back();
        if (!r.shape("change", 5, "change <generation> <step> <name> <from> <to>") ||
            !r.integer<std::int32_t>(1, 0, lastgeneration, c.generation, "the change's generation") ||
            !r.integer<std::int64_t>(2, 0, laststep, c.step, "the change's step"))
            return false;
        c.name = r.words[3], c.from = r.words[4], c.to = r.words[5];
        if (const status ok = changeable(c.name); !ok) return r.fail(ok.error());
        for (const std::string_view v : {r.words[4], r.words[5]}) {
            // The walk below compares values as text, so each must be spelled exactly as
            // settingvalue spells it. Reading the value into default settings and writing it out
            // again shows whether it is; otherwise two spellings of one number would look like a
            // break in the chain.
            const auto checked = withsetting({}, c.name, v);
            if (!checked) return r.fail(checked.error());
            if (settingvalue(*checked, c.name) != v)
                return r.fail("setting " + c.name + ": '" + std::string(v) + "' is not written as the tank writes it");
        }
        // Compared by generation first and by step within one generation. Equal pairs pass, since
        // several settings may change in the same step.
        if (i > 0 && (c.generation < t.changes[i - 1].generation ||
                      (c.generation == t.changes[i - 1].generation && c.step < t.changes[i - 1].step)))
            return r.fail("the changes must be in the order of the run");
    }
    tanksettings s = t.settings;
    // The settings line holds the values after the last change, so the walk starts there and goes
    // backwards. Take a setting that stands at 60 after the changes 40 to 50 and 50 to 60: the
    // last change must end at 60, undoing it gives 50, the first must end at 50, and undoing that
    // leaves 40. Had the first change ended at 55, the comparison of 55 with 50 would refuse the
    // file. The counter is tested before it is lowered, so an empty list runs no round.
    for (std::size_t i = t.changes.size(); i-- > 0;) {
        const settingchange& c = t.changes[i];
        if (settingvalue(s, c.name) != c.to)
            return r.fail("the change of " + c.name + " to " + c.to + " does not lead to the settings' " +
                          settingvalue(s, c.name));
        s = *withsetting(s, c.name, c.from);
    }
    return true;
}

// The program-wide values and the random source. Counters that the frame
// counts up stop short of their type's end, so no file can make them
// overflow.
bool readcounters(reader& r, tankstate& t)
{
    constexpr auto i32max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t stepmax = laststep;
    // Read into a wide integer and narrowed after the range check, since the state keeps the flag
    // in a single byte.
    std::int64_t survivorset = 0;
    if (!r.shape("generation", 1, "generation <number>") ||
        !r.integer<std::int32_t>(1, 0, lastgeneration, t.generation, "generation"))
        return false;
    if (!r.shape("simstep", 1, "simstep <number>") || !r.integer<std::int64_t>(1, 0, stepmax, t.simstep, "simstep"))
        return false;
    if (!r.shape("survivorstep", 1, "survivorstep <number>") ||
        !r.integer<std::int64_t>(1, 0, stepmax, t.survivorstep, "survivorstep"))
        return false;
    if (!r.shape("survivorset", 1, "survivorset <0 or 1>") ||
        !r.integer<std::int64_t>(1, 0, 1, survivorset, "survivorset"))
        return false;
    t.survivorset = static_cast<std::uint8_t>(survivorset);
    if (!r.shape("alivecount", 1, "alivecount <number>") ||
        !r.integer<std::int32_t>(1, 0, i32max, t.alivecount, "alivecount"))
        return false;
    // Fields that came with later versions are read only where the file has them. An older file
    // leaves eaten at 0 here, and nextid at 1 until readfish raises it past the ids it hands out.
    if (t.version >= 2 &&
        (!r.shape("eaten", 1, "eaten <number>") || !r.integer<std::int64_t>(1, 0, stepmax, t.eaten, "eaten")))
        return false;
    if (t.version >= 3 &&
        (!r.shape("nextid", 1, "nextid <number>") || !r.integer<std::int64_t>(1, 1, lastid, t.nextid, "nextid")))
        return false;
    if (!r.shape("random", 1 + randomsource::statewords, "random <used> <624 words>")) return false;
    // used may equal statewords itself, one more than the last index of the words.
    if (!r.integer<std::uint32_t>(1, 0, randomsource::statewords, t.random.used, "the random source's used count"))
        return false;
    // Word 0 is the keyword and word 1 the used count, so state word k stands at 2 + k.
    for (std::size_t k = 0; k < randomsource::statewords; ++k)
        if (!r.integer<std::uint32_t>(2 + k, 0, UINT32_MAX, t.random.words[k], "a random source word")) return false;
    return true;
}

bool readpellets(reader& r, tankstate& t)
{
    std::size_t n = 0;
    if (!r.count("allfood", n)) return false;
    // The settings must have been read by now. Fewer pellets than they allow are accepted, more
    // are not.
    if (n > static_cast<std::size_t>(t.settings.pellets))
        return r.fail("allfood promises " + std::to_string(n) + " pellets; the settings make " +
                      std::to_string(t.settings.pellets));
    // Entries are made as their lines are read, never reserved from a count.
    for (std::size_t i = 0; i < n; ++i) {
        food& f = t.pellets.emplace_back();
        if (!r.shape("food", 2, "food <x> <y>") || !r.real(1, f.x, "x") || !r.real(2, f.y, "y")) return false;
    }
    return true;
}

// Whether the next turnover keeps the tank within mostfish: it gives a
// child to each fish judged good, and those are among the fish alive and
// the dead at or past the survivor threshold (the one set, or the one the
// next frame sets while fewer than `survivors` are alive). A run keeps to
// this; a tank that did not would save one that no longer loads.
bool survivorsfit(reader& r, const tankstate& t)
{
    // Wide integers, so that doubling the sum below cannot overflow.
    std::int64_t alive = 0, late = 0;
    // With no threshold set, the current step stands in for it. readfishbody lets no dead fish
    // have a life beyond simstep, so in that case only fish that died in this very step count as
    // late.
    const std::int64_t threshold = t.survivorset ? t.survivorstep : t.simstep;
    for (const fishstate& f : t.fish) {
        if (f.alive)
            ++alive;
        else if (f.life >= threshold)
            ++late;
    }
    // Enough fish are still alive for the next frame to set no threshold, so there is no turnover
    // to make room for yet.
    if (!t.survivorset && alive >= t.settings.survivors) return true;
    // Each of these fish may stay and have a child, hence the factor of two. If mostfish gave 60,
    // then 10 alive and 20 late would just fit, as 2 * 30 is 60, while one more would make 62 and
    // be refused.
    if (2 * (alive + late) <= mostfish(t.settings)) return true;
    return r.fail(std::to_string(alive + late) +
                  " fish are alive or died at or past the survivor threshold: with a child each they would be more "
                  "than the " +
                  std::to_string(mostfish(t.settings)) + " fish a tank of these settings holds");
}

// A fish line's body: where it is, its hunger and heart, whether it lives,
// its life, generation and brain, and (version 2 on) what it ate.
bool readfishbody(reader& r, const tankstate& t, fishstate& f)
{
    constexpr std::int64_t stepmax = laststep;
    constexpr std::string_view form =
        "fish <x> <y> <angle> <anglespd> <hunger> <heartcount> <hearton> <alive> <life> "
        "<gen> <brain> <eaten> <id> <parent> <founder> <depth> <mutations> "
        "<lifeeaten> <turnovers>";
    // Version 1 ends after the brain, version 2 after what it ate.
    const std::size_t words = t.version >= 3 ? 19 : t.version >= 2 ? 12 : 11;
    // Cuts the form shown in an error to the fields this version has. Round 0 finds the blank
    // after "fish" and round k the one after field k, so for version 1, with 11 fields, the last
    // round stops right after "<brain>". With all 19 fields the last search finds no blank and
    // returns npos, and substr then keeps the whole form.
    std::size_t end = 0;
    for (std::size_t k = 0; k <= words; ++k) end = form.find(' ', end + 1);
    std::int32_t hearton = 0, alive = 0;
    // The chain stops at the first check that fails, and its order matters: alive is read before
    // life because it decides life's range, 0 to laststep for a living fish and 1 to simstep for a
    // dead one. The NaN test joins the chain by negating fail, which sets the message and returns
    // false, so the negation makes the condition true. simstep and generation serve as limits, so
    // readcounters must have run.
    if (!r.shape("fish", words, form.substr(0, end)) || !r.real(1, f.x, "x") || !r.real(2, f.y, "y") ||
        !r.real(3, f.angle, "angle") || !r.real(4, f.anglespd, "anglespd") || !r.real(5, f.hunger, "hunger") ||
        (std::isnan(f.hunger) && !r.fail("hunger must be a number, not NaN (such a fish would never die)")) ||
        !r.integer<std::int32_t>(6, 0, 20, f.heartcount, "heartcount") ||
        !r.integer<std::int32_t>(7, 0, 1, hearton, "hearton") || !r.integer<std::int32_t>(8, 0, 1, alive, "alive") ||
        (alive ? !r.integer<std::int64_t>(9, 0, stepmax, f.life, "life")
               : !r.integer<std::int64_t>(9, 1, t.simstep, f.life, "a dead fish's life (the step it died in)")) ||
        !r.integer<std::int32_t>(10, 0, t.generation, f.gen, "gen (the generation it was born in)") ||
        !r.integer<std::uint32_t>(11, 0, UINT32_MAX - 1, f.brain, "brain") ||
        (t.version >= 2 && !r.integer<std::int64_t>(12, 0, stepmax, f.eaten, "eaten")))
        return false;
    f.hearton = static_cast<std::uint8_t>(hearton);
    f.alive = static_cast<std::uint8_t>(alive);
    return true;
}

// A fish line's place in its line of descent (version 3 on). Ids come in
// order of birth: a parent is older than its child, and a founder no
// younger; so no line of descent can close on itself.
bool readfishline(reader& r, const tankstate& t, fishstate& f)
{
    // id comes first because the next two limits are taken from it: for id 7 the parent lies from
    // 0 to 6 and the founder from 1 to 7. depth and turnovers depend on gen, which readfishbody
    // has set: a fish born in generation 3 of a tank now in generation 5 has a depth of at most 3
    // and at most 2 turnovers.
    if (!r.integer<std::int64_t>(13, 1, t.nextid - 1, f.id, "id (below nextid)") ||
        !r.integer<std::int64_t>(14, 0, f.id - 1, f.parent, "parent (0 or an id below the fish's)") ||
        !r.integer<std::int64_t>(15, 1, f.id, f.founder, "founder (an id up to the fish's)") ||
        !r.integer<std::int32_t>(16, 0, f.gen, f.depth, "depth (at most the generation it was born in)") ||
        !r.integer<std::int32_t>(17, 0, static_cast<std::int32_t>(templateneurons + templatewiring.size()), f.mutations,
                                 "mutations") ||
        !r.integer<std::int64_t>(18, 0, laststep, f.lifeeaten, "lifeeaten") ||
        !r.integer<std::int32_t>(19, 0, t.generation - f.gen, f.turnovers,
                                 "turnovers (at most the generations since its birth)"))
        return false;
    // Having no parent, being one's own founder and having depth 0 must be all true or all false.
    // Fish 7 with parent 0, founder 7 and depth 0 passes; with parent 3 and founder 7 it fails on
    // the first comparison.
    if ((f.parent == 0) != (f.founder == f.id) || (f.parent == 0) != (f.depth == 0))
        return r.fail("a first fish (parent 0) is its own founder at depth 0, and only a first fish is");
    return true;
}

bool readfish(reader& r, tankstate& t, std::size_t& firstline)
{
    std::size_t n = 0;
    if (!r.count("allfish", n)) return false;
    firstline = r.line() + 1;
    if (static_cast<std::int64_t>(n) > mostfish(t.settings))
        return r.fail("allfish promises " + std::to_string(n) + " fish; a tank of these settings holds at most " +
                      std::to_string(mostfish(t.settings)));
    if (t.alivecount > static_cast<std::int64_t>(n)) return r.fail("alivecount is larger than the number of fish");
    // Fish may stand in any order of id, so comparing each with the one before would not find
    // every duplicate.
    std::unordered_set<std::int64_t> ids;
    for (std::size_t i = 0; i < n; ++i) {
        fishstate& f = t.fish.emplace_back();
        if (!readfishbody(r, t, f)) return false;
        // Three fish get the ids 1, 2 and 3, and nextid ends at 4. Their parent and depth stay at
        // 0, which agrees with the rule that readfishline keeps for first fish.
        if (t.version < 3) {
            // Before fish had ids: in registry order, each its own founder.
            f.id = f.founder = static_cast<std::int64_t>(i) + 1;
            t.nextid = f.id + 1;
            continue;
        }
        if (!readfishline(r, t, f)) return false;
        if (!ids.insert(f.id).second) return r.fail("fish id " + std::to_string(f.id) + " is taken twice");
    }
    return survivorsfit(r, t);
}

// "lineage <count>", then "node <id> <parent> <origin>" in order of id: the
// kept tree, each node's parent an earlier node (or 0). Every fish is a
// node; a node that is not a fish parts two lines or more.
bool readlineage(reader& r, tankstate& t)
{
    if (t.version < 3) {
        // Without a recorded descent each fish becomes a root of its own, with the generation it
        // was born in as its origin. The ids were just given out in rising order, so these nodes
        // are in order of id too.
        for (const fishstate& f : t.fish) t.lineage.push_back({f.id, 0, f.gen});
        return true;
    }
    std::size_t n = 0;
    if (!r.count("lineage", n)) return false;
    // Every node not a fish parts two lines or more: fewer nodes than
    // twice the fish.
    if (n > 0 && n >= 2 * t.fish.size())
        return r.fail("lineage promises " + std::to_string(n) + " nodes; " + std::to_string(t.fish.size()) +
                      " fish and the ancestors where their lines part are fewer than " +
                      std::to_string(2 * t.fish.size()));
    const std::size_t first = r.line() + 1;
    std::unordered_map<std::int64_t, std::size_t> at;  // id -> position
    // Children counted per node, at the same index as t.lineage.
    std::vector<std::uint32_t> kids;
    constexpr auto i32min = std::numeric_limits<std::int32_t>::min(), i32max = std::numeric_limits<std::int32_t>::max();
    for (std::size_t i = 0; i < n; ++i) {
        nodestate& s = t.lineage.emplace_back();
        if (!r.shape("node", 3, "node <id> <parent> <origin>") ||
            !r.integer<std::int64_t>(1, 1, t.nextid - 1, s.id, "id (below nextid)") ||
            !r.integer<std::int64_t>(2, 0, s.id - 1, s.parent, "parent (0 or an id below the node's)") ||
            !r.integer<std::int32_t>(3, i32min, i32max, s.origin, "origin"))
            return false;
        if (i > 0 && s.id <= t.lineage[i - 1].id) return r.fail("nodes come in order of id, each once");
        if (s.parent != 0) {
            // Only nodes already read are in the map, so this one lookup proves both that the
            // parent exists and that it comes earlier. The node itself is entered after the check.
            const auto p = at.find(s.parent);
            if (p == at.end()) return r.fail("parent " + std::to_string(s.parent) + " is not a node of the lineage");
            ++kids[p->second];
        }
        at[s.id] = i;
        kids.push_back(0);
    }
    std::unordered_map<std::int64_t, std::size_t> fishat;
    for (std::size_t k = 0; k < t.fish.size(); ++k) fishat[t.fish[k].id] = k;
    // This has to wait until all nodes are read, because a child may come on any later line and
    // raise its parent's count. The error names the node's own line, first + i.
    for (std::size_t i = 0; i < n; ++i) {
        const auto f = fishat.find(t.lineage[i].id);
        if (f == fishat.end() && kids[i] < 2)
            return r.fail("a node that is no fish in the tank must part two lines or more", first + i);
    }
    // The other direction: every fish needs its node, since applystate marks nodes by fish id.
    // There is no line to blame for an absent node, so the error names the one right after the
    // last node.
    for (const fishstate& f : t.fish)
        if (!at.count(f.id)) return r.fail("fish " + std::to_string(f.id) + " has no node in the lineage", first + n);
    return true;
}

std::string networkshape()
{
    return "a network has " + std::to_string(templateneurons) + " neurons and " +
           std::to_string(templatewiring.size()) + " connections";
}

// "net neurons <positions...> connections <positions...>"
bool readnets(reader& r, tankstate& t, std::size_t& firstline)
{
    std::size_t n = 0;
    if (!r.count("allnets", n)) return false;
    firstline = r.line() + 1;
    // Each fish has a network of its own, and a network no fish owns would
    // be stepped for ever and never seen.
    if (n != t.fish.size())
        return r.fail("allnets promises " + std::to_string(n) + " networks; each of the " +
                      std::to_string(t.fish.size()) + " fish has one, and no network is without a fish");
    for (std::size_t k = 0; k < n; ++k) {
        netstate& net = t.nets.emplace_back();
        if (!r.next("net neurons <positions> connections <positions>")) return false;
        // A reference to the reader's own list, good until the next line is read at the top of the
        // loop.
        const auto& w = r.words;
        if (w.size() < 3 || w[0] != "net" || w[1] != "neurons")
            return r.fail("expected net neurons <positions> connections <positions>");
        // The shape before the positions: a line is never read into more.
        if (w.size() != 3 + templateneurons + templatewiring.size() || w[2 + templateneurons] != "connections")
            return r.fail(networkshape());
        // Words 0 and 1 are the keywords, so neuron positions start at index 2. Here only their
        // form is checked: the neurons and connections they point to come later in the file, so
        // checkreferences tests the positions against the real numbers.
        std::size_t i = 2;
        for (; i < w.size() && w[i] != "connections"; ++i) {
            std::uint32_t p = 0;
            if (!r.integer<std::uint32_t>(i, 0, UINT32_MAX - 1, p, "a neuron position")) return false;
            net.neurons.push_back(p);
        }
        if (i == w.size()) return r.fail("expected net neurons <positions> connections <positions>");
        for (++i; i < w.size(); ++i) {
            std::uint32_t p = 0;
            if (!r.integer<std::uint32_t>(i, 0, UINT32_MAX - 1, p, "a connection position")) return false;
            net.connections.push_back(p);
        }
    }
    return true;
}

bool readelements(reader& r, tankstate& t)
{
    std::size_t n = 0;
    if (!r.count("allneurons", n)) return false;
    // Only too many is refused here. Too few shows in checkreferences, where the networks could
    // not all find neurons of their own.
    if (n > templateneurons * t.nets.size())
        return r.fail("allneurons promises " + std::to_string(n) + " neurons; " + std::to_string(t.nets.size()) +
                      " networks have " + std::to_string(templateneurons * t.nets.size()));
    for (std::size_t i = 0; i < n; ++i) {
        neuronstate& e = t.neurons.emplace_back();
        if (!r.shape("neuron", 3, "neuron <name> <energy> <threshold>")) return false;
        // brainnames::count is one past the last valid index and marks a name not found. What is
        // kept is the index, which checkreferences compares with the template.
        e.name = brainnames::count;
        for (std::uint32_t id = 0; id < brainnames::count; ++id)
            if (r.words[1] == brainnames::text[id]) e.name = id;
        if (e.name == brainnames::count) return r.fail("no brain has a neuron named '" + std::string(r.words[1]) + "'");
        if (!r.real(2, e.energy, "energy") || !r.real(3, e.threshold, "threshold")) return false;
    }
    if (!r.count("allconnections", n)) return false;
    if (n > templatewiring.size() * t.nets.size())
        return r.fail("allconnections promises " + std::to_string(n) + " connections; " +
                      std::to_string(t.nets.size()) + " networks have " +
                      std::to_string(templatewiring.size() * t.nets.size()));
    const auto last = static_cast<std::uint32_t>(t.neurons.size());
    for (std::size_t i = 0; i < n; ++i) {
        connectionstate& c = t.connections.emplace_back();
        if (!r.shape("connection", 4, "connection <source> <destination> <weight> <energy>")) return false;
        // Without neurons last - 1 would wrap around to 4294967295, and every position would be
        // within the limits below.
        if (last == 0) return r.fail("a connection, but no neurons");
        if (!r.integer<std::uint32_t>(1, 0, last - 1, c.src, "the source") ||
            !r.integer<std::uint32_t>(2, 0, last - 1, c.dest, "the destination") || !r.real(3, c.weight, "weight") ||
            !r.real(4, c.energy, "energy"))
            return false;
    }
    return true;
}

// Lines of the nets and the fish, for errors found once everything is read.
struct whereis {
    std::size_t firstnet, firstfish;
};

// The references between the sections, and the shape of every brain: each
// network has the template's neurons in its order and its wiring, and owns
// its elements alone; each fish has a brain of its own.
bool checkreferences(reader& r, const tankstate& t, whereis at)
{
    // One mark for each element. A second claim is refused, also when it comes from the same
    // network. Together with the upper limits in readelements this leaves no element over: if
    // every network owns its full number of distinct neurons and there are no more than that in
    // total, each neuron has exactly one owner. The same holds for connections, and for brains, as
    // readnets demands as many networks as fish.
    std::vector<std::uint8_t> neuronowned(t.neurons.size(), 0), connectionowned(t.connections.size(), 0);
    for (std::size_t k = 0; k < t.nets.size(); ++k) {
        const netstate& net = t.nets[k];
        const std::size_t line = at.firstnet + k;
        if (net.neurons.size() != templateneurons || net.connections.size() != templatewiring.size())
            return r.fail(networkshape(), line);
        std::unordered_map<std::uint32_t, std::uint32_t> positionof;  // neuron position -> list position
        for (std::size_t i = 0; i < net.neurons.size(); ++i) {
            const std::uint32_t p = net.neurons[i];
            if (p >= t.neurons.size()) return r.fail("neuron position " + std::to_string(p) + " is out of range", line);
            // The old value is tested and the mark set in one step. The first repeat returns, so
            // the byte cannot wrap around.
            if (neuronowned[p]++) return r.fail("neuron " + std::to_string(p) + " belongs to two networks", line);
            if (t.neurons[p].name != templatelistorder[i])
                return r.fail("the network's neuron " + std::to_string(i + 1) + " should be named '" +
                                  std::string(brainnames::text[templatelistorder[i]]) + "'",
                              line);
            positionof[p] = static_cast<std::uint32_t>(i);
        }
        for (std::size_t i = 0; i < net.connections.size(); ++i) {
            const std::uint32_t p = net.connections[i];
            if (p >= t.connections.size())
                return r.fail("connection position " + std::to_string(p) + " is out of range", line);
            if (connectionowned[p]++)
                return r.fail("connection " + std::to_string(p) + " belongs to two networks", line);
            const connectionstate& c = t.connections[p];
            // The map holds this network's neurons alone, so a connection reaching into another
            // network finds nothing. The names were checked against templatelistorder above, so
            // the name at a list position can be taken from there and compared with entry i of the
            // wiring; the order of the connections therefore counts as well.
            const auto src = positionof.find(c.src), dest = positionof.find(c.dest);
            if (src == positionof.end() || dest == positionof.end() ||
                templatelistorder[src->second] != templatewiring[i][0] ||
                templatelistorder[dest->second] != templatewiring[i][1])
                return r.fail("the network's connection " + std::to_string(i + 1) + " should join " +
                                  std::string(brainnames::text[templatewiring[i][0]]) + " to " +
                                  std::string(brainnames::text[templatewiring[i][1]]) + " of the same network",
                              line);
        }
    }
    std::vector<std::uint8_t> brainowned(t.nets.size(), 0);
    for (std::size_t k = 0; k < t.fish.size(); ++k) {
        const std::uint32_t b = t.fish[k].brain;
        if (b >= t.nets.size()) return r.fail("brain " + std::to_string(b) + " is out of range", at.firstfish + k);
        if (brainowned[b]++) return r.fail("two fish share brain " + std::to_string(b), at.firstfish + k);
    }
    return true;
}

// "history SPAN COUNT FIRST LOGSUM FOUNDERS N" and N lines "point FIRST
// LOGLENGTH FOUNDERS" (version 4 on): the chart's run so far. Bounded as a
// run keeps it: fewer than its capacity of points, a span of a power of two,
// fewer generations pending than the span, and generations in order before
// the tank's.
bool readhistory(reader& r, tankstate& t)
{
    if (!r.shape("history", 6, "history <span> <pending> <first> <logsum> <founders> <points>")) return false;
    std::int64_t span = 0;
    generationhistory::pending p;
    std::uint32_t n = 0;
    if (!r.integer<std::int64_t>(1, 1, std::int64_t{1} << 31, span, "the history's span")) return false;
    // A power of two has a single bit set, and subtracting one clears it and sets all the bits
    // below: 8 & 7 is 0, but 6 & 5 is 4. The lower limit of 1 keeps zero from passing.
    if ((span & (span - 1)) != 0) return r.fail("the history's span must be a power of two");
    if (!r.integer<std::int64_t>(2, 0, span - 1, p.count, "the history's pending count") ||
        !r.integer<std::int32_t>(3, 0, lastgeneration, p.first, "the history's pending generation") ||
        !r.real(4, p.logsum, "the history's pending sum") || !r.real(5, p.founders, "the history's pending founders") ||
        !r.integer<std::uint32_t>(6, 0, generationhistory::capacity - 1, n, "the history's points"))
        return false;
    // The count is the last of six fields, so reader::count does not fit this line and its limit
    // is applied by hand.
    if (n > r.linesleft()) return r.fail("history promises " + std::to_string(n) + " lines; fewer follow");
    std::vector<generationhistory::point> points;
    for (std::uint32_t i = 0; i < n; ++i) {
        generationhistory::point& q = points.emplace_back();
        if (!r.shape("point", 3, "point <first> <loglength> <founders>") ||
            !r.integer<std::int32_t>(1, 0, lastgeneration, q.first, "the point's generation") ||
            !r.real(2, q.loglength, "the point's length") || !r.real(3, q.founders, "the point's founders"))
            return false;
        if (i > 0 && q.first <= points[i - 1].first) return r.fail("the points must be in the order of generations");
        // Generations are compared with the one the tank is in, so the counters must have been
        // read first.
        if (q.first >= t.generation) return r.fail("a point of a generation the tank has not finished");
    }
    t.history.restore(std::move(points), span, p);
    return true;
}

bool readall(reader& r, tankstate& t)
{
    whereis at{};
    // The sections must be read in this order, which is the file's and also that of their needs:
    // pellets and fish use the settings and counters, the lineage uses the fish ids, the networks
    // must match the number of fish, and the elements are limited by the number of networks.
    if (!readheader(r, t) || !readpellets(r, t) || !readfish(r, t, at.firstfish) || !readlineage(r, t) ||
        (t.version >= 4 && !readhistory(r, t)) || !readnets(r, t, at.firstnet) || !readelements(r, t))
        return false;
    if (!r.shape("end", 0, "end")) return false;
    if (!r.atend()) return r.fail("nothing may follow 'end'", r.line() + 1);
    return checkreferences(r, t, at);
}

}  // namespace

// ---- Writing: the mirror of reading --------------------------------------
//
// world -> state -> text, as a load goes text -> state -> world: each
// section written by the writer beside its reader's name.

namespace {

// The line feed goes before a record and not after it. Each line is thus closed by the start of
// the next, and the first line, which writeheader begins without this call, has no blank line
// above it. writeall closes the last one itself.
void putwords(std::string& out, std::string_view keyword)
{
    out += '\n';
    out += keyword;
}
template <class Int>
void putword(std::string& out, Int v)
{
    out += ' ';
    putint(out, v);
}
// Chosen over the template for floats, so that NaNs keep their bits. A double would match the
// template and come out in decimal, which readdouble refuses; the history's doubles therefore go
// through putdouble, with the blank added by hand.
void putword(std::string& out, float v)
{
    out += ' ';
    putfloat(out, v);
}

// Writes the current version number whatever t.version says, so the sections need no version tests
// here. The order of the lines must stay that of readstart, readchanges and readcounters.
void writeheader(std::string& out, const tankstate& t)
{
    out += tankformat;
    putword(out, tankversion);
    putwords(out, "startseed ");
    if (t.startseed)
        putint(out, *t.startseed);
    else
        out += "unknown";
    putwords(out, "settings");
    // readstart matches the names by position, so the pairs have to come in the order of
    // settingtable.
    for (const auto& [name, value] : settingvalues(t.settings)) out += " " + name + "=" + value;
    putwords(out, "changes");
    putword(out, t.changes.size());
    for (const settingchange& c : t.changes) {
        putwords(out, "change");
        putword(out, c.generation);
        putword(out, c.step);
        out += " " + c.name + " " + c.from + " " + c.to;
    }
    putwords(out, "generation");
    putword(out, t.generation);
    putwords(out, "simstep");
    putword(out, t.simstep);
    putwords(out, "survivorstep");
    putword(out, t.survivorstep);
    putwords(out, "survivorset");
    putword(out, int{t.survivorset});
    putwords(out, "alivecount");
    putword(out, t.alivecount);
    putwords(out, "eaten");
    putword(out, t.eaten);
    putwords(out, "nextid");
    putword(out, t.nextid);
    putwords(out, "random");
    putword(out, t.random.used);
    for (const std::uint32_t word : t.random.words) putword(out, word);
}

void writepellets(std::string& out, const tankstate& t)
{
    putwords(out, "allfood");
    putword(out, t.pellets.size());
    for (const food& f : t.pellets) {
        putwords(out, "food");
        putword(out, f.x);
        putword(out, f.y);
    }
}

void writefish(std::string& out, const tankstate& t)
{
    putwords(out, "allfish");
    putword(out, t.fish.size());
    for (const fishstate& f : t.fish) {
        putwords(out, "fish");
        for (const float v : {f.x, f.y, f.angle, f.anglespd, f.hunger}) putword(out, v);
        // Listed in the order of the form in readfishbody, where depth and mutations come before
        // lifeeaten, unlike in fishstate. The widening gives the list a single element type and
        // makes the byte flags print as numbers.
        for (const std::int64_t v :
             {std::int64_t{f.heartcount}, std::int64_t{f.hearton}, std::int64_t{f.alive}, f.life, std::int64_t{f.gen},
              std::int64_t{f.brain}, f.eaten, f.id, f.parent, f.founder, std::int64_t{f.depth},
              std::int64_t{f.mutations}, f.lifeeaten, std::int64_t{f.turnovers}})
            putword(out, v);
    }
}

void writelineage(std::string& out, const tankstate& t)
{
    putwords(out, "lineage");
    putword(out, t.lineage.size());
    for (const nodestate& n : t.lineage) {
        putwords(out, "node");
        putword(out, n.id);
        putword(out, n.parent);
        putword(out, n.origin);
    }
}

// Writes the points and also the span still being filled, so that the chart goes on in the middle
// of a span after a load. The number of points is the last field of the first line, where
// readhistory looks for it.
void writehistory(std::string& out, const tankstate& t)
{
    const generationhistory::pending& p = t.history.filling();
    putwords(out, "history");
    putword(out, t.history.span());
    putword(out, p.count);
    putword(out, p.first);
    out += ' ';
    putdouble(out, p.logsum);
    out += ' ';
    putdouble(out, p.founders);
    putword(out, t.history.points().size());
    for (const generationhistory::point& q : t.history.points()) {
        putwords(out, "point");
        putword(out, q.first);
        out += ' ';
        putdouble(out, q.loglength);
        out += ' ';
        putdouble(out, q.founders);
    }
}

void writenets(std::string& out, const tankstate& t)
{
    putwords(out, "allnets");
    putword(out, t.nets.size());
    for (const netstate& n : t.nets) {
        putwords(out, "net neurons");
        for (const std::uint32_t p : n.neurons) putword(out, p);
        out += " connections";
        for (const std::uint32_t p : n.connections) putword(out, p);
    }
}

void writeelements(std::string& out, const tankstate& t)
{
    putwords(out, "allneurons");
    putword(out, t.neurons.size());
    for (const neuronstate& n : t.neurons) {
        putwords(out, "neuron ");
        // Written as the name and not as its index, so the order of brainnames is not part of the
        // file format. The blank before it comes with the keyword above.
        out += brainnames::text[n.name];
        putword(out, n.energy);
        putword(out, n.threshold);
    }
    putwords(out, "allconnections");
    putword(out, t.connections.size());
    for (const connectionstate& c : t.connections) {
        putwords(out, "connection");
        putword(out, c.src);
        putword(out, c.dest);
        putword(out, c.weight);
        putword(out, c.energy);
    }
}

std::string writeall(const tankstate& t)
{
    std::string out;
    // An estimate that saves regrowing the string, not a limit: 1000 neurons and connections
    // reserve 64000 + 16384 characters.
    out.reserve(64 * (t.neurons.size() + t.connections.size()) + 16384);
    writeheader(out, t);
    writepellets(out, t);
    writefish(out, t);
    writelineage(out, t);
    writehistory(out, t);
    writenets(out, t);
    writeelements(out, t);
    // The leading line feed closes the last record, and the trailing one is required because next
    // refuses a line without it. The end line lets readall tell a whole file from one cut off
    // between two lines.
    out += "\nend\n";
    return out;
}

// The networks, neurons and connections of `pool` into `t`, each by its
// position in its registry (`neuronpos`, `connectionpos`).
status brainsof(const brainpool& pool, const std::unordered_map<std::uint32_t, std::uint32_t>& neuronpos,
                const std::unordered_map<std::uint32_t, std::uint32_t>& connectionpos, tankstate& t)
{
    // Turns a list of pool slots into registry positions and keeps its order, which
    // checkreferences compares with the template's. It returns false on a slot with no position,
    // so a save fails instead of writing a dangling reference.
    const auto positions = [](const std::vector<std::uint32_t>& list,
                              const std::unordered_map<std::uint32_t, std::uint32_t>& positionof,
                              std::vector<std::uint32_t>& out) {
        for (const std::uint32_t element : list) {
            const auto p = positionof.find(element);
            if (p == positionof.end()) return false;
            out.push_back(p->second);
        }
        return true;
    };
    for (const std::uint32_t slot : pool.allnets()) {
        netstate& n = t.nets.emplace_back();
        if (!positions(pool.netneurons(slot), neuronpos, n.neurons))
            return failure{std::string("a network holds a neuron that is not registered")};
        if (!positions(pool.netconnections(slot), connectionpos, n.connections))
            return failure{std::string("a network holds a connection that is not registered")};
    }
    // Brains left alone keep some energies aside from the storage.
    std::vector<float> energy, cenergy;
    pool.currentenergies(energy, cenergy);
    // Neurons are pushed in registry order, so each lands at the index that neuronpos gives for
    // its slot, and the positions already written into the networks hold. The energies are looked
    // up by slot in the vectors just filled, not by position.
    for (const std::uint32_t n : pool.allneurons()) {
        std::uint32_t name = 0;
        while (name < brainnames::count && pool.name(n) != brainnames::text[name]) ++name;
        if (name == brainnames::count) return failure{"a neuron is named '" + pool.name(n) + "', which no brain has"};
        t.neurons.push_back({name, energy[n], pool.threshold(n)});
    }
    for (const std::uint32_t c : pool.allconnections()) {
        const auto src = neuronpos.find(pool.source(c)), dest = neuronpos.find(pool.destination(c));
        if (src == neuronpos.end() || dest == neuronpos.end())
            return failure{std::string("a connection joins a neuron that is not in allneurons")};
        t.connections.push_back({src->second, dest->second, pool.weight(c), cenergy[c]});
    }
    return done{};
}

// The state of a world: each element by its position in its registry.
result<tankstate> statefrom(const world& w)
{
    tankstate t;
    t.startseed = w.startseed;
    t.settings = w.settings;
    t.changes = w.changes;
    t.history = w.history;
    t.generation = w.generation;
    t.simstep = w.simstep;
    t.survivorstep = w.survivorstep;
    t.survivorset = w.survivorset;
    t.alivecount = w.alivecount;
    t.eaten = w.eaten;
    t.nextid = w.nextid;
    t.random = w.rng.getstate();
    t.pellets = w.allfood;

    // Each element by its position in its registry.
    std::unordered_map<std::uint32_t, std::uint32_t> netpos, neuronpos, connectionpos;
    const brainpool& pool = w.brains;
    // Turns each registry around, from slot to position: if allnets lists the slots 5, 9 and 2,
    // then 5 maps to 0, 9 to 1 and 2 to 2. The maps hold only while the registries stay unchanged,
    // which is the case here, as the world is const.
    for (std::size_t i = 0; i < pool.allnets().size(); ++i) netpos[pool.allnets()[i]] = static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < pool.allneurons().size(); ++i)
        neuronpos[pool.allneurons()[i]] = static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < pool.allconnections().size(); ++i)
        connectionpos[pool.allconnections()[i]] = static_cast<std::uint32_t>(i);
    for (const auto& fp : w.allfish) {
        const Fish& f = *fp;
        // A fish without a brain takes the same path as one whose brain is not registered: both
        // end the save with an error.
        const auto brain = f.brain ? netpos.find(f.brain.slot()) : netpos.end();
        if (brain == netpos.end()) return failure{std::string("a fish's brain is not in allnets")};
        // Filled by position in the order of fishstate's members, where lifeeaten stands before
        // depth. Two neighbours of the same type swapped here would compile without complaint.
        t.fish.push_back({f.x, f.y, f.angle, f.anglespd, f.hunger, f.heartcount, f.hearton, f.alive, f.life, f.gen,
                          brain->second, f.eaten, f.id, f.parent, f.founder, f.lifeeaten, f.depth, f.mutations,
                          f.turnovers});
    }
    // readlineage accepts nodes in rising order of id only, so the order of this walk is part of
    // what makes the file loadable.
    for (const auto& [id, n] : w.lineage.nodes()) t.lineage.push_back({id, n.parent, n.origin});
    if (const status brains = brainsof(pool, neuronpos, connectionpos, t); !brains) return brains.passon();
    return t;
}

// The state's neurons, connections and networks made in `pool`, in their
// order: the networks, by their positions.
std::vector<neuralnet> makebrains(const tankstate& t, brainpool& pool)
{
    // Where each position ended up in this pool. Slots are whatever the pool hands out, so each
    // reference from the file has to go through these lists. That fixes the order of work: neurons
    // before the connections that join them, and both before the networks that list them.
    // Positions are used without a test because checkreferences has passed them.
    std::vector<std::uint32_t> neuronslot, connectionslot;
    for (const neuronstate& n : t.neurons) {
        const std::uint32_t slot = pool.newneuron(n.threshold, n.name);
        // newneuron takes only the threshold and the name, so the saved energy is set afterwards
        // through a handle; connections below are treated alike.
        neuron(&pool, slot).setenergy(n.energy);
        neuronslot.push_back(slot);
    }
    for (const connectionstate& c : t.connections) {
        const std::uint32_t slot = pool.newconnection(neuronslot[c.src], neuronslot[c.dest], c.weight);
        connection(&pool, slot).setenergy(c.energy);
        connectionslot.push_back(slot);
    }
    std::vector<neuralnet> nets;
    for (const netstate& n : t.nets) {
        const neuralnet net = neuralnet::Create(pool);
        for (std::uint32_t p : n.neurons) net.addneuron(neuron(&pool, neuronslot[p]));
        for (std::uint32_t p : n.connections) net.addconnection(connection(&pool, connectionslot[p]));
        nets.push_back(net);
    }
    return nets;
}

// A world of the state (known good): the registries made in their order.
void applystate(const tankstate& t, world& w)
{
    w.settings = t.settings;
    w.startseed = t.startseed;
    w.changes = t.changes;
    w.history = t.history;
    w.generation = t.generation;
    w.simstep = t.simstep;
    w.survivorstep = t.survivorstep;
    w.survivorset = t.survivorset;
    w.alivecount = t.alivecount;
    w.eaten = t.eaten;
    w.nextid = t.nextid;
    w.rng.setstate(t.random);
    w.allfood = t.pellets;
    w.pelletcells.forget();

    const std::vector<neuralnet> nets = makebrains(t, w.brains);
    // The fish are added in file order, which is their registry order, so a save right after a
    // load writes them in the same order. s.brain is a position, and it indexes nets directly
    // because makebrains keeps the order of the file.
    for (const fishstate& s : t.fish) {
        auto f = std::make_shared<Fish>();
        f->x = s.x;
        f->y = s.y;
        f->angle = s.angle;
        f->anglespd = s.anglespd;
        f->hunger = s.hunger;
        f->heartcount = s.heartcount;
        f->hearton = s.hearton;
        f->brain = nets[s.brain];
        f->alive = s.alive;
        f->life = s.life;
        f->gen = s.gen;
        f->eaten = s.eaten;
        f->id = s.id;
        f->parent = s.parent;
        f->founder = s.founder;
        f->depth = s.depth;
        f->mutations = s.mutations;
        f->lifeeaten = s.lifeeaten;
        f->turnovers = s.turnovers;
        w.allfish.push_back(std::move(f));
    }
    std::map<std::int64_t, lineagetree::node> nodes;
    // Every node starts as not living; the next loop marks the ones that have a fish.
    for (const nodestate& n : t.lineage) nodes[n.id] = {n.parent, n.origin, false, {}};
    // Marks a node for each fish the tank holds, also for those with alive at 0. The subscript
    // would create an empty node for an unknown id, which cannot happen here: readlineage refuses
    // a fish without a node, and for files before version 3 it makes one for each.
    for (const fishstate& s : t.fish) nodes[s.id].living = true;
    w.lineage.restore(std::move(nodes));
}

}  // namespace

// Returns the whole text or the reason there is none; nothing is written out in part, because
// statefrom has to succeed before writeall begins.
result<std::string> writetank(const world& w)
{
    const auto t = statefrom(w);
    if (!t) return t.passon();
    return writeall(*t);
}

// Loads a text into a world that must still be empty, since applystate appends its fish and brains
// to what is there. An error carries the line it was found on, or 0 when the world itself is the
// reason.
outcome<lineerror> readtank(std::string_view text, world& w)
{
    if (!w.allfood.empty() || !w.allfish.empty() || !w.brains.allnets().empty() || !w.brains.allneurons().empty() ||
        !w.brains.allconnections().empty())
        return failure{lineerror{0, "a tank loads only into a new world"}};
    reader r(text);
    tankstate t;
    if (!readall(r, t)) return failure{r.error};
    // Everything is known good: only now does the world change.
    applystate(t, w);
    return done{};
}

}  // namespace neurotank
