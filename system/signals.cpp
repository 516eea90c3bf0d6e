/*
 * Holds the first stop signal caught in one process-wide value, which the handler sets, the
 * program polls through caught(), and forget() clears for the next.
 */
#include "system/signals.h"

#include <csignal>

namespace neurotank::stopsignals {

namespace {

volatile std::sig_atomic_t first = 0;

void note(int sig)
{
    // A later signal doesn't replace the first.
    if (first == 0) first = sig;
}

}  // namespace

void catchsignals(std::initializer_list<int> signals)
{
    struct sigaction sa {};
    sa.sa_handler = note;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : signals) sigaction(sig, &sa, nullptr);
}

int caught()
{
    return first;
}

void forget()
{
    first = 0;
}

}  // namespace neurotank::stopsignals
