/*
 * Reads a run's per-generation table from CSV text into rows, gathers the rows of several seeds
 * into quartiles, and writes the results as CSV, a plain text table, data blocks for gnuplot and
 * gnuplot settings. The reader's rows reach summarize grouped by combination and seed, and its
 * summary rows feed the writers, while lasttenthtable goes back to the unsummarized rows. A
 * summary row names its combination by index into the data vector, so summarycsv must be given the
 * same vector, in the same order, as summarize was. A missing value is an empty optional or, among
 * the data columns, NaN, and is kept out of the quartiles. Nothing is kept between calls.
 */
#include "study/report.h"

#include "study/comparisons.h"
#include "study/statistics.h"

#include "base/numbers.h"
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

namespace neurotank {

namespace {

// Gives the shortest text that reads back as the same double, whatever the locale: 0.1 becomes
// "0.1".
std::string number(double v)
{
    // The shortest form of a double needs at most 24 characters, so the conversion can't run out
    // of room. to_chars writes no closing NUL, hence the end pointer below.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Splits at every comma, with no notion of quotes, and keeps empty fields: "a,,b" gives three and
// an empty line gives one. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t comma = line.find(',');
        out.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) return out;
        line = line.substr(comma + 1);
    }
}

// A column's value: a number as the run wrote it, or NaN for an empty one.
std::optional<double> columnvalue(std::string_view field)
{
    // from_chars reports an error on empty text, so this case has to come first.
    if (field.empty()) return std::numeric_limits<double>::quiet_NaN();
    double v = 0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    // The whole field must be used up, so "1.5x" is refused. from_chars accepts "nan", which is
    // refused here so that NaN can only mean that there was no value.
    if (r.ec != std::errc{} || r.ptr != field.data() + field.size() || std::isnan(v)) return std::nullopt;
    return v;
}

}  // namespace

// Skips i names in the comma-separated list. The index must be below datacolumncount: past the
// last name find gives npos, npos + 1 wraps to 0, and the last name comes back again.
std::string_view datacolumnname(std::size_t i)
{
    std::string_view names = datacolumns;
    for (; i > 0; --i) names = names.substr(names.find(',') + 1);
    return names.substr(0, names.find(','));
}

// Takes the first line that isn't a # comment as the header and finds columns by name, so their
// order is free and unknown ones are ignored. The first bad line ends the reading with its number,
// and no rows are returned. Text without any header or row gives an empty vector.
result<std::vector<generationrow>, lineerror> readgenerationrows(std::string_view text)
{
    std::vector<generationrow> rows;
    std::size_t lineno = 0;
    std::size_t generation = 0, length = 0, eaten = 0, founders = 0, mrca = 0, columns = 0;
    // Where each of the data file's columns is in this file's rows.
    std::array<std::size_t, datacolumncount> place{};
    bool header = false;
    for (const std::string_view line : splitlines(text)) {
        // Comment lines are counted too, so the number in an error is the line's place in the
        // text.
        ++lineno;
        if (line.starts_with("#")) continue;
        const auto wrong = [&](std::string what) { return failure{lineerror{lineno, std::move(what)}}; };
        const auto f = fields(line);
        if (!header) {
            const auto at = [&](std::string_view name) {
                // A name that isn't found gives f.size(), one past the last index, which the
                // checks below take to mean an absent column.
                return static_cast<std::size_t>(std::find(f.begin(), f.end(), name) - f.begin());
            };
            generation = at("generation"), length = at("length"), eaten = at("eaten");
            founders = at("founders"), mrca = at("mrca_generation");
            for (std::size_t i = 0; i < datacolumncount; ++i) place[i] = at(datacolumnname(i));
            if (generation == f.size() || length == f.size() || eaten == f.size())
                return wrong("a header with the columns generation, length and eaten was expected");
            // From here on an index equal to columns means that the column is absent, and each row
            // must have this many fields.
            columns = f.size();
            header = true;
            continue;
        }
        // A row of another width hands over an empty view, so f is never indexed past its end.
        // Once all three have parsed, the width is known to be right and the code below may index
        // f freely.
        const auto g = parsewhole<std::int64_t>(f.size() == columns ? f[generation] : std::string_view{});
        const auto l = parsewhole<std::int64_t>(f.size() == columns ? f[length] : std::string_view{});
        const auto e = parsewhole<std::int64_t>(f.size() == columns ? f[eaten] : std::string_view{});
        if (!g || !l || !e) return wrong("not a row of " + std::to_string(columns) + " columns");
        // Generations must strictly rise, so a repeated one is refused as well. Gaps are allowed.
        if (!rows.empty() && *g <= rows.back().generation)
            return wrong("generation " + std::to_string(*g) + " comes after " + std::to_string(rows.back().generation));
        generationrow row{*g, static_cast<double>(*l), static_cast<double>(*e), std::nullopt, std::nullopt};
        if (founders < columns) {
            const auto n = parsewhole<std::int64_t>(f[founders]);
            if (!n) return wrong("founders is not a whole number");
            row.founders = static_cast<double>(*n);
        }
        // Unlike founders, this column may be empty in a row, and the optional then stays empty.
        if (mrca < columns && !f[mrca].empty()) {
            const auto m = parsewhole<std::int64_t>(f[mrca]);
            if (!m) return wrong("mrca_generation is neither a whole number nor empty");
            row.mrca = static_cast<double>(*m);
        }
        for (std::size_t i = 0; i < datacolumncount; ++i) {
            row.values[i] = std::numeric_limits<double>::quiet_NaN();
            // An absent column leaves the NaN just set, the same as an empty field.
            if (place[i] >= columns) continue;
            const auto v = columnvalue(f[place[i]]);
            if (!v) return wrong(std::string(datacolumnname(i)) + " is neither a number nor empty");
            row.values[i] = *v;
        }
        rows.push_back(row);
    }
    return rows;
}

// Sorts its own copy, so the caller's order is untouched. The values must hold no NaN, which would
// break the ordering std::sort relies on. No values give a value-initialized result, so callers
// check for emptiness where that would mislead.
quartiles quartilesof(std::vector<double> values)
{
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {sortedquantile(values, 0.25), sortedquantile(values, 0.5), sortedquantile(values, 0.75)};
}

// Pools the seeds of each combination by generation number, not by row position, so a seed that
// stopped early is simply missing from later generations. Rows come out by combination and then by
// rising generation, the latter from the map's order.
std::vector<summaryrow> summarize(const std::vector<combinationdata>& data)
{
    std::vector<summaryrow> out;
    for (std::size_t c = 0; c < data.size(); ++c) {
        struct values {
            std::vector<double> lengths, eaten, founders, mrca, perfish;
        };
        // The name must be among the data columns: the search below has no other end, since
        // datacolumnname repeats the last name once past it.
        std::size_t perfish = 0;
        while (datacolumnname(perfish) != "eaten_per_fish") ++perfish;
        std::map<std::int64_t, values> bygeneration;
        for (const auto& seed : data[c].seeds)
            for (const generationrow& r : seed) {
                values& v = bygeneration[r.generation];
                // Length and eaten are added for every row, so these two lists are never empty and
                // their size is the seed count. The other three can be shorter.
                v.lengths.push_back(r.length);
                v.eaten.push_back(r.eaten);
                if (r.founders) v.founders.push_back(*r.founders);
                if (r.mrca) v.mrca.push_back(*r.mrca);
                if (!std::isnan(r.values[perfish])) v.perfish.push_back(r.values[perfish]);
            }
        for (const auto& [generation, v] : bygeneration) {
            summaryrow row{c, generation, v.lengths.size(), quartilesof(v.lengths), quartilesof(v.eaten), {}, {},
                           0, {}};
            if (!v.perfish.empty()) row.perfish = quartilesof(v.perfish);
            if (!v.founders.empty()) row.founders = quartilesof(v.founders);
            if (!v.mrca.empty()) row.mrca = quartilesof(v.mrca);
            // Kept apart from the seed count because fewer seeds may have a value: with 5 seeds of
            // which 2 have one, the quartiles rest on 2.
            row.mrcaseeds = v.mrca.size();
            out.push_back(row);
        }
    }
    return out;
}

// Writes one line per summary row. The order of the appends below must match the fixed header
// text, and the values of a combination must stand in the order of the experiment's settings.
std::string summarycsv(const experiment& e, const std::vector<combinationdata>& data,
                       const std::vector<summaryrow>& rows)
{
    std::string out = "combination";
    for (const auto& s : e.settings) out += "," + s.name;
    out +=
        ",generation,seeds,length_median,length_lower,length_upper,eaten_median,eaten_lower,eaten_upper,"
        "founders_median,founders_lower,founders_upper,mrca_seeds,mrca_generation_median,mrca_generation_lower,"
        "mrca_generation_upper,eaten_per_fish_median,eaten_per_fish_lower,eaten_per_fish_upper\n";
    for (const summaryrow& r : rows) {
        const combinationdata& c = data[r.combination];
        out += c.what.name;
        for (const std::string& v : c.what.values) out += "," + v;
        out += "," + std::to_string(r.generation) + "," + std::to_string(r.seeds);
        // The median comes first here, while gnuplotdata writes lower, median, upper.
        for (const quartiles* q : {&r.length, &r.eaten})
            out += "," + number(q->median) + "," + number(q->lower) + "," + number(q->upper);
        const auto optional = [&](const std::optional<quartiles>& q) {
            // Three bare commas stand for three empty fields, which keeps the later columns in
            // place.
            out += q ? "," + number(q->median) + "," + number(q->lower) + "," + number(q->upper) : std::string(",,,");
        };
        optional(r.founders);
        out += "," + std::to_string(r.mrcaseeds);
        optional(r.mrca);
        optional(r.perfish);
        out += "\n";
    }
    return out;
}

std::string lasttenthtable(const experiment& e, const std::vector<combinationdata>& data)
{
    // Rounds up, so a short experiment still has a last tenth: 95 generations give 10, from 85 to
    // 94, and 5 give 1.
    const std::int64_t tenth = (e.generations + 9) / 10;
    const std::int64_t from = e.generations - tenth;
    const auto label = [](const combinationdata& c) {
        return c.what.name.empty() ? std::string("(the default settings)") : c.what.name;
    };
    std::size_t width = std::string_view("combination").size();
    for (const auto& c : data) width = std::max(width, label(c).size());
    // The width covers the heading and every label, so the subtraction can't wrap and at least two
    // spaces follow.
    const auto pad = [&](std::string s) { return s + std::string(width + 2 - s.size(), ' '); };
    std::string out = "median generation length over generations " + std::to_string(from) + " to " +
                      std::to_string(e.generations - 1) + " (the last tenth), all seeds:\n" + pad("combination") +
                      "seeds  median length\n";
    for (const auto& c : data) {
        std::vector<double> lengths;
        std::size_t seeds = 0;
        for (const auto& seed : c.seeds) {
            bool any = false;
            for (const generationrow& r : seed)
                if (r.generation >= from && r.generation < e.generations) {
                    // All generations of all seeds go into one list, so the result is the median
                    // of the pooled lengths, not a median of each seed's median.
                    lengths.push_back(r.length);
                    any = true;
                }
            // Adds 1 for a seed with at least one row in the last tenth, so seeds that ended
            // earlier aren't counted.
            seeds += any;
        }
        const std::string seedtext = std::to_string(seeds);
        // Fills the 7 characters of "seeds  ": "12" gets 5 spaces. The limit of 6 leaves one space
        // after a longer number.
        out += pad(label(c)) + seedtext + std::string(7 - std::min<std::size_t>(seedtext.size(), 6), ' ') +
               (lengths.empty() ? std::string("-") : number(quartilesof(lengths).median)) + "\n";
    }
    return out;
}

// Writes one block per combination, in index order, with ten columns: the generation, then lower,
// median and upper of length, eaten and eaten per fish. Missing values are written as NaN so that
// the column numbers hold.
std::string gnuplotdata(const std::vector<summaryrow>& rows, std::size_t combinations)
{
    std::string out;
    for (std::size_t c = 0; c < combinations; ++c) {
        out += "# combination " + std::to_string(c) + "\n";
        bool any = false;
        for (const summaryrow& r : rows)
            if (r.combination == c) {
                out += std::to_string(r.generation);
                for (const quartiles* q : {&r.length, &r.eaten})
                    out += " " + number(q->lower) + " " + number(q->median) + " " + number(q->upper);
                if (r.perfish)
                    out += " " + number(r.perfish->lower) + " " + number(r.perfish->median) + " " +
                           number(r.perfish->upper);
                else
                    out += " NaN NaN NaN";
                out += "\n";
                any = true;
            }
        // An empty block still holds its index.
        if (!any) out += "0 NaN NaN NaN NaN NaN NaN NaN NaN NaN\n";
        // gnuplot takes two blank lines as the end of a data set, so combination c can be picked
        // with index c.
        out += "\n\n";
    }
    return out;
}

// Joins the names with spaces in data order. An unnamed combination becomes "default", since an
// empty name would leave no word and shift the ones after it.
std::string legendnames(const std::vector<combinationdata>& data)
{
    std::string out;
    for (const auto& c : data) out += (out.empty() ? "" : " ") + (c.what.name.empty() ? "default" : c.what.name);
    return out;
}

std::string picturesettings(const experiment& e, const std::vector<combinationdata>& data,
                            const std::vector<summaryrow>& rows, const std::vector<double>& outcomes)
{
    const auto quoted = [](const std::string& s) {
        std::string out = "\"";
        for (const char c : s) {
            // Inside double quotes gnuplot reads a backslash as an escape, so both characters get
            // one in front.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    };
    double lenlo = 0, lenhi = 0, pfhi = 0;
    bool perfish = false;
    for (const summaryrow& r : rows) {
        // Zero in lenlo means that none was found yet. Lower quartiles of zero or less are passed
        // over, as they have no logarithm.
        if (r.length.lower > 0 && (lenlo == 0 || r.length.lower < lenlo)) lenlo = r.length.lower;
        lenhi = std::max(lenhi, r.length.upper);
        if (r.perfish) perfish = true, pfhi = std::max(pfhi, r.perfish->upper);
    }
    // Whole decades around the lengths.
    const double lo = std::pow(10.0, std::floor(std::log10(std::max(lenlo, 1.0))));
    // Lengths from 37 to 420 give 10 to 1000. If all are 100, both powers are 100, and lo * 10
    // keeps the range one decade wide. Without rows it is 1 to 10.
    const double hi = std::max(std::pow(10.0, std::ceil(std::log10(std::max(lenhi, 1.0)))), lo * 10);
    double least = 0, most = 0;
    bool positive = !outcomes.empty();
    for (const double v : outcomes) {
        // A logarithmic scale is chosen only if every outcome is above zero and the largest is at
        // least ten times the least: 2 and 20 qualify, 2 and 15 don't.
        positive = positive && v > 0;
        least = least == 0 ? v : std::min(least, v);
        most = std::max(most, v);
    }
    const std::size_t n = data.size();
    // Up to three combinations stand side by side, four make two columns, and more make three. The
    // upper limit for eaten per fish gets 5 percent of headroom, or is 1 when there is nothing
    // above zero.
    std::string out = "n = " + std::to_string(n) + "\ncols = " +
                      std::to_string(n <= 3   ? n
                                     : n == 4 ? 2
                                              : 3) +
                      "\ngenerations = " + std::to_string(e.generations) + "\nlenlo = " + number(lo) +
                      "\nlenhi = " + number(hi) + "\npflo = 0\npfhi = " + number(pfhi > 0 ? pfhi * 1.05 : 1) +
                      "\nhaveperfish = " + (perfish ? "1" : "0") +
                      "\noutcomelog = " + (positive && most >= 10 * least ? "1" : "0") + "\n";
    for (std::size_t c = 0; c < n; ++c)
        out += "label" + std::to_string(c + 1) + " = " + quoted(combinationlabel(e, data[c].what)) + "\n";
    return out;
}

// Counts a seed even if it has no rows. No combinations give 0.
std::size_t mostseeds(const std::vector<combinationdata>& data)
{
    std::size_t seeds = 0;
    for (const auto& c : data) seeds = std::max(seeds, c.seeds.size());
    return seeds;
}

}  // namespace neurotank
