#pragma once

#include "FilterCircuits.h"
#include "GlidingValues.h"
#include "StereoSample.h"

namespace rendax
{

/** Both channels' filter memory and the per-sample circuits, run at 8x on both channels at once.

    The memory exists eight times per channel: the eight sub-samples of a host sample each run
    through their own copy, so every copy runs at the host rate with the host-rate coefficient.
    Copy p occupies slots 10p to 10p + 9: the first state-variable section's two integrators and
    its last damping, the same for the second section, then the ladder's four stages. Lane 0 of
    every slot is the left channel, lane 1 the right; both channels always take the same number
    of steps, so one copy counter serves both.
*/
struct FilterBank
{
    static constexpr int SLOTS = circuits::OSR * circuits::SN;

    Stereo ch[SLOTS];
    int kk = 0;  // the copy that the next call uses
    Stereo xp;   // the previous 8x input
    Stereo gNow; // cutoff coefficient of the current host sample
    bool svfOn = true, ladOn = false, two = false, nl = false;
    circuits::HermiteTable HAD; // Bite's curve and its antiderivative

    /** What the eight calls of one host sample share: the gliding values of the sample and what
        follows from them and the cutoff, worked out once instead of eight times. */
    struct SampleCoefficients
    {
        Stereo g;
        // state-variable circuit
        double kin, k2, softGain, hardGain, bt, kDamp, kinHalf, mh, mb, ml, w24;
        bool softOnly;
        // ladder
        Stereo G, a, feedback; // feedback: a K (1 - G)
        double lk, lgi, lgo, xf, m0, m1, m2, m3, m4, mx;
        bool mxOn;
    };

    SampleCoefficients coefficients (const double* cv) const noexcept
    {
        using namespace glide;
        SampleCoefficients c;
        c.g = gNow;

        c.kin = cv[KIN];
        c.k2 = c.kin * c.kin;
        c.softGain = std::sqrt (1.0 + c.k2);
        c.bt = cv[BT];
        c.softOnly = c.bt <= 0.0 || c.kin < 1e-9;
        c.hardGain = c.softOnly ? 0.0 : circuits::fourthRoot (1.0 + c.kin * c.kin * c.kin * c.kin) / c.kin;
        c.kDamp = cv[K_];
        c.kinHalf = c.kin * 0.5;
        c.mh = cv[MH];
        c.mb = cv[MB];
        c.ml = cv[ML];
        c.w24 = cv[W24];

        c.lk = cv[LK];
        if (ladOn)
        {
            c.G = gNow / (gNow + 1.0);
            const Stereo G2 = c.G * c.G;
            c.a = 1.0 / (G2 * c.lk * G2 + 1.0);
            c.feedback = c.a * c.lk * (1.0 - c.G);
        }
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
        return c;
    }

    /** One 8x sample of both channels through the circuits in use, on the next memory copy. */
    inline Stereo filterSample (Stereo x, const SampleCoefficients& c) noexcept
    {
        const Stereo x1 = xp;
        Stereo* m = ch + circuits::SN * kk;
        kk = (kk + 1) & 7;
        xp = x;

        Stereo y;

        if (svfOn)
        {
            Stereo v;
            const Stereo soft = c.softOnly || c.bt < 1.0
                                    ? c.softGain * (x1 + x) / (sqrt (1.0 + c.k2 * x1 * x1) + sqrt (1.0 + c.k2 * x * x))
                                    : Stereo();
            if (c.softOnly)
            {
                v = soft;
            }
            else
            {
                const Stereo u = c.kin * x;
                const Stereo u1 = c.kin * x1;
                const Stereo mean (hardMean (u1.left(), u.left()), hardMean (u1.right(), u.right()));
                const Stereo hard = c.hardGain * mean;
                v = c.bt >= 1.0 ? hard : soft + c.bt * (hard - soft);
            }

            y = svfStep (m, v, c);
            if (two)
            {
                const Stereo y2 = svfStep (m + 3, y, c);
                y = y + c.w24 * (y2 - y);
            }
        }

        if (ladOn)
        {
            using circuits::softClip;
            const Stereo G = c.G;
            const Stereo xin = x * c.lgi;
            const Stereo xin1 = x1 * c.lgi;
            const Stereo fb = c.feedback * (((m[6] * G + m[7]) * G + m[8]) * G + m[9]);
            const Stereo a0 = c.a * xin1 - fb, a1 = c.a * xin - fb;
            const Stereo y0 (circuits::softClipMean (a0.left(), a1.left()), circuits::softClipMean (a0.right(), a1.right()));

            Stereo st = (y0 - m[6]) * G;
            const Stereo y1 = st + m[6];
            m[6] = y1 + st;
            st = (y1.map (softClip) - m[7]) * G;
            const Stereo y2 = st + m[7];
            m[7] = y2 + st;
            st = (y2.map (softClip) - m[8]) * G;
            const Stereo y3 = st + m[8];
            m[8] = y3 + st;
            st = (y3.map (softClip) - m[9]) * G;
            const Stereo y4 = st + m[9];
            m[9] = y4 + st;

            Stereo extra;
            if (c.mxOn)
                extra = c.mx * Stereo (circuits::softClipMean (xin1.left(), xin.left()),
                                       circuits::softClipMean (xin1.right(), xin.right()));

            const Stereo lad = (c.m0 * y0 + c.m1 * y1 + c.m2 * y2 + c.m3 * y3 + c.m4 * y4 + extra) * c.lgo;
            y = y + c.xf * (lad - y);
        }

        return y;
    }

    /** Works out which circuits run this chunk and presets the memory of those that do not. */
    void selectCircuits (const double* cv, const double* tv) noexcept;

    /** Clears memory that ran away or stopped being a number, and flushes tiny values. */
    void cleanFilterState (const double* cv) noexcept;

    /** All memory 0, the copy counter and the previous input too. */
    void reset() noexcept;

private:
    /** One sample through one state-variable section whose three numbers start at m. */
    inline Stereo svfStep (Stereo* m, Stereo x, const SampleCoefficients& c) noexcept
    {
        const Stereo g = c.g;
        const Stereo ic1 = m[0], ic2 = m[1];
        const Stereo t = ic1 + g * (x - ic2);

        Stereo keff;
        if (nl)
        {
            // The damping follows the band-pass level, estimated with the damping used last.
            const Stereo be = t / ((g + m[2]) * g + 1.0);
            Stereo r;
            if (c.bt < 1.0)
            {
                const Stereo e = c.kinHalf * be;
                r = (1.0 - c.bt) / sqrt (1.0 + e * e);
            }
            if (c.bt > 0.0)
            {
                const Stereo e = circuits::BITE_C * be;
                r = r + c.bt / sqrt (sqrt (1.0 + e * e * e * e));
            }
            keff = 2.0 - (2.0 - c.kDamp) * r;
            m[2] = keff;
        }
        else
        {
            keff = Stereo::both (c.kDamp);
        }

        const Stereo bp = t / ((keff + g) * g + 1.0);
        const Stereo lp = ic2 + g * bp;
        m[0] = 2.0 * bp - ic1;
        m[1] = 2.0 * lp - ic2;
        return c.mh * (x - keff * bp - lp) + c.mb * bp + c.ml * lp;
    }

    /** Bite's curve averaged over the line from u1 to u, by its antiderivative. */
    double hardMean (double u1, double u) const noexcept
    {
        const double du = u - u1;
        if (du > 1e-4 || du < -1e-4)
            return ((HAD.at (u) - HAD.zero) - (HAD.at (u1) - HAD.zero)) / du;
        return circuits::hardF ((u1 + u) / 2.0);
    }
};

} // namespace rendax
