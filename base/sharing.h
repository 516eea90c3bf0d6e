#pragma once
// Work shared among threads, where the program is built with OpenMP (the
// desktop programs; the web page is not): a loop whose iterations are
// independent, split into as many even ranges as threads. With one thread,
// or without OpenMP, it is the plain loop, at no cost. The results are the
// same bits either way, since no iteration reads what another writes.

#include <cstdint>
#include <utility>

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

// How a shared loop hands out its i (OpenMP's schedules):
enum class handout {
    // in as many even ranges as threads;
    even,
    // in runs of neighbouring i that shrink as the loop nears its end (to
    // 4 at the least), each thread taking the next run as it finishes one:
    // for many pieces of unequal cost, so that no thread idles at the end
    // while each still works through memory that lies together;
    balanced,
    // one i at a time to whichever thread is free: for pieces of very
    // unequal length (whole runs), so that no thread idles while another
    // has a queue.
    onebyone,
};

// body(i) for every i from 0 to n - 1, on `threads` threads.
template <handout how = handout::even, class Body>
inline void sharedfor([[maybe_unused]] int threads, std::int64_t n, Body&& body)
{
#if defined(_OPENMP)
    if (threads > 1 && n > 1) {
        if constexpr (how == handout::even) {
#pragma omp parallel for num_threads(threads) schedule(static)
            for (std::int64_t i = 0; i < n; ++i) body(i);
        } else if constexpr (how == handout::balanced) {
#pragma omp parallel for num_threads(threads) schedule(guided, 4)
            for (std::int64_t i = 0; i < n; ++i) body(i);
        } else {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
            for (std::int64_t i = 0; i < n; ++i) body(i);
        }
        return;
    }
#endif
    for (std::int64_t i = 0; i < n; ++i) body(i);
}

// first(i) for every i below n, then, once every thread is done with the
// first loop, second(j) for every j below m, each loop in even ranges: the
// two in one team of threads, gathered once between them rather than
// parted and gathered again.
template <class First, class Second>
inline void sharedforthen([[maybe_unused]] int threads, std::int64_t n, First&& first, std::int64_t m, Second&& second)
{
#if defined(_OPENMP)
    if (threads > 1) {
#pragma omp parallel num_threads(threads)
        {
#pragma omp for schedule(static)
            for (std::int64_t i = 0; i < n; ++i) first(i);
#pragma omp for schedule(static)
            for (std::int64_t j = 0; j < m; ++j) second(j);
        }
        return;
    }
#endif
    for (std::int64_t i = 0; i < n; ++i) first(i);
    for (std::int64_t j = 0; j < m; ++j) second(j);
}

// Whole runs, one a thread at a time.
template <class Body>
inline void sharedruns(int threads, std::int64_t n, Body&& body)
{
    sharedfor<handout::onebyone>(threads, n, std::forward<Body>(body));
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
