#pragma once

#include "FilterCircuits.h"
#include "GlidingValues.h"
#include "LaneMath.h"

#include <KqFx/HalfBand.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

// A lane loop that must reach the vectoriser whole: unrolled first, the compiler may turn its
// selects into a branch per lane, or leave its divisions scalar.
#if defined(__GNUC__)
#define RENDAX_LANE_LOOP _Pragma ("GCC unroll 1")
#define RENDAX_FOURS_UNROLLED _Pragma ("GCC unroll 4") // the groups of four lanes side by side, in registers
#else
#define RENDAX_LANE_LOOP
#define RENDAX_FOURS_UNROLLED
#endif

// Groups of four lanes in the compiler's own vector values where it has them (GCC, Clang), else
// plain lane loops. A build may ask for the plain loops (RENDAX_PLAIN_LANES): that is how the tests
// run them with a compiler that has both.
#if defined(__GNUC__) && !defined(RENDAX_PLAIN_LANES)
#define RENDAX_VECTOR_VALUES 1
#else
#define RENDAX_VECTOR_VALUES 0
#endif

namespace rendax
{

/** Both channels' filter memory and the circuits, run at 8x.

    The memory exists eight times per channel: the eight sub-samples of a host sample each run
    through their own copy, so every copy runs at the host rate with the host-rate coefficient.
    Each copy holds ten numbers (slots): the first state-variable section's two integrators and
    the damping it used last, the same for the second section, then the ladder's four stages.

    The sixteen copies of a host sample (eight per channel) are independent of one another, so
    they are kept as sixteen lanes, lane 2p + channel for copy p, and every step runs over all
    lanes at once: the same arithmetic for each lane, which the compiler may put in vectors.
    Both channels always take the same number of steps, so one copy counter serves both; after
    the eight calls of a host sample it is back at 0.
*/
struct FilterBank
{
    static constexpr int LANES = 2 * circuits::OSR;
    static constexpr int POINTS = LANES + 2; // a host sample's line: the previous 8x input of both channels, then the lanes

    /** The slots of a memory copy. A section's three follow one another in this order. */
    enum Slot : int
    {
        S1_IC1 = 0, // the first state-variable section's two integrators
        S1_IC2,
        S1_K,   // the damping it used last
        S2_IC1, // the same for the second section (24 dB)
        S2_IC2,
        S2_K,
        L1, // the ladder's four stages
        L2,
        L3,
        L4,
    };
    static_assert (L4 + 1 == circuits::SN, "every slot named");

    double mem[circuits::SN][LANES]{}; // mem[slot][2 * copy + channel]
    double xp[2]{};                    // each channel's previous 8x input
    double gNow[2]{};                  // each channel's cutoff coefficient for the current host sample
    bool svfOn = true, ladOn = false, two = false, nl = false;
    circuits::HermiteTable HAD; // Bite's curve and its antiderivative

    /** Slot s of memory copy p of a channel. */
    double& slot (int copy, int s, int channel) noexcept { return mem[s][2 * copy + channel]; }
    double slot (int copy, int s, int channel) const noexcept { return mem[s][2 * copy + channel]; }

    /** How the drive curve is taken for a host sample. */
    enum class Drive
    {
        mean,  // DRIVE 0: the mean of the two 8x samples, exactly what the soft curve gives at k = 0
        soft,  // the soft curve only
        hard,  // Bite's hard curve only
        blend, // both, cross-fading by Bite's share
    };

    /** What the eight calls of one host sample share: the gliding values of the sample and what
        follows from them and the cutoff, worked out once, spread over the lanes. */
    struct SampleCoefficients
    {
        double g[LANES], plainDenominator[LANES];   // (K_ + g) g + 1: the divisor while the damping is plain
        double G[LANES], a[LANES], feedback[LANES]; // ladder: g / (g + 1), the loop's solution, a K (1 - G)
        double kin, k2, softGain, hardGain, bt, kDamp, kinHalf, mh, mb, ml, w24;
        double lk, lgi, lgo, xf, m0, m1, m2, m3, m4, mx;
        Drive drive;
        bool mxOn;
    };

    /** The part of a host sample's coefficients that comes from the gliding values alone: the
        same for every sample of a chunk in which no value moves. */
    void valueCoefficients (const double* cv, SampleCoefficients& c) const noexcept
    {
        using namespace glide;

        c.kin = cv[KIN];
        c.k2 = c.kin * c.kin;
        c.softGain = std::sqrt (1.0 + c.k2);
        c.bt = cv[BT];
        const bool softOnly = c.bt <= 0.0 || c.kin < 1e-9;
        if (c.kin >= 0.0 && c.kin <= 0.0)
            c.drive = Drive::mean;
        else if (softOnly)
            c.drive = Drive::soft;
        else
            c.drive = c.bt >= 1.0 ? Drive::hard : Drive::blend;
        c.hardGain = softOnly ? 0.0 : circuits::fourthRoot (1.0 + c.kin * c.kin * c.kin * c.kin) / c.kin;
        c.kDamp = cv[K_];
        c.kinHalf = c.kin * 0.5;
        c.mh = cv[MH];
        c.mb = cv[MB];
        c.ml = cv[ML];
        c.w24 = cv[W24];
        c.lk = cv[LK];
        c.lgi = cv[LGI];
        c.lgo = cv[LGO];
        c.xf = cv[XF];
        c.m0 = cv[M0];
        c.m1 = cv[M1];
        c.m2 = cv[M2];
        c.m3 = cv[M3];
        c.m4 = cv[M4];
        c.mx = cv[MX];
        c.mxOn = !(c.mx >= 0.0 && c.mx <= 0.0); // a NaN counts as not 0
    }

    /** The part that follows from this host sample's cutoffs (gNow), spread over the lanes;
        valueCoefficients must have filled c for the sample's gliding values. */
    void cutoffCoefficients (SampleCoefficients& c) const noexcept
    {
        const double gL = gNow[0], gR = gNow[1];
        const double plainL = (c.kDamp + gL) * gL + 1.0, plainR = (c.kDamp + gR) * gR + 1.0;
        for (int e = 0; e < LANES; e += 2)
        {
            c.g[e] = gL;
            c.g[e + 1] = gR;
            c.plainDenominator[e] = plainL;
            c.plainDenominator[e + 1] = plainR;
        }

        if (ladOn)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double g = gNow[ch];
                const double G = g / (g + 1.0);
                const double G2 = G * G;
                const double a = 1.0 / (G2 * c.lk * G2 + 1.0);
                const double feedback = a * c.lk * (1.0 - G);
                for (int e = ch; e < LANES; e += 2)
                {
                    c.G[e] = G;
                    c.a[e] = a;
                    c.feedback[e] = feedback;
                }
            }
    }

    /** The eight 8x sub-samples of one host sample, both channels interleaved (in[2s + channel]),
        in time order, each through its own memory copy. Specialised for the chunk's circuits. */
    template <bool SVF, bool TWO, bool NL, bool LAD>
    KQFX_INLINE void filterHostSample (const double* in, double* out, const SampleCoefficients& c) noexcept
    {
        // Each lane's previous 8x input is the other copies' input one sub-sample back: the
        // line holds both channels' previous inputs and then this sample's, so that x1 = line
        // and x = line + 2, and what is worked out on the line serves both ends.
        double line[POINTS];
        line[0] = xp[0];
        line[1] = xp[1];
        for (int e = 0; e < LANES; ++e)
            line[e + 2] = in[e];
        xp[0] = in[LANES - 2];
        xp[1] = in[LANES - 1];

        // The state-variable circuit writes every lane; the ladder alone cross-fades from 0.
        double y[LANES];
        if (!SVF)
            for (int e = 0; e < LANES; ++e)
                y[e] = 0.0;
        if (SVF)
        {
            double v[LANES];
            driveCurve (line, c, v);
            const int law = NL ? levelDamping | (c.bt < 1.0 ? softDamping : 0) | (c.bt > 0.0 ? biteDamping : 0) : plainDamping;
            switch (law)
            {
                case plainDamping:
                    stateVariable<TWO, plainDamping> (v, c, y);
                    break;
                case levelDamping | softDamping:
                    stateVariable<TWO, levelDamping | softDamping> (v, c, y);
                    break;
                case levelDamping | biteDamping:
                    stateVariable<TWO, levelDamping | biteDamping> (v, c, y);
                    break;
                case levelDamping | softDamping | biteDamping:
                    stateVariable<TWO, levelDamping | softDamping | biteDamping> (v, c, y);
                    break;
                default: // Bite's share not a number: neither law adds to the damping
                    stateVariable<TWO, levelDamping> (v, c, y);
                    break;
            }
        }
        if (LAD)
            ladder (line, c, y);

        for (int e = 0; e < LANES; ++e)
            out[e] = y[e];
    }

    /** Works out which circuits run this chunk and presets the memory of those that do not. */
    void selectCircuits (const double* cv, const double* tv) noexcept;

    /** Clears memory that ran away or stopped being a number, and flushes tiny values. */
    void cleanFilterState (const double* cv) noexcept;

    /** All memory 0, the copy counter and the previous inputs too. */
    void reset() noexcept;

private:
    // The unit tests' way in to the lane forms of the curves, which they hold to the scalar forms
    // (circuits::softClip and the rest).
    friend struct LaneFormsUnderTest;

    /** The input of the state-variable circuit: the drive curve averaged over the line from the
        previous 8x sample (line[e]) to this one (line[e + 2]). */
    KQFX_INLINE void driveCurve (const double* line, const SampleCoefficients& c, double* v) const noexcept
    {
        const double* x1 = line;
        const double* x = line + 2;
        switch (c.drive)
        {
            case Drive::mean: // sqrt (1) * (x1 + x) / (sqrt (1) + sqrt (1)), to the bit
                for (int e = 0; e < LANES; ++e)
                    v[e] = (x1[e] + x[e]) * 0.5;
                break;
            case Drive::soft:
                softCurves (line, c, v);
                break;
            case Drive::hard:
            {
                double mean[LANES];
                hardMeans (c.kin, line, mean);
                for (int e = 0; e < LANES; ++e)
                    v[e] = c.hardGain * mean[e];
                break;
            }
            case Drive::blend:
            {
                double mean[LANES], soft[LANES];
                hardMeans (c.kin, line, mean);
                softCurves (line, c, soft);
                for (int e = 0; e < LANES; ++e)
                {
                    const double hard = c.hardGain * mean[e];
                    v[e] = soft[e] + c.bt * (hard - soft[e]);
                }
                break;
            }
        }
    }

    /** The soft curve's mean over each lane's line, softGain (x1 + x) / (root (x1) + root (x)):
        a lane's root at x1 is the root at x two lanes back, so each is taken once. */
    static KQFX_INLINE void softCurves (const double* line, const SampleCoefficients& c, double* out) noexcept
    {
        double root[POINTS];
        RENDAX_LANE_LOOP
        for (int e = 0; e < POINTS; ++e)
            root[e] = std::sqrt (1.0 + c.k2 * line[e] * line[e]);
        RENDAX_LANE_LOOP
        for (int e = 0; e < LANES; ++e)
            out[e] = c.softGain * (line[e] + line[e + 2]) / (root[e] + root[e + 2]);
    }

    // How a section's damping is found: plain, or following the band-pass level, through the
    // soft law while Bite's share is below 1 and through Bite's law while it is above 0.
    static constexpr int plainDamping = 0, levelDamping = 1, softDamping = 2, biteDamping = 4;

    /** The state-variable circuit over all lanes: one section, or two for 24 dB. The damping law
        is fixed for the host sample, so the lanes run as straight code: in groups of four lanes
        held in registers where the compiler has vector values, else lane loop by lane loop. */
    template <bool TWO, int DAMPING>
    KQFX_INLINE void stateVariable (const double* v, const SampleCoefficients& c, double* y) noexcept
    {
#if RENDAX_VECTOR_VALUES
        Four x[FOURS], s[FOURS];
        RENDAX_FOURS_UNROLLED
        for (int q = 0; q < FOURS; ++q)
            loadFour (x[q], v + 4 * q);
        svfSectionFours<DAMPING> (S1_IC1, x, c, s);
        if (TWO)
        {
            Four s2[FOURS];
            svfSectionFours<DAMPING> (S2_IC1, s, c, s2);
            RENDAX_FOURS_UNROLLED
            for (int q = 0; q < FOURS; ++q)
                s[q] = s[q] + c.w24 * (s2[q] - s[q]);
        }
        RENDAX_FOURS_UNROLLED
        for (int q = 0; q < FOURS; ++q)
            storeFour (y + 4 * q, s[q]);
#else
        if (!TWO)
        {
            svfSection<DAMPING> (S1_IC1, v, c, y);
            return;
        }
        double s[LANES], s2[LANES];
        svfSection<DAMPING> (S1_IC1, v, c, s);
        svfSection<DAMPING> (S2_IC1, s, c, s2);
        for (int e = 0; e < LANES; ++e)
            y[e] = s[e] + c.w24 * (s2[e] - s[e]);
#endif
    }

    /** One sample through one state-variable section of every lane, whose first slot is o (S1_IC1
        or S2_IC1): its integrators are o and o + 1, the damping it used last o + 2. Each step runs
        over all lanes before the next, so that the lanes' divisions and roots, which follow one
        another within a lane, overlap across the lanes instead of waiting on each other. The form
        for compilers without vector values of their own; svfSectionFours is the same in fours. */
    template <int DAMPING>
    KQFX_INLINE void svfSection (int o, const double* x, const SampleCoefficients& c, double* out) noexcept
    {
        double* ic1 = mem[o];
        double* ic2 = mem[o + 1];
        double* lastDamping = mem[o + 2];
        double t[LANES], keff[LANES], bp[LANES];
        for (int e = 0; e < LANES; ++e)
            t[e] = ic1[e] + c.g[e] * (x[e] - ic2[e]);

        if (DAMPING & levelDamping)
        {
            // The damping follows the band-pass level, estimated with the damping used last.
            double be[LANES], r[LANES];
            for (int e = 0; e < LANES; ++e)
            {
                be[e] = t[e] / ((c.g[e] + lastDamping[e]) * c.g[e] + 1.0);
                r[e] = 0.0;
            }
            if (DAMPING & softDamping) // Bite's share below 1
                for (int e = 0; e < LANES; ++e)
                {
                    const double s = c.kinHalf * be[e];
                    r[e] = (1.0 - c.bt) / std::sqrt (1.0 + s * s);
                }
            if (DAMPING & biteDamping) // Bite's share above 0
                for (int e = 0; e < LANES; ++e)
                {
                    const double s = circuits::BITE_C * be[e];
                    r[e] = r[e] + c.bt / circuits::fourthRoot (1.0 + s * s * s * s);
                }
            for (int e = 0; e < LANES; ++e)
            {
                keff[e] = 2.0 - (2.0 - c.kDamp) * r[e];
                lastDamping[e] = keff[e];
                bp[e] = t[e] / ((keff[e] + c.g[e]) * c.g[e] + 1.0);
            }
        }
        else
        {
            for (int e = 0; e < LANES; ++e)
            {
                keff[e] = c.kDamp;
                bp[e] = t[e] / c.plainDenominator[e];
            }
        }

        for (int e = 0; e < LANES; ++e)
        {
            const double g = c.g[e];
            const double lp = ic2[e] + g * bp[e];
            const double was1 = ic1[e], was2 = ic2[e];
            ic1[e] = 2.0 * bp[e] - was1;
            ic2[e] = 2.0 * lp - was2;
            out[e] = c.mh * (x[e] - keff[e] * bp[e] - lp) + c.mb * bp[e] + c.ml * lp;
        }
    }

    /** The ladder over all lanes: four saturating one-pole stages in one loop, the types mixed
        from the stage outputs, then cross-faded into y by the ladder's share. Branches are taken
        as selects, so only the logarithms run lane by lane. */
    KQFX_INLINE void ladder (const double* line, const SampleCoefficients& c, double* y) noexcept
    {
        // The driven line: each lane runs from its point e to its point e + 2.
        double driven[POINTS];
        for (int e = 0; e < POINTS; ++e)
            driven[e] = line[e] * c.lgi;
        const double* xin1 = driven;
        const double* xin = driven + 2;

        double from[LANES], to[LANES], y0[LANES], extra[LANES];
        for (int e = 0; e < LANES; ++e)
        {
            // What the loop will give, as if the stages did not bend: the loop closes without a delay.
            const double G = c.G[e];
            const double fb = c.feedback[e] * (((mem[L1][e] * G + mem[L2][e]) * G + mem[L3][e]) * G + mem[L4][e]);
            from[e] = c.a[e] * xin1[e] - fb;
            to[e] = c.a[e] * xin[e] - fb;
        }
        softClipMeans (from, to, y0);

        if (c.mxOn)
        {
            // A lane's start is the end two lanes back: each point's integral is taken once.
            double integrals[POINTS];
            clipIntegrals (driven, integrals, POINTS);
            meansFromIntegrals (xin1, xin, integrals, integrals + 2, extra);
            for (int e = 0; e < LANES; ++e)
                extra[e] = c.mx * extra[e];
        }
        else
        {
            for (int e = 0; e < LANES; ++e)
                extra[e] = 0.0;
        }

        double ys[4][LANES]; // the stage outputs y1 to y4
        ladderStages (y0, c, ys);
        for (int e = 0; e < LANES; ++e)
        {
            const double lad =
                (c.m0 * y0[e] + c.m1 * ys[0][e] + c.m2 * ys[1][e] + c.m3 * ys[2][e] + c.m4 * ys[3][e] + extra[e]) * c.lgo;
            y[e] = y[e] + c.xf * (lad - y[e]);
        }
    }

#if RENDAX_VECTOR_VALUES
    /** Four lanes in one value, for the compiler's vector arithmetic. */
    using Four = double __attribute__ ((vector_size (4 * sizeof (double))));
    static constexpr int FOURS = LANES / 4;

    // Taken and given by reference, never by value: a vector's own passing differs between the
    // instruction sets the lane loops are built for.
    static KQFX_INLINE void loadFour (Four& v, const double* p) noexcept { std::memcpy (&v, p, sizeof (v)); }
    static KQFX_INLINE void storeFour (double* p, const Four& v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    /** clip on four lanes, the same operations in the same order. */
    static KQFX_INLINE void clipFour (const Four& x, Four& out) noexcept
    {
        using namespace circuits;
        const Four lo = Four{} - soft::KNEE_X, hi = Four{} + soft::KNEE_X;
        const Four raised = x < lo ? lo : x; // std::max (x, -KNEE_X): a NaN passes
        const Four xc = hi < raised ? hi : raised;
        const Four u = LADDER_C * xc;
        const Four u2 = u * u;
        out = xc * (soft::CONSTANT_TERM + u2) / (soft::CONSTANT_TERM + soft::DENOMINATOR_U2 * u2);
    }

    /** The ladder's four saturating one-pole stages from y0, their outputs into ys. Within a lane
        each stage waits on the one before, so each step is taken for every four lanes before the
        next: the lanes' divisions run side by side. */
    KQFX_INLINE void ladderStages (const double* y0, const SampleCoefficients& c, double (*ys)[LANES]) noexcept
    {
        Four G[FOURS], state[4][FOURS], in[FOURS];
        RENDAX_FOURS_UNROLLED
        for (int q = 0; q < FOURS; ++q)
        {
            loadFour (G[q], c.G + 4 * q);
            loadFour (in[q], y0 + 4 * q);
            RENDAX_FOURS_UNROLLED
            for (int k = 0; k < 4; ++k)
                loadFour (state[k][q], mem[L1 + k] + 4 * q);
        }
        RENDAX_FOURS_UNROLLED
        for (int k = 0; k < 4; ++k)
        {
            Four out[FOURS];
            RENDAX_FOURS_UNROLLED
            for (int q = 0; q < FOURS; ++q)
            {
                const Four st = (in[q] - state[k][q]) * G[q];
                out[q] = st + state[k][q];
                state[k][q] = out[q] + st;
                storeFour (ys[k] + 4 * q, out[q]);
            }
            if (k == 3)
                break;
            RENDAX_FOURS_UNROLLED
            for (int q = 0; q < FOURS; ++q)
                clipFour (out[q], in[q]);
        }
        RENDAX_FOURS_UNROLLED
        for (int q = 0; q < FOURS; ++q)
        {
            RENDAX_FOURS_UNROLLED
            for (int k = 0; k < 4; ++k)
                storeFour (mem[L1 + k] + 4 * q, state[k][q]);
        }
    }
    static KQFX_INLINE void sqrtFour (const Four& x, Four& out) noexcept
    {
        for (int i = 0; i < 4; ++i)
            out[i] = std::sqrt (x[i]);
    }

    /** svfSection on four lanes at a time, every four side by side, the memory in registers. */
    template <int DAMPING>
    KQFX_INLINE void svfSectionFours (int o, const Four* x, const SampleCoefficients& c, Four* out) noexcept
    {
        Four g[FOURS], ic1[FOURS], ic2[FOURS], t[FOURS], keff[FOURS], bp[FOURS];
        RENDAX_FOURS_UNROLLED
        for (int q = 0; q < FOURS; ++q)
        {
            loadFour (g[q], c.g + 4 * q);
            loadFour (ic1[q], mem[o] + 4 * q);
            loadFour (ic2[q], mem[o + 1] + 4 * q);
            t[q] = ic1[q] + g[q] * (x[q] - ic2[q]);
        }

        if (DAMPING & levelDamping)
        {
            Four be[FOURS], r[FOURS];
            RENDAX_FOURS_UNROLLED
            for (int q = 0; q < FOURS; ++q)
            {
                Four last;
                loadFour (last, mem[o + 2] + 4 * q);
                be[q] = t[q] / ((g[q] + last) * g[q] + 1.0);
                r[q] = Four{};
            }
            if (DAMPING & softDamping)
            {
                RENDAX_FOURS_UNROLLED
                for (int q = 0; q < FOURS; ++q)
                {
                    const Four s = c.kinHalf * be[q];
                    Four root;
                    sqrtFour (1.0 + s * s, root);
                    r[q] = (1.0 - c.bt) / root;
                }
            }
            if (DAMPING & biteDamping)
            {
                RENDAX_FOURS_UNROLLED
                for (int q = 0; q < FOURS; ++q)
                {
                    const Four s = circuits::BITE_C * be[q];
                    Four root, fourth;
                    sqrtFour (1.0 + s * s * s * s, root);
                    sqrtFour (root, fourth);
                    r[q] = r[q] + c.bt / fourth;
                }
            }
            RENDAX_FOURS_UNROLLED
            for (int q = 0; q < FOURS; ++q)
            {
                keff[q] = 2.0 - (2.0 - c.kDamp) * r[q];
                storeFour (mem[o + 2] + 4 * q, keff[q]);
                bp[q] = t[q] / ((keff[q] + g[q]) * g[q] + 1.0);
            }
        }
        else
        {
            RENDAX_FOURS_UNROLLED
            for (int q = 0; q < FOURS; ++q)
            {
                Four plain;
                loadFour (plain, c.plainDenominator + 4 * q);
                keff[q] = Four{} + c.kDamp;
                bp[q] = t[q] / plain;
            }
        }

        RENDAX_FOURS_UNROLLED
        for (int q = 0; q < FOURS; ++q)
        {
            const Four lp = ic2[q] + g[q] * bp[q];
            storeFour (mem[o] + 4 * q, 2.0 * bp[q] - ic1[q]);
            storeFour (mem[o + 1] + 4 * q, 2.0 * lp - ic2[q]);
            out[q] = c.mh * (x[q] - keff[q] * bp[q] - lp) + c.mb * bp[q] + c.ml * lp;
        }
    }
#else
    /** The ladder's four saturating one-pole stages from y0, their outputs into ys, lane by lane
        (where the compiler has no vector values of its own). */
    KQFX_INLINE void ladderStages (const double* y0, const SampleCoefficients& c, double (*ys)[LANES]) noexcept
    {
        for (int e = 0; e < LANES; ++e)
        {
            double in = y0[e];
            for (int k = 0; k < 4; ++k)
            {
                double& state = mem[L1 + k][e];
                const double st = (in - state) * c.G[e];
                ys[k][e] = st + state;
                state = ys[k][e] + st;
                if (k < 3)
                    in = clip (ys[k][e]);
            }
        }
    }
#endif

    /** circuits::softClip, both sides worked out and one selected: the same value, no branch. */
    static double clip (double x) noexcept
    {
        // 0.6 x rounds above 3 exactly when x > 5, and at x = +-5 the curve gives the flat value to
        // the bit: so the input is clamped to +-5 (a NaN passes) and no branch is needed.
        using namespace circuits;
        const double xc = std::min (std::max (x, -soft::KNEE_X), soft::KNEE_X);
        const double u = LADDER_C * xc;
        const double u2 = u * u;
        return xc * (soft::CONSTANT_TERM + u2) / (soft::CONSTANT_TERM + soft::DENOMINATOR_U2 * u2);
    }

    // A note on the loops below: the compiler keeps a select of two worked-out values as a select
    // (and the loop in vectors) only if it cannot move the arithmetic into a branch, so the two
    // sides are worked out into arrays by one loop and selected by the next.

    /** circuits::softClipIntegral over n points (at most 2 LANES). */
    static void clipIntegrals (const double* x, double* out, int n) noexcept
    {
        using namespace circuits;
        double z[2 * LANES], z2[2 * LANES], lg[2 * LANES];
        // Up to the knee z2 / 3 lies in 0..3; beyond it (and for a NaN, which the piece within
        // carries on its own) the logarithm is not used, so its input may be held at 3.
        RENDAX_LANE_LOOP
        for (int e = 0; e < n; ++e)
        {
            z[e] = std::abs (LADDER_C * x[e]);
            z2[e] = z[e] * z[e];
            const double q = z2[e] / soft::LOG_DIVISOR;
            lg[e] = q < soft::LOG_INPUT_AT_KNEE ? q : soft::LOG_INPUT_AT_KNEE;
        }
        lanes::log1pZeroToThree (lg, lg, n);
        const double t3 = BEND_T3();
        // Both pieces end by / SCALE_SQUARED: the selected side is divided once.
        double beyond[2 * LANES], within[2 * LANES];
        RENDAX_LANE_LOOP
        for (int e = 0; e < n; ++e)
        {
            beyond[e] = z[e] + t3 - soft::KNEE;
            within[e] = z2[e] / soft::SQUARE_DIVISOR + soft::LOG_FACTOR * lg[e];
        }
        RENDAX_LANE_LOOP
        for (int e = 0; e < n; ++e)
            out[e] = (z[e] > soft::KNEE ? beyond[e] : within[e]) / soft::SCALE_SQUARED;
    }

    /** circuits::softClipMean over all lanes, from a[e] to b[e]. */
    static void softClipMeans (const double* a, const double* b, double* out) noexcept
    {
        // Both ends' integrals in one pass.
        double ends[2 * LANES], integrals[2 * LANES];
        for (int e = 0; e < LANES; ++e)
        {
            ends[e] = a[e];
            ends[LANES + e] = b[e];
        }
        clipIntegrals (ends, integrals, 2 * LANES);
        meansFromIntegrals (a, b, integrals, integrals + LANES, out);
    }

    /** softClipMeans from the integrals at the ends: ia[e] at a[e], ib[e] at b[e]. */
    static void meansFromIntegrals (const double* a, const double* b, const double* ia, const double* ib, double* out) noexcept
    {
        double apart[LANES];
        std::int64_t near = 0; // lanes whose ends nearly meet, counted so that the loop stays in vectors
        RENDAX_LANE_LOOP
        for (int e = 0; e < LANES; ++e)
        {
            const double d = b[e] - a[e];
            apart[e] = (ib[e] - ia[e]) / d;
            near += std::abs (d) > circuits::soft::MEAN_NEAR ? 0 : 1; // a NaN counts as near, as below
        }
        if (near == 0) // nearly always: the midpoints are not needed
        {
            for (int e = 0; e < LANES; ++e)
                out[e] = apart[e];
            return;
        }
        double close[LANES];
        for (int e = 0; e < LANES; ++e)
            close[e] = clip ((a[e] + b[e]) * 0.5);
        for (int e = 0; e < LANES; ++e)
        {
            const double d = b[e] - a[e];
            out[e] = (d > circuits::soft::MEAN_NEAR) | (d < -circuits::soft::MEAN_NEAR) ? apart[e] : close[e];
        }
    }

    /** HAD.at over the points, branch-free: the index clamped into the table, the three pieces
        worked out and one selected. */
    KQFX_INLINE void tableAt (const double* x, double* out) const noexcept
    {
        const double* T = HAD.T.data();
        const double* S = HAD.S.data();
        const double lo = HAD.lo, hi = HAD.hi, h = HAD.h;
        const double perCell = 1.0 / h; // the cell is a power of two: multiplying is the division, to the bit
        const int n = HAD.n;
        const double last = (double) (n - 1);

        double q[POINTS];
        int cell[POINTS];
        for (int e = 0; e < POINTS; ++e)
        {
            q[e] = (x[e] - lo) * perCell;
            cell[e] = (int) std::min (std::max (0.0, q[e]), last); // a NaN or a far value never reaches the index
        }
        // The table's entries for each lane, read apart so that the arithmetic runs in vectors.
        double t0[POINTS], s0[POINTS], t1[POINTS], s1[POINTS], f[POINTS];
        for (int e = 0; e < POINTS; ++e)
        {
            const int i = cell[e];
            t0[e] = T[i];
            s0[e] = S[i];
            t1[e] = T[i + 1];
            s1[e] = S[i + 1];
            f[e] = q[e] - i;
        }
        double below[POINTS], above[POINTS], within[POINTS];
        for (int e = 0; e < POINTS; ++e)
        {
            below[e] = T[0] + S[0] * (x[e] - lo);
            above[e] = T[n] + S[n] * (x[e] - hi);
            const double fe = f[e];
            const double f2 = fe * fe;
            const double f3 = f2 * fe;
            within[e] = (2.0 * f3 - 3.0 * f2 + 1.0) * t0[e] + (f3 - 2.0 * f2 + fe) * h * s0[e] + (3.0 * f2 - 2.0 * f3) * t1[e] +
                        (f3 - f2) * h * s1[e];
        }
        for (int e = 0; e < POINTS; ++e)
            out[e] = !(x[e] > lo) ? below[e] : (x[e] >= hi ? above[e] : within[e]);
    }

    /** Bite's curve averaged over each lane's line, from k line[e] to k line[e + 2], by its
        antiderivative: a lane's start is the end two lanes back, so the table is read once per point. */
    KQFX_INLINE void hardMeans (double k, const double* line, double* out) const noexcept
    {
        double u[POINTS], at[POINTS];
        for (int e = 0; e < POINTS; ++e)
            u[e] = k * line[e];
        tableAt (u, at);
        const double zero = HAD.zero;
        double du[LANES], apart[LANES];
        std::int64_t near = 0; // lanes whose ends nearly meet, counted so that the loop stays in vectors
        RENDAX_LANE_LOOP
        for (int e = 0; e < LANES; ++e)
        {
            du[e] = u[e + 2] - u[e];
            apart[e] = ((at[e + 2] - zero) - (at[e] - zero)) / du[e];
            near += std::abs (du[e]) > circuits::HARD_MEAN_NEAR ? 0 : 1; // a NaN counts as near, as below
        }
        if (near == 0) // nearly always: the midpoints are not needed
        {
            for (int e = 0; e < LANES; ++e)
                out[e] = apart[e];
            return;
        }
        double close[LANES];
        for (int e = 0; e < LANES; ++e)
            close[e] = circuits::hardF ((u[e] + u[e + 2]) / 2.0);
        for (int e = 0; e < LANES; ++e)
            out[e] = (du[e] > circuits::HARD_MEAN_NEAR) | (du[e] < -circuits::HARD_MEAN_NEAR) ? apart[e] : close[e];
    }
};

} // namespace rendax
