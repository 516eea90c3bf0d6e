/*
 * Reduces each job's generation rows to one number per seed, compares combinations of settings on
 * those numbers, and writes the results as CSV, sentences, plot data and tables. outcomesof does
 * the reduction, through jobvalue and measured, and keeps its result in the order of the data.
 * compare builds the comparisonset from it, which comparisonscsv and comparisonlines then render.
 * That set holds only indices into the data and the experiment's settings, so both must be passed
 * unchanged and in the same order. outcomedata and outcometable need no set and call outcomesof
 * themselves. Throughout, values[i] of a combination belongs to settings[i] of the experiment.
 */
#include "study/comparisons.h"

#include "study/statistics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace neurotank {

std::string exactnumber(double v)
{
    // The shortest form of a double takes at most 24 characters, so the conversion fits and its
    // error code is not looked at. to_chars writes no terminating zero, which is why the string is
    // cut at r.ptr.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string readable(double v)
{
    if (!std::isfinite(v)) return "-";
    char buf[64];
    if (std::fabs(v) < 1000) {
        std::snprintf(buf, sizeof buf, "%.3g", v);
        return buf;
    }
    // The sign is left off here and put back at the end, so that it does not count as a digit when
    // the commas are placed.
    std::snprintf(buf, sizeof buf, "%.0f", std::fabs(v));
    std::string digits = buf, out;
    // A comma goes before a digit when the number of digits from it to the end is a multiple of
    // three. 1234567 has 7 digits, so commas come before i = 1 (6 left) and i = 4 (3 left):
    // 1,234,567.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return (v < 0 ? "-" : "") + out;
}

std::string pvaluetext(double p)
{
    char buf[32];
    if (p < 0.0001) return "< 0.0001";
    std::snprintf(buf, sizeof buf, "%.2g", p);
    return std::string("= ") + buf;
}

namespace {

// comparisonlines spells this number out in its "too few to tell" message, so the two must change
// together.
constexpr std::size_t fewest = 3;  // seeds a side for a test to tell anything

// Each unit starts with a space so that it can be appended straight to a number; a measure with no
// unit listed here gives an empty string and prints as a bare number.
std::string unit(std::string_view measure)
{
    if (measure == "length" || measure == "survivorstep" || measure == "survivorlife" || measure == "mean_life" ||
        measure == "median_life")
        return " steps";
    if (measure == "eaten" || measure == "besteater") return " pellets";
    if (measure == "eaten_per_1000") return " pellets per 1,000 steps";
    if (measure == "eaten_per_fish") return " pellets per fish";
    if (measure == "eaten_per_1000_life") return " pellets per 1,000 steps of life";
    if (measure == "founders") return " founders";
    return "";
}

// Looks the measure up by column name in one row. An unknown name and a missing value both give
// none, so a caller cannot tell them apart; knownmeasure is the check for the name.
std::optional<double> measured(const generationrow& r, std::string_view measure)
{
    // This measure is no column but a ratio worked out per row, and a generation of zero length
    // has none, which also keeps the division from a zero divisor.
    if (measure == "eaten_per_1000") return r.length > 0 ? std::optional(r.eaten / r.length * 1000) : std::nullopt;
    for (std::size_t i = 0; i < datacolumncount; ++i)
        if (datacolumnname(i) == measure) {
            // NaN marks a value the row does not have. It must not reach a median, since NaN has
            // no place in an ordering.
            if (std::isnan(r.values[i])) return std::nullopt;
            return r.values[i];
        }
    return std::nullopt;
}

// The first generation of the last tenth, with the tenth rounded up so that even a short run keeps
// at least one. For 25 generations the tenth is (25 + 9) / 10 = 3, so it starts at 22 and covers
// 22, 23 and 24.
std::int64_t lasttenthfrom(const experiment& e)
{
    return e.generations - (e.generations + 9) / 10;
}

// "pellets 21 vs 60", and what the two share of the settings that vary:
// "pellets 21 vs 60 (mutation 50)"; a mutation with its meaning.
std::string pairname(const experiment& e, const std::vector<combinationdata>& data, const paircomparison& p)
{
    const auto& a = data[p.first].what.values;
    const auto& b = data[p.second].what.values;
    const std::string& name = e.settings[p.setting].name;
    std::string out = name == "mutation" ? name + " 1 in " + a[p.setting] + " vs 1 in " + b[p.setting]
                                         : name + " " + a[p.setting] + " vs " + b[p.setting];
    // Only the first combination is read for the held settings, because the pair agrees on every
    // setting but p.setting. Settings with a single value are left out, as they tell no
    // combinations apart.
    std::string held;
    for (std::size_t i = 0; i < e.settings.size(); ++i)
        if (i != p.setting && e.settings[i].values.size() > 1)
            held += (held.empty() ? "" : ", ") + e.settings[i].name + " " + a[i];
    return held.empty() ? out : out + " (" + held + ")";
}

std::string jobname(const combinationdata& c)
{
    return c.what.name.empty() ? std::string("default") : c.what.name;
}

}  // namespace

std::string combinationlabel(const experiment& e, const combination& c)
{
    // Both lists are built in one pass; the full one is used only when no setting varies.
    std::string varied, all;
    for (std::size_t i = 0; i < e.settings.size() && i < c.values.size(); ++i) {
        const std::string one = settingshown(e.settings[i].name, c.values[i]);
        all += (all.empty() ? "" : ", ") + one;
        if (e.settings[i].values.size() > 1) varied += (varied.empty() ? "" : ", ") + one;
    }
    if (!varied.empty()) return varied;
    return all.empty() ? std::string("(the default settings)") : all;
}

std::vector<std::string> measurenames()
{
    std::vector<std::string> names;
    // Column 0 is the generation, which places a row and is not an outcome, so the list starts at
    // 1.
    for (std::size_t i = 1; i < datacolumncount; ++i) names.emplace_back(datacolumnname(i));
    // measured handles this name apart from the columns; another derived measure would need an
    // entry in both places to be accepted and computed.
    names.emplace_back("eaten_per_1000");
    return names;
}

bool knownmeasure(std::string_view name)
{
    const auto names = measurenames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string measurelist()
{
    const auto names = measurenames();
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

std::optional<double> jobvalue(const std::vector<generationrow>& rows, std::string_view measure, std::int64_t from,
                               std::int64_t to)
{
    std::vector<double> values;
    // Rows that lack the measure are dropped rather than counted as zero, so the median is over
    // the generations that have it.
    for (const generationrow& r : rows)
        if (r.generation >= from && r.generation < to)
            if (const auto v = measured(r, measure)) values.push_back(*v);
    if (values.empty()) return std::nullopt;
    return quantileof(std::move(values), 0.5);
}

std::vector<outcomes> outcomesof(const experiment& e, const std::vector<combinationdata>& data,
                                 std::string_view measure)
{
    std::vector<outcomes> out;
    for (const combinationdata& c : data) {
        // Every combination gets an entry, even one with no outcomes, because callers use the same
        // index for the data and for this result.
        outcomes& o = out.emplace_back();
        for (std::size_t s = 0; s < c.seeds.size(); ++s)
            if (const auto v = jobvalue(c.seeds[s], measure, lasttenthfrom(e), e.generations)) {
                // Seeds without an outcome are skipped, so a position in values is not a seed's
                // position in the job list; the id stored beside each value is what comparepair
                // matches on. Where no id is recorded, the position stands in for it.
                o.seeds.push_back(s < c.seedids.size() ? c.seedids[s] : static_cast<std::uint32_t>(s));
                o.values.push_back(*v);
            }
    }
    return out;
}

namespace {

// Combinations `a` and `b`, which differ in `setting` alone, on the seeds
// both finished.
paircomparison comparepair(const std::vector<outcomes>& o, std::size_t a, std::size_t b, std::size_t setting)
{
    // The fields are filled by position, so this list must follow the order of paircomparison's
    // declaration. The two sizes count each side's own seeds, before the match below narrows them
    // to the shared ones.
    paircomparison p{a, b, setting, {}, {}, o[a].values.size(), o[b].values.size(), 0, 0, {}, {}, {}, {}, {}, {}};
    for (std::size_t i = 0; i < o[a].seeds.size(); ++i) {
        // Seeds are matched by id, not by position, so x[i] and y[i] come from the same seed and
        // both lists have equal length. Seeds 1, 2, 4 against 2, 3, 4 leave 2 and 4: two a side,
        // too few for the test.
        const auto at = std::find(o[b].seeds.begin(), o[b].seeds.end(), o[a].seeds[i]);
        if (at == o[b].seeds.end()) continue;
        p.x.push_back(o[a].values[i]);
        p.y.push_back(o[b].values[static_cast<std::size_t>(at - o[b].seeds.begin())]);
    }
    // Without a shared seed these medians mean nothing; comparisonscsv leaves them blank and
    // comparisonlines stops before printing them.
    p.medianx = quantileof(p.x, 0.5);
    p.mediany = quantileof(p.y, 0.5);
    // The test's results are filled in together or not at all, so the rest of the code checks p
    // alone before it reads a12, low and high.
    if (p.x.size() >= fewest && p.y.size() >= fewest) {
        const mannwhitney m = mannwhitneyu(p.x, p.y);
        p.u = m.u;
        p.p = m.p;
        p.a12 = a12(p.x, p.y);
        const interval ci = bootstrapmedians(p.x, p.y, resamples, bootstrapseed);
        p.low = ci.low;
        p.high = ci.high;
    }
    return p;
}

// Kruskal-Wallis across setting `s` (of three values or more), the others
// held at each of their combinations.
void comparesetting(const std::vector<combinationdata>& data, const std::vector<outcomes>& o, std::size_t s,
                    std::vector<kruskalcomparison>& out)
{
    // Groups the combinations by their values of all the other settings. With pellets 21, 40, 60
    // and mutation 10, 50, testing pellets gives the keys (10) and (50) with three combinations
    // each, hence two tests. The keys are text, so the tests come out in text order: "100" before
    // "50".
    std::map<std::vector<std::string>, std::vector<std::size_t>> held;
    for (std::size_t c = 0; c < data.size(); ++c) {
        std::vector<std::string> others = data[c].what.values;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(s));
        held[others].push_back(c);
    }
    for (const auto& [others, combos] : held) {
        kruskalcomparison kw{s, combos, {}, {}, 0};
        std::vector<std::vector<double>> groups;
        bool enough = true;
        // Each group takes all of its own seeds, unlike comparepair, which keeps only shared ones.
        // The loop goes on after a group that is too small so that the seed count still covers
        // every group.
        for (const std::size_t c : combos) {
            groups.push_back(o[c].values);
            kw.seeds += o[c].values.size();
            enough = enough && o[c].values.size() >= 2;
        }
        if (enough) {
            const kruskal r = kruskalwallis(groups);
            // A result that is not finite is left out like a test not run, so h and p are either
            // both set or both empty.
            if (std::isfinite(r.p)) kw.h = r.h, kw.p = r.p;
        }
        out.push_back(std::move(kw));
    }
}

}  // namespace

comparisonset compare(const experiment& e, const std::vector<combinationdata>& data, std::string_view measure)
{
    comparisonset out;
    out.measure = std::string(measure);
    const std::vector<outcomes> o = outcomesof(e, data, measure);
    // Pairs that differ in one setting, on the seeds both have, and Holm's
    // adjustment over those that could be tested.
    for (std::size_t a = 0; a < data.size(); ++a)
        for (std::size_t b = a + 1; b < data.size(); ++b) {
            const auto& va = data[a].what.values;
            const auto& vb = data[b].what.values;
            // Once exactly one difference is counted, setting is its index. (21, 50) and (60, 50)
            // differ only at 0 and are compared; (21, 50) and (60, 10) differ twice and are not,
            // since an effect could not be put down to either setting.
            std::size_t differ = 0, setting = 0;
            for (std::size_t i = 0; i < va.size() && i < vb.size(); ++i)
                if (va[i] != vb[i]) ++differ, setting = i;
            if (differ == 1) out.pairs.push_back(comparepair(o, a, b, setting));
        }
    // Only pairs that were tested enter the family, so pairs with too few seeds do not make the
    // adjustment stricter for the others.
    std::vector<double> family;
    for (const paircomparison& p : out.pairs)
        if (p.p) family.push_back(*p.p);
    const std::vector<double> adjusted = holm(family);
    std::size_t k = 0;
    // Walks the pairs in the same order and with the same condition as the loop that filled the
    // family, so k stays in step with the adjusted values. Changing one loop without the other
    // would give pairs each other's p-values.
    for (paircomparison& p : out.pairs)
        if (p.p) p.pholm = adjusted[k++];
    // A setting of two values is already covered by the pairs.
    for (std::size_t s = 0; s < e.settings.size(); ++s)
        if (e.settings[s].values.size() >= 3) comparesetting(data, o, s, out.kruskals);
    return out;
}

std::string comparisonscsv(const experiment& e, const std::vector<combinationdata>& data, const comparisonset& c)
{
    const auto opt = [](const std::optional<double>& v) { return v ? exactnumber(*v) : std::string(); };
    std::string out =
        "test,measure,setting,first,second,n_first,n_second,median_first,median_second,u,p,a12,p_holm,"
        "difference_low,difference_high\n";
    // n_first and n_second are the shared seeds the test used, not the seeds each side finished,
    // so in these rows they are equal.
    for (const paircomparison& p : c.pairs)
        out += "mann-whitney," + c.measure + "," + e.settings[p.setting].name + "," + jobname(data[p.first]) + "," +
               jobname(data[p.second]) + "," + std::to_string(p.x.size()) + "," + std::to_string(p.y.size()) + "," +
               (p.x.empty() ? "" : exactnumber(p.medianx)) + "," + (p.y.empty() ? "" : exactnumber(p.mediany)) + "," +
               opt(p.u) + "," + opt(p.p) + "," + opt(p.a12) + "," + opt(p.pholm) + "," + opt(p.low) + "," +
               opt(p.high) + "\n";
    // Kruskal-Wallis: `first` the combinations compared, space-separated;
    // `u` holds H; n_first the groups, n_second the seeds in all of them.
    for (const kruskalcomparison& k : c.kruskals) {
        std::string names;
        for (const std::size_t i : k.combinations) names += (names.empty() ? "" : " ") + jobname(data[i]);
        // The runs of commas hold the places of columns that do not apply here: second, both
        // medians, and the four after p. Each row must keep the header's 15 fields, so a new
        // column means changes to the header and to both kinds of row.
        out += "kruskal-wallis," + c.measure + "," + e.settings[k.setting].name + "," + names + ",," +
               std::to_string(k.combinations.size()) + "," + std::to_string(k.seeds) + ",,," + opt(k.h) + "," +
               opt(k.p) + ",,,,\n";
    }
    return out;
}

std::string comparisonlines(const experiment& e, const std::vector<combinationdata>& data, const comparisonset& c)
{
    std::string out;
    if (c.pairs.empty() && c.kruskals.empty()) return out;
    // Counts the pairs Holm's adjustment was made over. The heading adds the total only when some
    // were left out: "the 2 pairs with seeds enough to test, of 5".
    std::size_t tested = 0;
    for (const paircomparison& p : c.pairs) tested += p.p.has_value();
    out += "comparisons of " + c.measure +
           " (each seed's median over the last tenth; two-sided Mann-Whitney U, Holm over the " +
           std::to_string(tested) + (tested == 1 ? " pair" : " pairs") + " with seeds enough to test" +
           (tested < c.pairs.size() ? ", of " + std::to_string(c.pairs.size()) : std::string()) + "):\n";
    const std::string u = unit(c.measure);
    for (const paircomparison& p : c.pairs) {
        out += "  " + pairname(e, data, p) + ": ";
        if (!p.p) {
            out += std::to_string(p.seedsfirst) + " and " + std::to_string(p.seedssecond) + " seeds finished, " +
                   std::to_string(p.x.size()) + " of them in both: too few to tell (3 in both at least)\n";
            continue;
        }
        char a12text[16];
        std::snprintf(a12text, sizeof a12text, "%.2f", *p.a12);
        // The literal is split before "12" because a hex escape takes in every hex digit that
        // follows it, and would swallow the 1 and the 2. The bytes are UTF-8, for the hat over the
        // A and for the ellipsis.
        out += "median " + readable(p.medianx) + " vs " + readable(p.mediany) + u + " (" + std::to_string(p.x.size()) +
               " seeds), p " + pvaluetext(*p.p) + " (Holm " + pvaluetext(*p.pholm).substr(2) +
               "), \xc3\x82"
               "12 = " +
               a12text + ", 95 % interval of the difference " + readable(*p.low) + " \xe2\x80\xa6 " +
               readable(*p.high) + "\n";
    }
    for (const kruskalcomparison& k : c.kruskals) {
        std::string values;
        for (const std::size_t i : k.combinations)
            values += (values.empty() ? "" : ", ") + data[i].what.values[k.setting];
        out += "  " + e.settings[k.setting].name + " " + values;
        // Any combination of the group would do to name the held settings, as they share those
        // values; the first always exists, since a group is created by adding one to it.
        std::string held;
        for (std::size_t i = 0; i < e.settings.size(); ++i)
            if (i != k.setting && e.settings[i].values.size() > 1)
                held += (held.empty() ? "" : ", ") + e.settings[i].name + " " + data[k.combinations[0]].what.values[i];
        if (!held.empty()) out += " (" + held + ")";
        if (!k.p) {
            out +=
                ": Kruskal-Wallis cannot tell (it needs 2 seeds or more of each value, and outcomes not all "
                "equal)\n";
            continue;
        }
        char h[32];
        std::snprintf(h, sizeof h, "%.3g", *k.h);
        out += ": Kruskal-Wallis H = " + std::string(h) + ", p " + pvaluetext(*k.p) + " (" + std::to_string(k.seeds) +
               " seeds)\n";
    }
    return out;
}

std::string outcomedata(const experiment& e, const std::vector<combinationdata>& data, std::string_view measure)
{
    const std::vector<outcomes> o = outcomesof(e, data, measure);
    std::string out, medians = "# medians\n";
    for (std::size_t c = 0; c < o.size(); ++c) {
        // The comment line counts combinations from 0, as gnuplot counts blocks, while the places
        // on the axis count from 1.
        out += "# combination " + std::to_string(c) + "\n";
        const std::size_t n = o[c].values.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Spreads the seeds evenly from -0.25 to 0.25 around the combination's number so that
            // their points do not hide each other. Five seeds of the first combination land at
            // 0.75, 0.875, 1, 1.125 and 1.25. A single seed sits in the middle, which also avoids
            // dividing by n - 1 = 0.
            const double spread = n > 1 ? 0.25 * (2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1) : 0;
            out += exactnumber(static_cast<double>(c + 1) + spread) + " " + exactnumber(o[c].values[i]) + "\n";
        }
        // A combination without outcomes still gets a data line, so that its block exists and the
        // blocks after it keep their numbers.
        if (n == 0) out += std::to_string(c + 1) + " NaN\n";
        // Two blank lines end a block that gnuplot can pick by index.
        out += "\n\n";
        medians +=
            std::to_string(c + 1) + " " + (n ? exactnumber(quantileof(o[c].values, 0.5)) : std::string("NaN")) + "\n";
    }
    return out + medians;
}

namespace {

// With two settings that vary, the measure's median over the seeds of each
// pair of their values, the first setting down and the second across, each
// combination's others held as the experiment holds them.
std::string interactiontable(const experiment& e, const std::vector<combinationdata>& data,
                             const std::vector<outcomes>& o, const std::string& measure)
{
    std::vector<std::size_t> varied;
    for (std::size_t i = 0; i < e.settings.size(); ++i)
        if (e.settings[i].values.size() > 1) varied.push_back(i);
    // A table has only two directions, so with any other number of varying settings the result is
    // empty and outcometable ends without one.
    if (varied.size() != 2) return {};
    const experiment::setting &down = e.settings[varied[0]], &across = e.settings[varied[1]];
    std::string out = "median " + measure + " of each " + down.name + " (down) and " + across.name + " (across):\n";
    std::size_t width = down.name.size();
    for (const std::string& v : down.values) width = std::max(width, v.size());
    // Aligns to the right, unlike the padding in outcometable. Text wider than the column is kept
    // whole and pushes the rest of its line along.
    const auto pad = [](std::string s, std::size_t w) { return std::string(w > s.size() ? w - s.size() : 0, ' ') + s; };
    out += pad(down.name, width);
    for (const std::string& v : across.values) out += pad(v, 14);
    out += "\n";
    for (const std::string& row : down.values) {
        out += pad(row, width);
        for (const std::string& column : across.values) {
            // The dash stays when no combination has this pair of values or when the one that does
            // has no outcomes.
            std::string cell = "-";
            for (std::size_t c = 0; c < data.size(); ++c)
                if (data[c].what.values[varied[0]] == row && data[c].what.values[varied[1]] == column &&
                    !o[c].values.empty())
                    cell = readable(quantileof(o[c].values, 0.5));
            out += pad(cell, 14);
        }
        out += "\n";
    }
    return out;
}

}  // namespace

std::string outcometable(const experiment& e, const std::vector<combinationdata>& data, std::string_view measure)
{
    std::vector<std::string> shown = {"length", "eaten_per_fish"};
    // The measure asked for is added only when it is not one of the two standing columns, so no
    // column appears twice and the search at the end always finds it.
    if (measure != shown[0] && measure != shown[1]) shown.emplace_back(measure);
    std::vector<std::vector<outcomes>> all;
    for (const std::string& m : shown) all.push_back(outcomesof(e, data, m));
    const auto label = [&e](const combinationdata& c) { return combinationlabel(e, c.what); };
    std::size_t width = std::string_view("combination").size();
    for (const auto& c : data) width = std::max(width, label(c).size());
    // Aligns to the left and leaves at least one space after text that fills or exceeds its
    // column, so neighbouring cells never run together.
    const auto pad = [](std::string s, std::size_t w) { return s + std::string(w > s.size() ? w - s.size() : 1, ' '); };
    std::string out = "each seed's median over generations " + std::to_string(lasttenthfrom(e)) + " to " +
                      std::to_string(e.generations - 1) +
                      " (the last tenth); per combination the median and quartiles over the seeds:\n" +
                      pad("combination", width + 2) + "seeds  ";
    for (const std::string& m : shown) out += pad(m + " median [quartiles]", 34);
    while (out.back() == ' ') out.pop_back();
    out += "\n";
    for (std::size_t c = 0; c < data.size(); ++c) {
        // The seed count is taken from the first measure, length; another column may rest on fewer
        // seeds if some lack that measure. The width 7 matches "seeds" and its two spaces in the
        // heading.
        out += pad(label(data[c]), width + 2) + pad(std::to_string(all[0][c].values.size()), 7);
        for (std::size_t m = 0; m < shown.size(); ++m) {
            const std::vector<double>& v = all[m][c].values;
            out += pad(v.empty() ? std::string("-")
                                 : readable(quantileof(v, 0.5)) + " [" + readable(quantileof(v, 0.25)) + ", " +
                                       readable(quantileof(v, 0.75)) + "]",
                       34);
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\n";
    }
    // Reuses the outcomes already worked out for this measure's column, so the second table agrees
    // with the first.
    const std::size_t m = static_cast<std::size_t>(std::find(shown.begin(), shown.end(), measure) - shown.begin());
    return out + interactiontable(e, data, all[m], shown[m]);
}

}  // namespace neurotank
