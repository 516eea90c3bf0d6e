#pragma once
// The two ways of the propagation step's products, shared by its files.

#include "base/bits.h"

#include <cstdint>

namespace neurotank::products {

// Floats near zero are slow: a float product of two normal numbers whose
// result is subnormal (below 2^-126) takes the processor's slow path, many
// times the cost of an ordinary one, and brains whose energies die away
// pass through that range for many steps. Computed in double, the product
// of two floats is exact (24 + 24 bits of 53) and never subnormal, and
// rounding it to float is a single rounding of the exact product: the very
// bits of the float product, subnormal or not, infinite or NaN. The
// conversions cost more than the float product itself, so this wide way is
// taken only by islands that had energies close to zero in their last step.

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
