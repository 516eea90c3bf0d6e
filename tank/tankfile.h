#pragma once
// A tank file: the whole state of one simulation at a frame boundary, as
// text, one line per element (docs/tankfile.md describes it field by field).
// A loaded tank continues exactly, bit for bit, as if it had never stopped.

#include "base/result.h"
#include "tank/world.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace neurotank {

// The first line of every tank file: the format and its version. Version 2
// adds the seed the run started from and its settings; version 1 files
// load with the default settings. Version 3 adds each fish's lineage and
// the kept tree of lines; older fish get ids in registry order, each its
// own founder. Version 4 adds the settings changed on a loaded tank and the
// chart's history; older tanks load with neither.
inline constexpr std::string_view tankformat = "neurotank-tank";
inline constexpr int tankversion = 4;

// The tank as text. Fails (and says why) only for a world that no tank can
// hold: a fish whose brain is not registered, a network holding an
// unregistered element.
result<std::string> writetank(const world& w);

// Fills `w`, which must be new (made, not yet populated), from a tank's
// text. Everything is checked before anything changes: on a fault `w` is
// left as it was.
outcome<lineerror> readtank(std::string_view text, world& w);

// (Saving to a file and loading from one: app/tankfiles.h.)

}  // namespace neurotank
