#pragma once
// Work shared among threads, where the program is built with OpenMP (the
// desktop programs; the web page is not): a loop whose iterations are
// independent, split into as many even ranges as threads. With one thread,
// or without OpenMP, it is the plain loop, at no cost. The results are the
// same bits either way, since no iteration reads what another writes.

#include <cstdint>

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace neurotank {

// Whether the program can share work among threads at all.
inline constexpr bool cansharework =
#if defined(_OPENMP)
    true;
#else
    false;
#endif

// body(i) for every i from 0 to n - 1, on `threads` threads.
template <class Body>
inline void sharedfor(int threads, std::int64_t n, Body&& body)
{
#if defined(_OPENMP)
    if (threads > 1 && n > 1) {
#pragma omp parallel for num_threads(threads) schedule(static)
        for (std::int64_t i = 0; i < n; ++i) body(i);
        return;
    }
#endif
    for (std::int64_t i = 0; i < n; ++i) body(i);
}

// body(i) for every i from 0 to n - 1, on `threads` threads, in runs of
// neighbouring i that shrink as the loop nears its end (to 4 at the
// least), each thread taking the next run as it finishes one (OpenMP's
// guided schedule): for many pieces of unequal cost, so that no thread
// idles at the end while each still works through memory that lies
// together.
template <class Body>
inline void sharedbalanced(int threads, std::int64_t n, Body&& body)
{
#if defined(_OPENMP)
    if (threads > 1 && n > 1) {
#pragma omp parallel for num_threads(threads) schedule(guided, 4)
        for (std::int64_t i = 0; i < n; ++i) body(i);
        return;
    }
#endif
    for (std::int64_t i = 0; i < n; ++i) body(i);
}

// body(i) for every i from 0 to n - 1, on `threads` threads, each taking
// the next i as it finishes one: for pieces of work of unequal length
// (whole runs), so that no thread idles while another has a queue.
template <class Body>
inline void sharedruns(int threads, std::int64_t n, Body&& body)
{
#if defined(_OPENMP)
    if (threads > 1 && n > 1) {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
        for (std::int64_t i = 0; i < n; ++i) body(i);
        return;
    }
#endif
    for (std::int64_t i = 0; i < n; ++i) body(i);
}

// Which of the threads sharing a loop this is: 0 to threads - 1 (always 0
// without OpenMP or outside a shared loop).
inline int sharingthread()
{
#if defined(_OPENMP)
    return omp_get_thread_num();
#else
    return 0;
#endif
}

}  // namespace neurotank
