#pragma once
// Four floats side by side in one of the processor's four-lane registers
// (SSE2; in the browser, WebAssembly's SIMD through emscripten's SSE
// headers). Each lane operation rounds as the single float operation does,
// so four brains, or four pellets, are worked out at once with the bits of
// one at a time. Where there are no such registers, NEUROTANK_LANES is 0 and
// the callers take their one-at-a-time way.

#if defined(__SSE2__)
#define NEUROTANK_LANES 1
#include <emmintrin.h>

#include <cstdint>

namespace neurotank::lanes {

struct f4 {
    __m128 v;
};

inline f4 load(const float* p)
{
    return {_mm_loadu_ps(p)};
}
inline void store(float* p, f4 a)
{
    _mm_storeu_ps(p, a.v);
}
inline f4 splat(float x)
{
    return {_mm_set1_ps(x)};
}
inline f4 zero()
{
    return {_mm_setzero_ps()};
}
inline f4 operator+(f4 a, f4 b)
{
    return {_mm_add_ps(a.v, b.v)};
}
inline f4 operator-(f4 a, f4 b)
{
    return {_mm_sub_ps(a.v, b.v)};
}
inline f4 operator*(f4 a, f4 b)
{
    return {_mm_mul_ps(a.v, b.v)};
}
// The product exact in double, rounded once to float: the float product's
// bits without the slow path for subnormal results.
inline f4 widemul(f4 w, f4 f)
{
    const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(w.v), _mm_cvtps_pd(f.v)));
    const __m128 high =
        _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(w.v, w.v)), _mm_cvtps_pd(_mm_movehl_ps(f.v, f.v))));
    return {_mm_movelh_ps(low, high)};
}
// Each lane of `a` where it is at least `t`, else +0 (a NaN is not).
inline f4 atleast(f4 a, f4 t)
{
    return {_mm_and_ps(_mm_cmpge_ps(a.v, t.v), a.v)};
}
inline f4 abs(f4 a)
{
    return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)};
}
// The even lanes of a and then of b ("xs"), and the odd ones ("ys").
inline f4 evens(f4 a, f4 b)
{
    return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0))};
}
inline f4 odds(f4 a, f4 b)
{
    return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(3, 1, 3, 1))};
}

// Answers lane by lane, all ones or all zeros, kept as masks while they
// are combined and made four bits (lane j in bit j) once at the end.
struct m4 {
    __m128i v;
};
inline m4 operator&(m4 a, m4 b)
{
    return {_mm_and_si128(a.v, b.v)};
}
inline m4 operator|(m4 a, m4 b)
{
    return {_mm_or_si128(a.v, b.v)};
}
inline m4 allset()
{
    return {_mm_set1_epi32(-1)};
}
inline m4 noneset()
{
    return {_mm_setzero_si128()};
}
inline int bits(m4 a)
{
    return _mm_movemask_ps(_mm_castsi128_ps(a.v));
}
inline m4 less(f4 a, f4 b)
{
    return {_mm_castps_si128(_mm_cmplt_ps(a.v, b.v))};
}
inline m4 samebits(f4 a, f4 b)
{
    return {_mm_cmpeq_epi32(_mm_castps_si128(a.v), _mm_castps_si128(b.v))};
}
// Lanes whose magnitude, as bits, is not zero and below `below`.
inline m4 nonzerobelow(f4 a, std::uint32_t below)
{
    // |bits| - 1 < below - 1, unsigned, as a signed compare of values
    // shifted by 2^31.
    const __m128i b =
        _mm_sub_epi32(_mm_and_si128(_mm_castps_si128(a.v), _mm_set1_epi32(0x7fffffff)), _mm_set1_epi32(1));
    const __m128i shifted = _mm_xor_si128(b, _mm_set1_epi32(INT32_MIN));
    const __m128i limit = _mm_set1_epi32(static_cast<std::int32_t>((below - 1u) ^ 0x80000000u));
    return {_mm_cmplt_epi32(shifted, limit)};
}

}  // namespace neurotank::lanes
#else
#define NEUROTANK_LANES 0
#endif
