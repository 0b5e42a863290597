#pragma once

#include "ChunkSettings.h"
#include "RendaxChoices.h"

#include <cmath>
#include <vector>

namespace rendax
{

/** Constants, tables and pure curves of the three filter circuits (Clean, Ladder, Bite). */
namespace circuits
{
    constexpr double Q_MIN = 0.7071067811865476; // Q at RESONANCE 0
    constexpr double Q_MAX = 40.0;               // Q at RESONANCE 100
    constexpr double Q_RATIO = 56.5685424949238; // Q_MAX / Q_MIN
    constexpr double K_MAX = 3.9;                // ladder feedback at RESONANCE 100 (4 would self-oscillate)
    constexpr double F_LOW = 16.0;               // lowest cutoff, Hz
    constexpr double F_TOP = 21000.0;            // highest cutoff, Hz, unless 0.475 of the rate is lower
    constexpr int GT = 4096;                     // cells of the cutoff table
    constexpr double BITE_C = 1.5;               // scale at which Bite's clipper bends
    constexpr double LADDER_C = 0.6;             // scale at which the ladder's stages bend
    constexpr int OSR = 8;                       // oversampling ratio = copies of the filter memory
    constexpr int SN = 10;                       // numbers per copy of the filter memory

    /** The ladder stages' curve in u = LADDER_C x: x (27 + u^2) / (27 + 9 u^2) up to the knee at
        |u| = 3, flat beyond; its antiderivative (u^2 / 18 + 4/3 log1p (u^2 / 3)) / LADDER_C^2.
        One set for the scalar forms below and the filter bank's lane forms. */
    namespace soft
    {
        constexpr double KNEE = 3.0;                          // |u| where the curve turns flat
        constexpr double FLAT = 1.0 / LADDER_C;               // the value beyond the knee
        constexpr double CONSTANT_TERM = 27.0;                // of both the numerator and the denominator
        constexpr double DENOMINATOR_U2 = 9.0;                // the denominator's factor of u^2
        constexpr double SQUARE_DIVISOR = 18.0;               // the antiderivative's u^2 / 18 ...
        constexpr double LOG_FACTOR = 4.0 / 3.0;              // ... plus 4/3 log1p (u^2 / 3) ...
        constexpr double LOG_DIVISOR = 3.0;                   // the 3 inside that log1p
        constexpr double SCALE_SQUARED = LADDER_C * LADDER_C; // ... over 0.36 (to the bit)
        constexpr double MEAN_NEAR = 1e-5;                    // ends closer than this: the curve at their midpoint

        // The knee in x: LADDER_C x rounds above KNEE exactly when x > 5, and the curve at +-5 is
        // the flat value to the bit.
        constexpr double KNEE_X = 5.0;
        // The input of the antiderivative's log1p at the knee, its largest: 3.
        constexpr double LOG_INPUT_AT_KNEE = KNEE * KNEE / LOG_DIVISOR;
    } // namespace soft

    /** Bite's curve's mean: ends closer than this in u take the curve at their midpoint. */
    constexpr double HARD_MEAN_NEAR = 1e-4;

    /** State-variable output mix per type (LP, HP, BP, Notch, Peak): high-pass, band-pass times
        the damping, band-pass times the damping at RESONANCE 0, low-pass. */
    constexpr double SMIX[filterTypeCount][4] = {
        {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 1},
    };

    /** Ladder output mix per type and slope (12, 24 dB): the loop's input node y0, the four
        stage outputs y1 to y4 and the plain driven input. */
    constexpr double LMIX[filterTypeCount][slopeCount][6] = {
        {{0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0}},     {{1, -2, 1, 0, 0, 0}, {1, -4, 6, -4, 1, 0}},
        {{0, 2, -2, 0, 0, 0}, {0, 0, 4, -8, 4, 0}},   {{1, -2, 2, 0, 0, 0}, {1, -4, 8, -8, 4, 0}},
        {{0.5, 0, 0, 0, 0, 0.5}, {1, 0, 0, 0, 0, 0}},
    };

    /** Exponent of the ladder's bass make-up per type: the loop takes 1 / (1 + K) off the bass. */
    constexpr double MAKEUP[filterTypeCount] = {0.5, 0.0, 0.0, 0.25, 0.25};

    /** x^(1/4) as two correctly rounded square roots, the same in every build and in the script. */
    inline double fourthRoot (double x) noexcept { return std::sqrt (std::sqrt (x)); }

    /** Damping of one state-variable section: 1/Q, or 1/sqrt(Q) for each of the two 24 dB sections. */
    inline double dampingFromResonance (double res, Slope slope) noexcept
    {
        const double q = Q_MIN * std::pow (Q_RATIO, res / 100.0);
        return slope == Slope::slope24 ? 1.0 / std::sqrt (q) : 1.0 / q;
    }

    /** The ladder stages' curve: slope 1 at 0, flat at +-1/0.6 beyond the knees. */
    inline double softClip (double x) noexcept
    {
        const double u = LADDER_C * x;
        if (u < -soft::KNEE)
            return -soft::FLAT;
        if (u > soft::KNEE)
            return soft::FLAT;
        const double u2 = u * u;
        return x * (soft::CONSTANT_TERM + u2) / (soft::CONSTANT_TERM + soft::DENOMINATOR_U2 * u2);
    }

    /** The antiderivative of softClip's curve at the knee, in its scaled variable. */
    inline double BEND_T3() noexcept
    {
        static const double value =
            soft::LOG_FACTOR * std::log (1.0 + soft::LOG_INPUT_AT_KNEE) + soft::KNEE * soft::KNEE / soft::SQUARE_DIVISOR;
        return value;
    }

    /** An antiderivative of softClip, even in x. */
    inline double softClipIntegral (double x) noexcept
    {
        const double z = std::abs (LADDER_C * x);
        if (z > soft::KNEE)
            return (z + BEND_T3() - soft::KNEE) / soft::SCALE_SQUARED;
        const double z2 = z * z;
        return (z2 / soft::SQUARE_DIVISOR + soft::LOG_FACTOR * std::log1p (z2 / soft::LOG_DIVISOR)) / soft::SCALE_SQUARED;
    }

    /** softClip averaged over the line from a to b; at the midpoint when they nearly meet. */
    inline double softClipMean (double a, double b) noexcept
    {
        const double d = b - a;
        if (d > soft::MEAN_NEAR || d < -soft::MEAN_NEAR)
            return (softClipIntegral (b) - softClipIntegral (a)) / d;
        return softClip ((a + b) * 0.5);
    }

    /** Bite's hard curve u / (1 + u^4)^(1/4): slope 1 at 0, flat at +-1 far out. */
    inline double hardF (double u) noexcept { return u / fourthRoot (1.0 + u * u * u * u); }

    /** A tabulated function read by cubic Hermite interpolation with tabulated slopes;
        linear with the end slopes outside lo..hi. */
    struct HermiteTable
    {
        std::vector<double> T; // values
        std::vector<double> S; // slopes
        double lo = 0.0;
        double hi = 0.0;
        double h = 1.0;    // cell width
        double zero = 0.0; // value at 0, subtracted by users
        int n = 0;         // cells

        double at (double x) const noexcept
        {
            if (!(x > lo)) // also takes a NaN, which then never reaches the cell index
                return T[0] + S[0] * (x - lo);
            if (x >= hi)
                return T[(size_t) n] + S[(size_t) n] * (x - hi);

            const double q = (x - lo) / h;
            int i = (int) q;
            if (i > n - 1)
                i = n - 1;
            const double f = q - i;
            const double f2 = f * f;
            const double f3 = f2 * f;
            const auto k = (size_t) i;
            return (2.0 * f3 - 3.0 * f2 + 1.0) * T[k] + (f3 - 2.0 * f2 + f) * h * S[k] + (3.0 * f2 - 2.0 * f3) * T[k + 1] +
                   (f3 - f2) * h * S[k + 1];
        }
    };

    /** Fills the Bite table: hardF as the slopes, its antiderivative (Boole's rule per cell) as the
        values, on -32..32 in 32768 cells. Allocates only the first time. */
    void buildBiteTable (HermiteTable& table);

    /** The cutoff coefficient g = tan (pi f / rate) at equal steps of ln f from F_LOW to the top. */
    struct CutoffTable
    {
        std::vector<double> gt; // GT + 2 entries; the last lets the top interpolate inside
        double lnLow = 0.0;     // ln F_LOW
        double gScale = 1.0;    // cells per unit of ln f

        /** Allocates only the first time. */
        void build (double sampleRate);

        /** The coefficient at position u in cells, by linear interpolation; u held within 0..GT. */
        double coefficient (double u) const noexcept
        {
            if (!(u > 0.0))
                u = 0.0;
            else if (u > (double) GT)
                u = (double) GT;
            const int i = (int) u;
            const double a = gt[(size_t) i];
            return a + (u - i) * (gt[(size_t) i + 1] - a);
        }
    };

    /** The targets of the 22 gliding values for one chunk's settings. The previous targets come
        in with tv: Ladder keeps Bite's share where it was. */
    void computeTargets (const ChunkSettings& s, double* tv) noexcept;
} // namespace circuits

} // namespace rendax
