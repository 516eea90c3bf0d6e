#pragma once
// Whether these tests run under the sanitizers, where a run of the
// simulation takes about eight times as long. A test of long runs runs a
// quarter of them there when a shorter run shows the same faults: what it
// tests is how a run stops, goes on or follows the rules, not how far it
// gets; the release build runs it whole.

namespace neurotank::testrun {

#ifdef NEUROTANK_SANITIZED
inline constexpr bool sanitized = true;
inline constexpr int shorter = 4;
#else
inline constexpr bool sanitized = false;
inline constexpr int shorter = 1;
#endif

}  // namespace neurotank::testrun
