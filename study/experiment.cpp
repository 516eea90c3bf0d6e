/*
 * Reads an experiment from its text, checks it and expands it into named combinations and jobs.
 * readexperiment goes line by line, brings each setting's values to one canonical spelling, and
 * then checks what spans lines: required entries, the number of jobs and every combination of
 * settings. experimentcombinations and experimentjobs both walk the result through
 * forcombinations, so their orders agree and a report can match jobs to combinations by position.
 */
#include "study/experiment.h"

#include "app/options.h"

#include "base/numbers.h"
#include "base/text.h"

#include <algorithm>
#include <string>
#include <utility>

namespace neurotank {

namespace {

// The items of a comma list, trimmed; an empty item is an error.
result<std::vector<std::string>> commalist(std::string_view value)
{
    std::vector<std::string> items;
    for (;;) {
        const std::size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        // A blank item has no such character, so an empty value, a doubled comma and a trailing
        // one all fail here.
        const std::size_t a = item.find_first_not_of(" \t");
        if (a == std::string_view::npos) return failure{"an empty value in the list '" + shown(value) + "'"};
        item = item.substr(a, item.find_last_not_of(" \t") - a + 1);
        items.emplace_back(item);
        if (comma == std::string_view::npos) return items;
        value = value.substr(comma + 1);
    }
}

// Setting `name` of `s` (just read from the file) written shortest: "021"
// and "21", "1e-3" and "0.001" are one value, and name one folder. A
// float's zero has no sign here (-0 reads as 0).
std::string canonical(const tanksettings& s, const std::string& name)
{
    for (const auto& [n, v] : settingvalues(s))
        if (n == name) return v == "-0" ? "0" : v;
    return {};
}

// Doubles found in a sorted copy: lists may be long.
status nodoubles(std::vector<std::string> v, const std::string& what)
{
    std::sort(v.begin(), v.end());
    if (const auto twice = std::adjacent_find(v.begin(), v.end()); twice != v.end())
        return failure{what + ": " + *twice + " is listed twice"};
    return done{};
}

// "1-20" or "3, 5, 8-10".
result<std::vector<std::uint32_t>> readseeds(std::string_view value)
{
    const auto items = commalist(value);
    if (!items) return failure{"seeds: " + items.error()};
    std::vector<std::uint32_t> seeds;
    for (const std::string& item : *items) {
        // The search starts at the second character, so a leading minus is not taken for a range's
        // dash: "-5" goes to parsewhole in one piece.
        const std::size_t dash = item.find('-', 1);
        const auto first = parsewhole<std::uint32_t>(std::string_view(item).substr(0, dash));
        const auto last =
            dash == std::string::npos ? first : parsewhole<std::uint32_t>(std::string_view(item).substr(dash + 1));
        if (!first || !last || *last < *first)
            return failure{"seeds: '" + shown(item) +
                           "' is neither a seed (a whole number from 0 to 4294967295) nor a range of them (1-20)"};
        // The difference is one less than the range's count; comparing with >= saves adding the
        // one, which would overflow for 0-4294967295. With no seeds yet, 1-100000 gives 99999 and
        // passes, 0-100000 gives 100000 and fails. This also keeps seeds.size() within mostjobs,
        // so the subtraction cannot wrap.
        if (*last - *first >= mostjobs - seeds.size())
            return failure{"seeds: more than " + std::to_string(mostjobs) + " of them"};
        // A 32-bit counter could not pass 4294967295, and a range ending there would loop forever.
        for (std::uint64_t s = *first; s <= *last; ++s) seeds.push_back(static_cast<std::uint32_t>(s));
    }
    // Doubles found in a sorted copy: ranges make lists too long for pairs.
    std::vector<std::uint32_t> sorted = seeds;
    std::sort(sorted.begin(), sorted.end());
    if (const auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end())
        return failure{"seeds: " + std::to_string(*twice) + " is listed twice"};
    return seeds;
}

// Calls `each` with every combination's values, the first setting's
// changing slowest.
template <class F>
void forcombinations(const experiment& e, F each)
{
    // One index per setting. Without settings `at` is empty and `each` still runs once, for the
    // one combination of defaults.
    std::vector<std::size_t> at(e.settings.size(), 0);
    for (;;) {
        each(at);
        // Counts like an odometer: the last index steps, and one that reaches its list's end
        // returns to 0 and carries left. Lists of 2 and 3 values give 00, 01, 02, 10, 11, 12; then
        // the carry runs off the left end and i is 0. Each list needs at least one value, which
        // commalist ensures.
        std::size_t i = at.size();
        while (i > 0 && ++at[i - 1] == e.settings[i - 1].values.size()) at[--i] = 0;
        if (i == 0) return;
    }
}

std::string combinationname(const experiment& e, const std::vector<std::size_t>& at, bool aswritten = false)
{
    std::string name;
    for (std::size_t i = 0; i < at.size(); ++i)
        name += (i ? "_" : "") + e.settings[i].name + "-" +
                (aswritten ? e.settings[i].written : e.settings[i].values)[at[i]];
    return name;
}

}  // namespace

std::vector<std::string> sweepjob::arguments() const
{
    std::vector<std::string> args{"--seed", std::to_string(seed)};
    for (const std::string& s : settings) {
        args.emplace_back("--set");
        args.push_back(s);
    }
    return args;
}

result<experiment, lineerror> readexperiment(std::string_view all)
{
    experiment e;
    bool haveseeds = false;
    std::size_t combinations = 1;
    std::vector<std::string> names;
    const auto read = forsettinglines(all, [&](const settingline& l) -> status {
        // A mutation rate is the mutation's other name: jobs are named, and
        // run, by the mutation it comes to.
        const std::string name(settingnamed(l.name));
        for (const std::string& n : names)
            if (n == name)
                return failure{name + " is given twice" + (name != l.name ? " (as " + l.name + " too)" : "")};
        names.push_back(name);
        if (l.name == "seeds") {
            const auto seeds = readseeds(l.value);
            if (!seeds) return seeds.passon();
            e.seeds = *seeds;
            haveseeds = true;
        } else if (l.name == "generations") {
            const auto g = parsewhole<std::int32_t>(l.value);
            // Refusing 0 lets a generations field still at 0 mean, after the loop, that no line
            // gave one.
            if (!g || *g < 1 || *g > 2147483646)
                return failure{"generations: '" + l.value + "' is not a whole number from 1 to 2147483646"};
            e.generations = *g;
        } else if (l.name == "every") {
            if (!everyseconds(l.value))
                return failure{"every: '" + shown(l.value) + "' is not a number of seconds from 0.001 to 1000000"};
            e.every = l.value;
        } else {
            auto values = commalist(l.value);
            if (!values) return values.within("setting " + l.name);
            const std::vector<std::string> written = *values;
            for (std::string& v : *values) {
                // Each value is tried alone on default settings, under the name the line uses,
                // then read back under the resolved name. Conflicts between settings wait for the
                // pass over combinations.
                const auto parsed = withsetting({}, l.name, v);
                if (!parsed) return parsed.passon();
                v = canonical(*parsed, name);
            }
            // Compared after canonical, so "21, 021" counts as a repeat; both would name the same
            // jobs.
            if (const status ok = nodoubles(*values, "setting " + name); !ok) return ok.passon();
            combinations *= values->size();
            if (combinations > mostjobs) return failure{"more than " + std::to_string(mostjobs) + " combinations"};
            // Values written under the other name are not values of `name`, so for such a line the
            // canonical ones serve as written too.
            e.settings.push_back({name, *values, name == l.name ? written : *values});
        }
        return done{};
    });
    if (!read) return read.passon();
    // The rest is of the experiment as a whole, no one line.
    const auto whole = [](std::string what) { return failure{lineerror{0, std::move(what)}}; };
    if (!haveseeds) return whole("the experiment names no seeds (seeds = 1-20, or a list: seeds = 1, 5, 9)");
    if (e.generations == 0) return whole("the experiment names no number of generations (generations = 200)");
    if (combinations * e.seeds.size() > mostjobs)
        return whole("the experiment makes " + std::to_string(combinations) + " combinations of " +
                     std::to_string(e.seeds.size()) + " seeds, more than " + std::to_string(mostjobs) + " jobs");
    // Settings that depend on each other (survivors and fish), checked
    // for every combination.
    status combined = done{};
    forcombinations(e, [&](const std::vector<std::size_t>& at) {
        // The walk cannot be cut short, so later calls return at once and the first failing
        // combination is the one reported.
        if (!combined) return;
        tanksettings s;
        for (std::size_t i = 0; i < at.size(); ++i)
            s = *withsetting(s, e.settings[i].name, e.settings[i].values[at[i]]);
        if (const status ok = checksettings(s); !ok) combined = failure{combinationname(e, at) + ": " + ok.error()};
    });
    if (!combined) return whole(combined.error());
    return e;
}

std::vector<combination> experimentcombinations(const experiment& e)
{
    std::vector<combination> all;
    forcombinations(e, [&](const std::vector<std::size_t>& at) {
        combination c{combinationname(e, at), {}};
        for (std::size_t i = 0; i < at.size(); ++i) c.values.push_back(e.settings[i].values[at[i]]);
        all.push_back(std::move(c));
    });
    return all;
}

std::vector<sweepjob> experimentjobs(const experiment& e, bool aswritten)
{
    std::vector<sweepjob> jobs;
    forcombinations(e, [&](const std::vector<std::size_t>& at) {
        // `aswritten` changes names alone: the settings below come from the canonical values
        // either way, so a job runs the same.
        const std::string combination = combinationname(e, at, aswritten);
        std::vector<std::string> settings;
        for (std::size_t i = 0; i < at.size(); ++i)
            settings.push_back(e.settings[i].name + "=" + e.settings[i].values[at[i]]);
        // Seeds vary fastest, which keeps a combination's jobs side by side; the report moves to
        // its next combination when the name changes. Without settings a job is just "seed-3",
        // with no leading underscore.
        for (const std::uint32_t seed : e.seeds)
            jobs.push_back({(combination.empty() ? "" : combination + "_") + "seed-" + std::to_string(seed),
                            combination, seed, settings});
    });
    return jobs;
}

}  // namespace neurotank
