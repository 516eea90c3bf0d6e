#pragma once
// How every program of neurotank ends: one table, the numbers that the
// documentation lists (docs/runner.md) and scripts test.

namespace neurotank::exitstatus {

// All that was asked was done.
inline constexpr int done = 0;
// The work began and something failed: an output that could not be
// written, a film lost, a job that did not finish, a counter at its end.
inline constexpr int failed = 1;
// Refused before any work: a wrong command line, a damaged or foreign
// file, a folder that cannot be used.
inline constexpr int refused = 2;
// Stopped by a signal (SIGINT, SIGTERM, SIGHUP) after keeping its work.
constexpr int stoppedby(int signal)
{
    return 128 + signal;
}

}  // namespace neurotank::exitstatus
