/*
 * Fills the filter's lookup tables and turns a chunk's settings into targets for the gliding
 * values. The Bite table is independent of the sample rate, while the cutoff table is built for
 * one rate and must be rebuilt when that changes.
 */
#include "FilterCircuits.h"
#include "GlidingValues.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace rendax::circuits
{

void buildBiteTable (HermiteTable& table)
{
    table.lo = -32.0;
    table.hi = 32.0;
    table.h = 1.0 / 512.0;
    table.n = 32768;

    const auto size = (size_t) table.n + 1;
    table.T.assign (size, 0.0);
    table.S.assign (size, 0.0);

    const double lo = table.lo, h = table.h;
    // Slopes come first, both ends included, because each Boole step below reads S at its cell's
    // two edges.
    for (int j = 0; j <= table.n; ++j)
        table.S[(size_t) j] = hardF (lo + j * h);

    for (int j = 0; j < table.n; ++j)
    {
        const double a = lo + j * h;
        const auto k = (size_t) j;
        table.T[k + 1] = table.T[k] + (h / 90.0) * (7.0 * table.S[k] + 32.0 * hardF (a + h / 4.0) + 12.0 * hardF (a + h / 2.0) +
                                                    32.0 * hardF (a + 3.0 * h / 4.0) + 7.0 * table.S[k + 1]);
    }

    table.zero = 0.0;
    // The running sum starts at 0 at lo, so its value at 0 is a nonzero offset.
    table.zero = table.at (0.0);
}

void CutoffTable::build (double sampleRate)
{
    lnLow = std::log (F_LOW);
    // At 44100 Hz the top is 20947.5 Hz, at 48000 Hz it is 21000; staying under half the rate
    // keeps tan finite.
    const double top = std::min (0.475 * sampleRate, F_TOP);
    gScale = (double) GT / (std::log (top) - lnLow);

    gt.assign ((size_t) GT + 2, 0.0);
    for (int i = 0; i <= GT + 1; ++i)
        gt[(size_t) i] = std::tan ((juce::MathConstants<double>::pi / sampleRate) * std::exp (i / gScale + lnLow));
}

} // namespace rendax::circuits

namespace rendax::circuits
{

void computeTargets (const ChunkSettings& s, double* tv) noexcept
{
    using namespace glide;

    const FilterType t = s.choice (setting::type, FilterType::peak);
    const Slope sl = s.choice (setting::slope, Slope::slope24);
    const Circuit c = s.choice (setting::circuit, Circuit::bite);
    const double d = s[setting::drive] / 100.0;
    const double res = s[setting::res];

    tv[K_] = dampingFromResonance (res, sl);
    tv[MH] = SMIX[t][0];
    // Peak's share uses the damping at RESONANCE 0, so it stays put as res moves.
    tv[MB] = dampingFromResonance (0.0, sl) * SMIX[t][2] + tv[K_] * SMIX[t][1];
    tv[ML] = SMIX[t][3];
    tv[KIN] = 4.0 * d;
    tv[W24] = sl == Slope::slope24 ? 1.0 : 0.0;

    if (c == Circuit::ladder)
    {
        tv[XF] = 1.0;
    }
    else
    {
        tv[BT] = c == Circuit::bite ? 1.0 : 0.0;
        tv[XF] = 0.0;
    }

    const double gs = std::sqrt (16.0 * d * d + 1.0);

    const double open = 1.0 - res / 100.0;
    // RESONANCE 50 gives 3.9 * 0.75 = 2.925, so feedback rises fastest at the low end.
    tv[LK] = K_MAX * (1.0 - open * open);
    // Relies on M0 to MX being consecutive, in LMIX's column order.
    for (int k = 0; k < 6; ++k)
        tv[M0 + k] = LMIX[t][sl][k];
    // With LGO dividing by gs, full drive puts 17 in and leaves about 4.12 net before make-up.
    tv[LGI] = gs * gs;
    tv[LGO] = std::pow (tv[LK] + 1.0, MAKEUP[t]) / gs;

    tv[LNF] = std::log (s[setting::freq]);
    tv[DEP] = s[setting::depth];
    tv[AMT] = s[setting::amount];
    tv[OFF] = s[setting::phase] / 360.0;
    tv[SENS] = std::pow (10.0, s[setting::sens] / 20.0);
}

} // namespace rendax::circuits
