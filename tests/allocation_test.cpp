// A warm run allocates nothing in a step: the frames of a generation after
// its first take no memory from the heap, events and their draining
// included (a turnover makes fish and brains, and the first step after it
// plans the new brains' propagation). Every
// allocation of this test program passes the counter below; it counts only
// while a test asks it to.

#include "platform/null_platform.h"
#include "recording_platform.h"
#include "tank/frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

// Every form of the plain new and delete, so that what one allocates the
// other frees (the aligned forms stay the library's, a pair of their own).
namespace {

void* counted(std::size_t size) noexcept
{
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(std::size_t size)
{
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return counted(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace neurotank {
namespace {

// Seeds 1 and 45 (whose brains are held back and made up again), two
// generations in, then 3,000 frames: each but a turnover's and the one
// after it allocates nothing. The lines of the turnovers reach the console.
TEST(Allocation, AWarmRunAllocatesNothingBetweenTurnovers)
{
    for (const std::uint32_t seed : {1u, 45u}) {
        world w(seed);
        w.drawing = 0;
        w.events.keepphylogeny(true);
        populate(w);
        nullplatform none;
        testing::recordingplatform p;
        p.record = false;
        runfor(w, none, p, 2, INT64_MAX);
        long quiet = 0;
        for (int k = 0; k < 3000; ++k) {
            const std::int32_t generation = w.generation;
            allocations = 0;
            counting = true;
            frame(w, none);
            drain(w, p);
            counting = false;
            // A turnover, and the step after it, in which the propagation
            // plans the new brains once, allocate: once a generation.
            if (w.generation != generation || w.simstep == 1) continue;
            ++quiet;
            EXPECT_EQ(allocations.load(), 0)
                << "seed " << seed << ", step " << w.simstep << " of generation " << generation;
        }
        EXPECT_GT(quiet, 2000) << seed;
        EXPECT_FALSE(p.lines.empty());
    }
}

}  // namespace
}  // namespace neurotank
