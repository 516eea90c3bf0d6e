#include "tank/settings.h"

#include "base/numbers.h"
#include "base/text.h"

#include <cmath>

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
    const auto low = comparedecimals(value, def.lowest), high = comparedecimals(value, def.highest);
    if (!low || !high || *low < 0 || *high > 0) return failure{notinrange};
    // Within the range, a decimal that is no float is one too small for one.
    const auto v = parsefloat(value);
    if (!v || (*v == 0.0f ? comparedecimals(value, "0") != 0 : !std::isnormal(*v)))
        return failure{"is too small: other than 0, it would be " + std::string(v && *v != 0.0f ? "subnormal" : "0") +
                       " as a 32-bit float (the least is 1.1754944e-38)"};
    return *v;
}

// The table's float ranges are doubles; as floats they are the literals the
// rules compare with.
static_assert(static_cast<float>(0.000001) == 0.000001f && static_cast<float>(1.0) == 1.0f);

}  // namespace

result<tanksettings> withsetting(tanksettings s, std::string_view name, std::string_view value)
{
    const settingdef* def = nullptr;
    for (const settingdef& d : settingtable)
        if (d.name == name) def = &d;
    if (!def) return failure{"no setting is named '" + text(name) + "'"};
    if (def->real) {
        const auto v = real(value, *def);
        if (!v) return failure{"setting " + text(name) + ": '" + text(value) + "' " + v.error()};
        s.*(def->real) = *v;
        return s;
    }
    if (!whole<std::int32_t>(value, static_cast<std::int32_t>(def->low), static_cast<std::int32_t>(def->high),
                             s.*(def->whole)))
        return failure{"setting " + text(name) + ": '" + text(value) + "' is not a number from " + text(def->lowest) +
                       " to " + text(def->highest)};
    return s;
}

status checksettings(const tanksettings& s)
{
    if (s.survivors > s.fish)
        return failure{"setting survivors: " + std::to_string(s.survivors) + " is more than the " +
                       std::to_string(s.fish) + " fish (it goes from 1 to fish)"};
    return done{};
}

outcome<lineerror> forsettinglines(std::string_view all, const std::function<status(const settingline&)>& each)
{
    const auto trim = [](std::string_view t) {
        const std::size_t a = t.find_first_not_of(" \t\r");
        if (a == std::string_view::npos) return std::string_view{};
        return t.substr(a, t.find_last_not_of(" \t\r") - a + 1);
    };
    // A byte-order mark that some editors put first is no part of a name.
    if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);
    std::size_t lineno = 0;
    for (std::string_view line : splitlines(all)) {
        ++lineno;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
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
        if (const auto checked = withsetting({}, l.name, l.value); !checked) return checked.passon();
        for (const auto& g : given)
            if (g.first == l.name) return failure{"setting " + l.name + " is given twice"};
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

std::string changedsettings(const tanksettings& s)
{
    const auto now = settingvalues(s), defaults = settingvalues({});
    std::string out;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i].second != defaults[i].second) out += (out.empty() ? "" : " ") + now[i].first + "=" + now[i].second;
    return out;
}

}  // namespace neurotank
