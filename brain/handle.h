#pragma once
// What `neuron`, `connection` and `neuralnet` have in common: each is a
// handle, a pool and a slot in it. Two handles are the same element when
// both are equal; a default-made handle is none.
//
// Slots are reused once a brain is withdrawn, so a handle kept past its
// brain's withdrawal would quietly reach another brain's element. Each slot
// counts its tenants; a handle remembers the count it was made with, and in
// checked builds (debug and sanitizer builds) every access compares the two
// and stops the program on a stale handle.

#include <cstdint>

#if !defined(NDEBUG) || defined(NEUROTANK_CHECKED)
#define NEUROTANK_CHECK_HANDLES 1
#else
#define NEUROTANK_CHECK_HANDLES 0
#endif

namespace neurotank {

class brainpool;

// Reports a stale handle and ends the program (checked builds only).
[[noreturn]] void stalehandle(const char* kind, std::uint32_t slot);

template <class Kind>
class handle {
public:
    explicit operator bool() const { return pool_ != nullptr; }
    bool operator==(const handle&) const = default;
    brainpool* pool() const { return pool_; }
    std::uint32_t slot() const { return slot_; }

protected:
    handle() = default;
    handle(brainpool* pool, std::uint32_t slot, std::uint32_t tenant) : pool_(pool), slot_(slot), tenant_(tenant) {}

    // The slot, after making sure (in checked builds) that it still holds
    // the element this handle was made for.
    std::uint32_t at(std::uint32_t tenantnow) const
    {
        if constexpr (NEUROTANK_CHECK_HANDLES)
            if (tenantnow != tenant_) stalehandle(Kind::kindname, slot_);
        return slot_;
    }

    brainpool* pool_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t tenant_ = 0;
};

}  // namespace neurotank
