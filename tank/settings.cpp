/*
 * Turns setting text into checked values and back again, driven by settingtable. withsetting() is
 * the way in: it parses one value, holds it to its row's range and returns a changed copy, and
 * readsettingstext() and undochanges() both go through it. settingvalues() is the way out, and
 * settingvalue() and changedsettings() pick from its list. The one range that spans two settings
 * is left to checksettings(), which has to see them together.
 */
#include "tank/settings.h"

#include "base/numbers.h"
#include "base/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace neurotank {

namespace {

// As a message quotes it.
std::string text(std::string_view s)
{
    return shown(s);
}

std::string floattext(float v)
{
    std::string out;
    appendfloat(out, v);
    return out;
}

template <class Int>
bool whole(std::string_view value, Int lo, Int hi, Int& out)
{
    // `out` is written only once the value has passed, so a refused one leaves the setting as it
    // was.
    const auto v = parsewhole<Int>(value);
    if (!v || *v < lo || *v > hi) return false;
    out = *v;
    return true;
}

// A float as the tank's arithmetic holds it (the decimal rounded once to a
// 32-bit float); the decimal as written within [lo, hi] (so 2.0000001 is
// past 2 even though it rounds to 2 as a float); a value other than zero
// that would be zero or subnormal as a float is too small; or why not.
result<float> real(std::string_view value, const settingdef& def)
{
    const std::string notinrange = "is not a number from " + text(def.lowest) + " to " + text(def.highest);
    // Text that does not compare as a decimal gets the same message as one out of range.
    const auto low = comparedecimals(value, def.lowest), high = comparedecimals(value, def.highest);
    if (!low || !high || *low < 0 || *high > 0) return failure{notinrange};
    // Within the range, a decimal that is no float is one too small for one.
    const auto v = parsefloat(value);
    // A float of 0 is accepted only if the decimal itself equals 0. Of the table's float rows only
    // pelletvalue can get this far and fail, as its range starts at 0 while hungerrate's starts at
    // 0.000001.
    if (!v || (*v == 0.0f ? comparedecimals(value, "0") != 0 : !std::isnormal(*v)))
        return failure{"is too small: other than 0, it would be " + std::string(v && *v != 0.0f ? "subnormal" : "0") +
                       " as a 32-bit float (the least is 1.1754944e-38)"};
    return *v;
}

// The table's float ranges are doubles; as floats they are the literals the
// rules compare with.
static_assert(static_cast<float>(0.000001) == 0.000001f && static_cast<float>(1.0) == 1.0f);

// M of a mutation rate R given as "1/M" or as a decimal within a billionth
// of 1/M (so that 1/3 may be written 0.333333333333); or why not, naming the
// nearest rates that are.
result<std::int32_t> mutationfromrate(std::string_view value)
{
    const std::string bad = "setting mutationrate: '" + text(value) + "' ";
    if (value.starts_with("1/")) {
        const auto m = parsewhole<std::int32_t>(value.substr(2));
        if (!m || *m < 1 || *m > 1000000) return failure{bad + "is not 1/M with M a whole number from 1 to 1000000"};
        return *m;
    }
    // A plain decimal (checked as the ranges are), then read as a double.
    const auto low = comparedecimals(value, "0.000001"), high = comparedecimals(value, "1");
    // The range is checked on the text first, so the division below cannot meet a zero.
    const std::optional<double> r = low && high && *low >= 0 && *high <= 0
                                        ? std::optional(std::strtod(std::string(value).c_str(), nullptr))
                                        : std::nullopt;
    if (!r) return failure{bad + "is not a rate from 0.000001 to 1 (or 1/M, M from 1 to 1000000)"};
    const double m = 1.0 / *r;
    const double nearest = std::round(m);
    // The tolerance is relative to M: 0.333333333333 gives 3.000000000003, which is off by 3e-12
    // where 3e-9 is allowed, and so becomes 3.
    if (std::fabs(m - nearest) <= 1e-9 * nearest) return static_cast<std::int32_t>(nearest);
    const auto rate = [](double whole) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.9g", 1.0 / whole);
        return std::string(digits) + " (1/" + std::to_string(static_cast<std::int64_t>(whole)) + ")";
    };
    // For 0.3, 1/R is 3.33..., so the message offers 0.25 (1/4) and then 0.333333333 (1/3). The
    // larger M is the smaller rate, hence ceil before floor.
    return failure{bad + "is not 1 in a whole number; the nearest rates that are: " + rate(std::ceil(m)) + " and " +
                   rate(std::floor(m))};
}

}  // namespace

std::string_view settingnamed(std::string_view given)
{
    return given == mutationratename ? std::string_view("mutation") : given;
}

std::string settingshown(std::string_view name, std::string_view value)
{
    std::string out = std::string(name) + " " + std::string(value);
    if (name == "mutation") out += " (1 value in " + std::string(value) + ")";
    return out;
}

result<tanksettings> withsetting(tanksettings s, std::string_view name, std::string_view value)
{
    // Handled before the search because this name has no row in the table.
    if (name == mutationratename) {
        const auto m = mutationfromrate(value);
        if (!m) return m.passon();
        s.mutation = *m;
        return s;
    }
    const settingdef* def = nullptr;
    for (const settingdef& d : settingtable)
        if (d.name == name) def = &d;
    if (!def) return failure{"no setting is named '" + text(name) + "'"};
    // Each row sets just one of the two member pointers, so a null `real` means that `whole` is
    // there to be used.
    if (def->real) {
        const auto v = real(value, *def);
        if (!v) return failure{"setting " + text(name) + ": '" + text(value) + "' " + v.error()};
        s.*(def->real) = *v;
        return s;
    }
    // For survivors the bound compared is 10000, while the message shows the row's text, "fish".
    if (!whole<std::int32_t>(value, static_cast<std::int32_t>(def->low), static_cast<std::int32_t>(def->high),
                             s.*(def->whole)))
        return failure{"setting " + text(name) + ": '" + text(value) + "' is not a number from " + text(def->lowest) +
                       " to " + text(def->highest)};
    return s;
}

status checksettings(const tanksettings& s)
{
    // withsetting() lets survivors 30 through with 21 fish, since fish may yet be given a larger
    // value; this is where the pair is refused.
    if (s.survivors > s.fish)
        return failure{"setting survivors: " + std::to_string(s.survivors) + " is more than the " +
                       std::to_string(s.fish) + " fish (it goes from 1 to fish)"};
    return done{};
}

outcome<lineerror> forsettinglines(std::string_view all, const std::function<status(const settingline&)>& each)
{
    const auto trim = [](std::string_view t) {
        const std::size_t a = t.find_first_not_of(" \t\r");
        // Blank text returns early, so the search for the last character below is sure to find
        // one. Trimming '\r' lets lines that end in "\r\n" read like the others.
        if (a == std::string_view::npos) return std::string_view{};
        return t.substr(a, t.find_last_not_of(" \t\r") - a + 1);
    };
    // A byte-order mark that some editors put first is no part of a name.
    if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);
    std::size_t lineno = 0;
    for (std::string_view line : splitlines(all)) {
        // Counted before comments and blank lines are skipped, so that an error names the line as
        // it stands in the text.
        ++lineno;
        // The comment goes before '=' is looked for: "# a = b" is a blank line, and no value can
        // contain '#'.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        // The first '=' divides the line, so "a = b = c" hands on the value "b = c". An empty name
        // or value is handed on too, for `each` to judge.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return failure{lineerror{lineno, "expected name = value, not '" + text(line) + "'"}};
        if (const status ok =
                each({lineno, std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1)))});
            !ok)
            return failure{lineerror{lineno, ok.error()}};
    }
    return done{};
}

result<std::vector<std::pair<std::string, std::string>>, lineerror> readsettingstext(std::string_view all)
{
    std::vector<std::pair<std::string, std::string>> given;
    const auto read = forsettinglines(all, [&](const settingline& l) -> status {
        // Tried on default settings only to learn whether it is good; the result is dropped and
        // the text is what is kept. Ranges between settings are not looked at here.
        if (const auto checked = withsetting({}, l.name, l.value); !checked) return checked.passon();
        for (const auto& g : given)
            if (settingnamed(g.first) == settingnamed(l.name))
                return failure{"setting " + std::string(settingnamed(l.name)) + " is given twice" +
                               (g.first != l.name ? " (" + g.first + " and " + l.name + ")" : "")};
        // Kept under the name as written, so a caller may get mutationrate here and should pass it
        // to withsetting() as it is.
        given.emplace_back(l.name, l.value);
        return done{};
    });
    if (!read) return read.passon();
    return given;
}

std::vector<std::pair<std::string, std::string>> settingvalues(const tanksettings& s)
{
    std::vector<std::pair<std::string, std::string>> values;
    for (const settingdef& d : settingtable)
        values.emplace_back(d.name, d.whole ? std::to_string(s.*(d.whole)) : floattext(s.*(d.real)));
    return values;
}

status changeable(std::string_view name)
{
    const std::string cannot = "setting " + text(name) + " cannot change on a loaded tank: ";
    if (name == "fish") return failure{cannot + "it is the number of fish at start-up, and the tank has its own"};
    if (name == "survivors")
        return failure{cannot + "the tank holds the fish that its survivors make, and saved would not load"};
    if (name == "width" || name == "height") return failure{cannot + "its fish and pellets lie within its size"};
    // Whatever the table holds and the lines above did not refuse may change, so a new row is
    // changeable unless it is refused by name here.
    for (const settingdef& d : settingtable)
        if (d.name == name) return done{};
    return failure{"no setting is named '" + text(name) + "'"};
}

tanksettings undochanges(tanksettings now, const std::vector<settingchange>& changes)
{
    // Last change first, as each `from` holds only just before its own change. With pellets 21 to
    // 60 and then 60 to 80, this gives 60 and then 21; going forwards would end at 60. A change
    // that withsetting() refuses is passed over.
    for (auto c = changes.rbegin(); c != changes.rend(); ++c)
        if (auto before = withsetting(now, c->name, c->from)) now = *before;
    return now;
}

std::string settingvalue(const tanksettings& s, std::string_view name)
{
    for (const auto& [n, v] : settingvalues(s))
        if (n == name) return v;
    return {};
}

std::string changedsettings(const tanksettings& s)
{
    // Both lists follow the table's order, so one index names the same setting in each. They are
    // compared as text: with pellets 60 and width 1000 the result is "pellets=60 width=1000", and
    // with all at their defaults it is empty.
    const auto now = settingvalues(s), defaults = settingvalues({});
    std::string out;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i].second != defaults[i].second) out += (out.empty() ? "" : " ") + now[i].first + "=" + now[i].second;
    return out;
}

}  // namespace neurotank
