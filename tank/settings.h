#pragma once
// The tank's settings: every constant of the world that an experiment may
// change. At their defaults the tank is the one the rules describe, to the
// bit; a tank file keeps them with the seed its run started from.

#include "base/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace neurotank {

struct tanksettings {
    std::int32_t fish = 21;       // created at start-up
    std::int32_t pellets = 21;    // created at start-up
    std::int32_t survivors = 11;  // the last N to die survive
    std::int32_t mutation = 50;   // an element changes with a chance of 1 in M
    std::int32_t width = 800;     // the tank, in pixels
    std::int32_t height = 600;
    float hungerrate = 0.001f;  // added to hunger every step
    float pelletvalue = 0.7f;   // taken from hunger for each pellet eaten

    bool operator==(const tanksettings&) const = default;
};

// The one table of the settings: each row its name, default, range, help
// and the member of tanksettings it sets. The usage, the tank file's line,
// the data file's comments, the title's changed settings and the sweep's
// lists all come from it; a new setting is a row here and its use in the
// rules.
struct settingdef {
    std::string_view name;
    std::string_view defaulttext;
    std::string_view lowest, highest;  // as messages show them ("fish" for survivors: up to the fish setting)
    std::string_view meaning;
    std::int32_t tanksettings::*whole;  // the member it sets: a whole number,
    float tanksettings::*real;          // or a float
    double low, high;                   // its range (survivors' upper end is fish's, checked by checksettings)
};
inline constexpr settingdef settingtable[] = {
    {"fish", "21", "1", "10000", "fish created at start-up", &tanksettings::fish, nullptr, 1, 10000},
    {"pellets", "21", "0", "10000", "food pellets created at start-up", &tanksettings::pellets, nullptr, 0, 10000},
    {"survivors", "11", "1", "fish", "the last N fish to die survive and each gets a child", &tanksettings::survivors,
     nullptr, 1, 10000},
    {"mutation", "50", "1", "1000000", "each threshold and weight of a child changes with a chance of 1 in M",
     &tanksettings::mutation, nullptr, 1, 1000000},
    {"width", "800", "100", "10000", "the tank's width in pixels", &tanksettings::width, nullptr, 100, 10000},
    {"height", "600", "100", "10000", "the tank's height in pixels", &tanksettings::height, nullptr, 100, 10000},
    {"hungerrate", "0.001", "0.000001", "1", "added to a fish's hunger every step", nullptr, &tanksettings::hungerrate,
     0.000001, 1},
    {"pelletvalue", "0.7", "0", "2", "taken from a fish's hunger for each pellet eaten", nullptr,
     &tanksettings::pelletvalue, 0, 2},
};

// A setting changed on a loaded tank: where in the run, and its values
// before and after, as the table writes them.
struct settingchange {
    std::int32_t generation = 0;
    std::int64_t step = 0;
    std::string name, from, to;
    bool operator==(const settingchange&) const = default;
};

// `mutationrate` is the mutation as a rate, read the way it runs: R is
// accepted where 1/R is a whole number M from 1 to 1000000 (as a decimal,
// "0.02", or as "1/50"), and then it is exactly `mutation=M`; files keep
// writing `mutation`. It is no row of the table.
inline constexpr std::string_view mutationratename = "mutationrate";
inline constexpr std::string_view mutationratemeaning =
    "the same as a rate: mutation = 1/R (R from 0.000001 to 1 where 1/R is whole)";
// The setting a given name sets: `mutation` for `mutationrate`, else the
// name itself.
std::string_view settingnamed(std::string_view given);

// `s` with one setting given as text; or why not ("setting pellets: 'x' is
// not a number from 0 to 10000"). Ranges that depend on another setting
// are checked by checksettings.
result<tanksettings> withsetting(tanksettings s, std::string_view name, std::string_view value);

// A setting's value with what it means where the number alone misleads:
// "mutation 50 (1 value in 50)"; others as "pellets 60".
std::string settingshown(std::string_view name, std::string_view value);
// The ranges between settings: survivors at most fish.
status checksettings(const tanksettings& s);

// Lines of "name = value", '#' starting a comment, blank lines allowed,
// handed to `each` in order as they stand; the first line without '=' or
// that `each` refuses ends it, with its number and the reason. The
// settings file and the experiment file are written so.
struct settingline {
    std::size_t line;
    std::string name, value;
};
outcome<lineerror> forsettinglines(std::string_view text, const std::function<status(const settingline&)>& each);

// The settings given one per line, "name = value", '#' starting a comment,
// blank lines allowed; an unknown or a repeated name is an error, named
// with its line.
result<std::vector<std::pair<std::string, std::string>>, lineerror> readsettingstext(std::string_view text);

// Whether a setting may change on a loaded tank, or why not: those the rules
// read as they go (hungerrate, pelletvalue, mutation, pellets) may; the
// start-up's fish, the survivors (the tank holds as many fish as they make)
// and the tank's size (its fish and pellets fill it) may not.
status changeable(std::string_view name);
// The settings before `changes`, undone from the last (each known good, as
// a tank's reader checks them).
tanksettings undochanges(tanksettings now, const std::vector<settingchange>& changes);

// One setting's value as the table writes it ("" for no such setting).
std::string settingvalue(const tanksettings& s, std::string_view name);

// Every setting as "name value", in the table's order, floats in their
// shortest exact text.
std::vector<std::pair<std::string, std::string>> settingvalues(const tanksettings& s);
// Those that differ from the defaults, as "name=value name=value".
std::string changedsettings(const tanksettings& s);

}  // namespace neurotank
