#pragma once
// The two ways of the propagation step's products, shared by its files.

#include "base/bits.h"

#include <cstdint>

namespace neurotank::products {

// A product that comes out subnormal is slow in float and exact in double,
// rounded once to the same bits: the wide way, for islands whose energies
// came close to zero (docs/propagation.md).

// Keeps the compiler from turning a double computation on floats back into
// the float one, which it may do because the results are the same.
inline double opaque(double d)
{
#if defined(__x86_64__) || defined(__i386__)
    asm("" : "+x"(d));
#elif defined(__wasm__)
    asm("" : "+r"(d));
#endif
    return d;
}

// The two ways of a product; sums are float sums either way (a sum with
// subnormals costs no slow path).
struct narrow {
    static float mul(float w, float f) { return w * f; }
};
struct wide {
    static float mul(float w, float f)
    {
        return static_cast<float>(opaque(static_cast<double>(w) * static_cast<double>(f)));
    }
};

// Below 2^-100 (and not 0): a product with any weight of magnitude 2^-23 or
// more (every drawn weight but 0) may still be normal, but the next step
// had better be computed the wide way.
inline constexpr std::uint32_t tinybound = 0x0D800000u;  // the bits of 2^-100

// Whether a sum is that close to zero (but not zero).
inline bool istiny(float sum)
{
    return ((bitcast<std::uint32_t>(sum) & 0x7fffffffu) - 1u) < tinybound - 1u;
}

}  // namespace neurotank::products
