#pragma once
// The bits of a float as an integer and back. std::bit_cast where the
// standard library has it; the compiler's own otherwise (the browser
// build's library predates it).

#include <type_traits>
#if __has_include(<bit>)
#include <bit>
#endif

namespace neurotank {

template <class To, class From>
constexpr To bitcast(const From& from) noexcept
{
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    return __builtin_bit_cast(To, from);
#endif
}

}  // namespace neurotank
