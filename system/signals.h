#pragma once
// Signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP, SIGQUIT):
// caught, so that the program finishes its frame and keeps its work, and
// asked for between frames. The one process-wide value of the program: a
// signal reaches the process, not a simulation.

#include <initializer_list>

namespace neurotank::stopsignals {

// From now on these signals are caught instead of ending the program.
void catchsignals(std::initializer_list<int> signals);
// The first of them caught so far, or 0.
int caught();
// Forgets what was caught (a window asked to close again).
void forget();

}  // namespace neurotank::stopsignals
