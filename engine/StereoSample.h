#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define RENDAX_STEREO_SSE2 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#define RENDAX_STEREO_NEON 1
#endif

namespace rendax
{

/** One sample of the left and the right channel, computed together.

    Every operation is the plain IEEE double operation on each lane (no fused
    multiply-add, no reciprocal estimates), so a lane gives bit for bit what the
    same arithmetic on a lone double gives. The engine runs both channels'
    identical work through it so the compiler can use the vector unit.
*/
struct Stereo
{
#if RENDAX_STEREO_SSE2
    __m128d v = _mm_setzero_pd();

    Stereo() = default;
    explicit Stereo (__m128d x) noexcept : v (x) {}
    Stereo (double l, double r) noexcept : v (_mm_set_pd (r, l)) {}
    static Stereo both (double x) noexcept { return Stereo (_mm_set1_pd (x)); }
    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend Stereo operator+ (Stereo a, Stereo b) noexcept { return Stereo (_mm_add_pd (a.v, b.v)); }
    friend Stereo operator- (Stereo a, Stereo b) noexcept { return Stereo (_mm_sub_pd (a.v, b.v)); }
    friend Stereo operator* (Stereo a, Stereo b) noexcept { return Stereo (_mm_mul_pd (a.v, b.v)); }
    friend Stereo operator/ (Stereo a, Stereo b) noexcept { return Stereo (_mm_div_pd (a.v, b.v)); }
    friend Stereo sqrt (Stereo a) noexcept { return Stereo (_mm_sqrt_pd (a.v)); }
#elif RENDAX_STEREO_NEON
    float64x2_t v = vdupq_n_f64 (0.0);

    Stereo() = default;
    explicit Stereo (float64x2_t x) noexcept : v (x) {}
    Stereo (double l, double r) noexcept : v (vsetq_lane_f64 (r, vdupq_n_f64 (l), 1)) {}
    static Stereo both (double x) noexcept { return Stereo (vdupq_n_f64 (x)); }
    double left() const noexcept { return vgetq_lane_f64 (v, 0); }
    double right() const noexcept { return vgetq_lane_f64 (v, 1); }

    friend Stereo operator+ (Stereo a, Stereo b) noexcept { return Stereo (vaddq_f64 (a.v, b.v)); }
    friend Stereo operator- (Stereo a, Stereo b) noexcept { return Stereo (vsubq_f64 (a.v, b.v)); }
    friend Stereo operator* (Stereo a, Stereo b) noexcept { return Stereo (vmulq_f64 (a.v, b.v)); }
    friend Stereo operator/ (Stereo a, Stereo b) noexcept { return Stereo (vdivq_f64 (a.v, b.v)); }
    friend Stereo sqrt (Stereo a) noexcept { return Stereo (vsqrtq_f64 (a.v)); }
#else
    double l = 0.0, r = 0.0;

    Stereo() = default;
    Stereo (double left, double right) noexcept : l (left), r (right) {}
    static Stereo both (double x) noexcept { return Stereo (x, x); }
    double left() const noexcept { return l; }
    double right() const noexcept { return r; }

    friend Stereo operator+ (Stereo a, Stereo b) noexcept { return {a.l + b.l, a.r + b.r}; }
    friend Stereo operator- (Stereo a, Stereo b) noexcept { return {a.l - b.l, a.r - b.r}; }
    friend Stereo operator* (Stereo a, Stereo b) noexcept { return {a.l * b.l, a.r * b.r}; }
    friend Stereo operator/ (Stereo a, Stereo b) noexcept { return {a.l / b.l, a.r / b.r}; }
    friend Stereo sqrt (Stereo a) noexcept { return {std::sqrt (a.l), std::sqrt (a.r)}; }
#endif

    friend Stereo operator* (double a, Stereo b) noexcept { return both (a) * b; }
    friend Stereo operator* (Stereo a, double b) noexcept { return a * both (b); }
    friend Stereo operator+ (double a, Stereo b) noexcept { return both (a) + b; }
    friend Stereo operator+ (Stereo a, double b) noexcept { return a + both (b); }
    friend Stereo operator- (double a, Stereo b) noexcept { return both (a) - b; }
    friend Stereo operator- (Stereo a, double b) noexcept { return a - both (b); }
    friend Stereo operator/ (double a, Stereo b) noexcept { return both (a) / b; }
    friend Stereo operator/ (Stereo a, double b) noexcept { return a / both (b); }

    /** Applies a scalar function to each lane: for the steps that branch on the value. */
    template <typename Fn>
    Stereo map (Fn&& fn) const noexcept
    {
        return {fn (left()), fn (right())};
    }
};

} // namespace rendax
