#include "LaneMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define RENDAX_LANES_X86 1
#define RENDAX_LANES_AVX2 __attribute__ ((target ("avx2")))
#define RENDAX_LANES_FMA __attribute__ ((target ("avx2,fma")))
#else
#define RENDAX_LANES_X86 0
#define RENDAX_LANES_AVX2
#define RENDAX_LANES_FMA
#endif

namespace rendax::lanes
{

namespace
{
    std::uint64_t bitsOf (double x) noexcept
    {
        std::uint64_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    double fromBits (std::uint64_t b) noexcept
    {
        double x;
        std::memcpy (&x, &b, sizeof (x));
        return x;
    }

    // The split of ln 2 and the series of the classic log1p.
    constexpr double LN2_HI = 6.93147180369123816490e-01; // 3fe62e42 fee00000
    constexpr double LN2_LO = 1.90821492927058770002e-10; // 3dea39ef 35793c76
    constexpr double LP1 = 6.666666666666735130e-01;      // 3fe55555 55555593
    constexpr double LP2 = 3.999999999940941908e-01;      // 3fd99999 9997fa04
    constexpr double LP3 = 2.857142874366239149e-01;      // 3fd24924 94229359
    constexpr double LP4 = 2.222219843214978396e-01;      // 3fcc71c5 1d8e78af
    constexpr double LP5 = 1.818357216161805012e-01;      // 3fc74664 96cb03de
    constexpr double LP6 = 1.531383769920937332e-01;      // 3fc39a09 d078c69f
    constexpr double LP7 = 1.479819860511658591e-01;      // 3fc2f112 df3e5244

    /** a == b without the warning; false for a NaN. */
    inline bool equal (double a, double b) noexcept { return (a >= b) & (a <= b); }

    /** a b + c, in one rounding where the library's build fuses it (this file is built without
        contraction, so the plain form rounds twice). */
    template <bool FUSED>
    inline double mulAdd (double a, double b, double c) noexcept
    {
        if constexpr (FUSED)
            return __builtin_fma (a, b, c);
        else
            return a * b + c;
    }

    /** The classic log1p: 1 + x = 2^k (1 + f) with the rounding of 1 + x kept as c / u, then the
        series in s = f / (2 + f); each piece worked out for every lane and one selected. FUSED
        follows where the library's FMA build fuses. */
    template <bool FUSED>
    inline void log1pLanes (const double* x, double* out, int n) noexcept
    {
        // Every value is worked out for every lane before any is selected (a select of two
        // worked-out values, never of two expressions, and & | on the conditions), so that the
        // loop has no branch and vectorises.
        for (int e = 0; e < n; ++e)
        {
            const double xv = x[e];
            const std::uint64_t bits = bitsOf (xv);
            // The high word, unsigned, and its sign apart: only logical shifts, which vectors have.
            const auto hi = (std::int64_t) (bits >> 32);
            const bool negative = hi >= 0x80000000LL;
            const std::int64_t ax = hi & 0x7fffffff;

            const bool small = negative | (hi < 0x3fda827a); // x < 0.41422
            const bool atOrBelowMinusOne = small & (ax >= 0x3ff00000);
            const bool tiny = small & (ax < 0x3e200000);                                              // |x| < 2^-29
            const bool plainF = small & ((!negative & (hi > 0)) | (negative & (hi <= 0xbfd2bec3LL))); // -0.2929 <= x < 0.41422
            const bool infOrNan = !small & (hi >= 0x7ff00000);

            const bool huge = !negative & (hi >= 0x43400000); // x >= 2^53: 1 + x is x
            const double onePlusX = 1.0 + xv;
            const double u = huge ? xv : onePlusX;
            const std::uint64_t ubits = bitsOf (u);
            // The exponent as a double without an integer conversion, which vectors lack.
            const double kRaw = fromBits (0x4330000000000000ULL | (ubits >> 52)) - (4503599627370496.0 + 1023.0);
            const double upError = 1.0 - (u - xv), downError = xv - (u - 1.0);
            // x <= -1 gives (x - x) / (x - x): it takes the lane's one division.
            const double xMinusX = xv - xv;
            const double numerator = atOrBelowMinusOne ? xMinusX : (kRaw > 0.0 ? upError : downError);
            const double denominator = atOrBelowMinusOne ? xMinusX : u;
            const double quotient = numerator / denominator;
            const std::int64_t hu = (std::int64_t) (ubits >> 32) & 0x000fffff;
            const bool belowRoot2 = hu < 0x6a09e;
            const std::uint64_t top = (std::uint64_t) (hu | (belowRoot2 ? 0x3ff00000 : 0x3fe00000));
            const double fReduced = fromBits ((top << 32) | (ubits & 0xffffffffULL)) - 1.0;
            // Above the root the difference is positive: a logical shift, which vectors have.
            const std::int64_t huReduced = belowRoot2 ? hu : (std::int64_t) ((std::uint64_t) (0x00100000 - hu) >> 2);
            const double kUp = kRaw + 1.0;

            const double f = plainF ? xv : fReduced;
            const double k = plainF ? 0.0 : (belowRoot2 ? kRaw : kUp);
            const double c = plainF | huge ? 0.0 : quotient;
            const bool fewBits = !plainF & (huReduced == 0); // |f| < 2^-20
            const bool kZero = equal (k, 0.0);
            const double hfsq = 0.5 * f * f;
            const double kLow = mulAdd<FUSED> (k, LN2_LO, c);

            const double rShort = hfsq * mulAdd<FUSED> (-f, 0.66666666666666666, 1.0);
            const double shortNoK = f - rShort;
            const double shortWithK = mulAdd<FUSED> (k, LN2_HI, -((rShort - kLow) - f));
            const double zeroWithK = mulAdd<FUSED> (k, LN2_HI, kLow);
            const double shortF = kZero ? shortNoK : shortWithK;
            const double zeroF = kZero ? 0.0 : zeroWithK;
            const double fewBitsResult = equal (f, 0.0) ? zeroF : shortF;

            const double s = f / (2.0 + f);
            const double z = s * s;
            const double z2 = z * z;
            const double z4 = z2 * z2;
            const double z6 = z4 * z2;
            const double r2 = mulAdd<FUSED> (z, LP3, LP2);
            const double r3 = mulAdd<FUSED> (z, LP5, LP4);
            const double r4 = mulAdd<FUSED> (z, LP7, LP6);
            const double r = mulAdd<FUSED> (z6, r4, mulAdd<FUSED> (z4, r3, mulAdd<FUSED> (z, LP1, z2 * r2)));
            const double sr = s * (hfsq + r);
            const double seriesNoK = f - (hfsq - sr);
            const double seriesWithK = mulAdd<FUSED> (k, LN2_HI, -((hfsq - (sr + kLow)) - f));
            const double series = kZero ? seriesNoK : seriesWithK;

            const double tinySeries = mulAdd<FUSED> (-(xv * xv), 0.5, xv);
            const double tinyResult = ax < 0x3c900000 ? xv : tinySeries; // below 2^-54: x
            const double twiceX = xv + xv;
            const double minusOneOrBelow = equal (xv, -1.0) ? -std::numeric_limits<double>::infinity() : quotient;

            double y = fewBits ? fewBitsResult : series;
            y = infOrNan ? twiceX : y;
            y = tiny ? tinyResult : y;
            y = atOrBelowMinusOne ? minusOneOrBelow : y;
            out[e] = y;
        }
    }

    /** log1pLanes for 0 <= x <= 3 only: none of the pieces for negative, huge or non-finite x,
        the same arithmetic as log1pLanes for the rest, so the same bits. */
    template <bool FUSED>
    inline void log1pZeroToThreeLanes (const double* x, double* out, int n) noexcept
    {
        for (int e = 0; e < n; ++e)
        {
            const double xv = x[e];
            // The routine's tests on the high word of |x|, as compares of |x| with that word and a
            // zero low word: the same order, and compares that vectors have (-0 counts as 0).
            const double ax = std::abs (xv);
            const bool tiny = ax < 0x1p-29;
            const bool plainF = ax < fromBits (0x3fda827a00000000ULL); // x < 0.41422 (tiny as well, which is taken apart)

            const double u = 1.0 + xv;
            const std::uint64_t ubits = bitsOf (u);
            const double kRaw = fromBits (0x4330000000000000ULL | (ubits >> 52)) - (4503599627370496.0 + 1023.0);
            const double upError = 1.0 - (u - xv), downError = xv - (u - 1.0);
            const double quotient = (kRaw > 0.0 ? upError : downError) / u;
            const std::int64_t hu = (std::int64_t) (ubits >> 32) & 0x000fffff;
            const bool belowRoot2 = hu < 0x6a09e;
            const std::uint64_t top = (std::uint64_t) (hu | (belowRoot2 ? 0x3ff00000 : 0x3fe00000));
            const double fReduced = fromBits ((top << 32) | (ubits & 0xffffffffULL)) - 1.0;
            // Above the root the difference is positive: a logical shift, which vectors have.
            const std::int64_t huReduced = belowRoot2 ? hu : (std::int64_t) ((std::uint64_t) (0x00100000 - hu) >> 2);
            const double kUp = kRaw + 1.0;

            const double f = plainF ? xv : fReduced;
            const double k = plainF ? 0.0 : (belowRoot2 ? kRaw : kUp);
            const double c = plainF ? 0.0 : quotient;
            const bool fewBits = !plainF & (huReduced == 0); // |f| < 2^-20
            const bool kZero = equal (k, 0.0);
            const double hfsq = 0.5 * f * f;
            const double kLow = mulAdd<FUSED> (k, LN2_LO, c);

            const double rShort = hfsq * mulAdd<FUSED> (-f, 0.66666666666666666, 1.0);
            const double shortNoK = f - rShort;
            const double shortWithK = mulAdd<FUSED> (k, LN2_HI, -((rShort - kLow) - f));
            const double zeroWithK = mulAdd<FUSED> (k, LN2_HI, kLow);
            const double shortF = kZero ? shortNoK : shortWithK;
            const double zeroF = kZero ? 0.0 : zeroWithK;
            const double fewBitsResult = equal (f, 0.0) ? zeroF : shortF;

            const double s = f / (2.0 + f);
            const double z = s * s;
            const double z2 = z * z;
            const double z4 = z2 * z2;
            const double z6 = z4 * z2;
            const double r2 = mulAdd<FUSED> (z, LP3, LP2);
            const double r3 = mulAdd<FUSED> (z, LP5, LP4);
            const double r4 = mulAdd<FUSED> (z, LP7, LP6);
            const double r = mulAdd<FUSED> (z6, r4, mulAdd<FUSED> (z4, r3, mulAdd<FUSED> (z, LP1, z2 * r2)));
            const double sr = s * (hfsq + r);
            const double seriesNoK = f - (hfsq - sr);
            const double seriesWithK = mulAdd<FUSED> (k, LN2_HI, -((hfsq - (sr + kLow)) - f));
            const double series = kZero ? seriesNoK : seriesWithK;

            const double tinySeries = mulAdd<FUSED> (-(xv * xv), 0.5, xv);
            const double tinyResult = ax < 0x1p-54 ? xv : tinySeries; // below 2^-54: x

            const double y = fewBits ? fewBitsResult : series;
            out[e] = tiny ? tinyResult : y;
        }
    }

    RENDAX_LANES_AVX2 void log1pPlainWide (const double* x, double* out, int n) noexcept { log1pLanes<false> (x, out, n); }
    void log1pPlainNarrow (const double* x, double* out, int n) noexcept { log1pLanes<false> (x, out, n); }
    RENDAX_LANES_FMA void log1pFused (const double* x, double* out, int n) noexcept { log1pLanes<true> (x, out, n); }

    RENDAX_LANES_AVX2 void zeroToThreePlainWide (const double* x, double* out, int n) noexcept
    {
        log1pZeroToThreeLanes<false> (x, out, n);
    }
    void zeroToThreePlainNarrow (const double* x, double* out, int n) noexcept { log1pZeroToThreeLanes<false> (x, out, n); }
    RENDAX_LANES_FMA void zeroToThreeFused (const double* x, double* out, int n) noexcept
    {
        log1pZeroToThreeLanes<true> (x, out, n);
    }

    void log1pLibrary (const double* x, double* out, int n) noexcept
    {
        for (int e = 0; e < n; ++e)
            out[e] = std::log1p (x[e]);
    }

    using Log1pFunction = void (*) (const double*, double*, int) noexcept;

    bool runsAvx2() noexcept
    {
#if RENDAX_LANES_X86
        return __builtin_cpu_supports ("avx2");
#else
        return false;
#endif
    }

    bool runsFma() noexcept
    {
#if RENDAX_LANES_X86
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
        return false;
#endif
    }

    Log1pFunction functionFor (Log1pPort port) noexcept
    {
        switch (port)
        {
            case Log1pPort::fused:
                return runsFma() ? log1pFused : nullptr;
            case Log1pPort::plain:
                return runsAvx2() ? log1pPlainWide : log1pPlainNarrow;
            case Log1pPort::library:
                break;
        }
        return log1pLibrary;
    }

    /** The same port's form for inputs in 0..3. */
    Log1pFunction zeroToThreeFor (Log1pPort port) noexcept
    {
        switch (port)
        {
            case Log1pPort::fused:
                return runsFma() ? zeroToThreeFused : nullptr;
            case Log1pPort::plain:
                return runsAvx2() ? zeroToThreePlainWide : zeroToThreePlainNarrow;
            case Log1pPort::library:
                break;
        }
        return log1pLibrary;
    }

    bool sameResult (double a, double b) noexcept
    {
        if (std::isnan (a) || std::isnan (b))
            return std::isnan (a) && std::isnan (b);
        return bitsOf (a) == bitsOf (b);
    }

    /** Inputs from every piece of the routine, and values where the two builds of the library
        round apart, so that a port matching the wrong build fails. */
    bool matchesLibrary (Log1pFunction fn) noexcept
    {
        static constexpr double probes[] = {
            0.0,
            -0.0,
            1e-300,
            3e-10,
            2e-6,
            0x1.1f938ffc9352dp-1,
            -0x1.38a1bbb253246p-2,
            0x1.16b601ec71a04p-2,
            0x1.cd0729107e838p+0,
            0.41,
            -0.2,
            -0.5,
            -0.999,
            0.5,
            1.0,
            1.5,
            3.0,
            1e5,
            1e17,
            1e300,
            -1.0,
            -2.0,
            0x1.0000000000001p+0,
            0x1.00001p-20,
        };
        constexpr int count = (int) (sizeof (probes) / sizeof (probes[0]));
        double lane[count], library[count];
        fn (probes, lane, count);
        for (int e = 0; e < count; ++e)
        {
            library[e] = std::log1p (probes[e]);
            if (!sameResult (lane[e], library[e]))
                return false;
        }
        return true;
    }

    struct Choice
    {
        Log1pPort port = Log1pPort::library;
        Log1pFunction fn = log1pLibrary;
        Log1pFunction zeroToThree = log1pLibrary;

        Choice() noexcept
        {
            for (const auto candidate : {Log1pPort::fused, Log1pPort::plain})
                if (auto* f = functionFor (candidate); f != nullptr && matchesLibrary (f))
                {
                    port = candidate;
                    fn = f;
                    zeroToThree = zeroToThreeFor (candidate);
                    return;
                }
        }
    };

    // Made at the first call, which chosenAtLoad puts in the program's loading, away from the
    // audio thread.
    const Choice& choice() noexcept
    {
        static const Choice chosen;
        return chosen;
    }

    [[maybe_unused]] const Choice& chosenAtLoad = choice();
} // namespace

void log1p (const double* x, double* out, int n) noexcept { choice().fn (x, out, n); }

void log1pZeroToThree (const double* x, double* out, int n) noexcept { choice().zeroToThree (x, out, n); }

Log1pPort log1pPort() noexcept { return choice().port; }

bool log1pThrough (Log1pPort port, const double* x, double* out, int n) noexcept
{
    auto* fn = functionFor (port);
    if (fn == nullptr)
        return false;
    fn (x, out, n);
    return true;
}

} // namespace rendax::lanes
