/*
 * Turns the settings, the host's song position and the input pointers into the per-chunk numbers
 * that the per-sample step in the header reads. beginModulationBlock has to run before a chunk's
 * samples and endModulationBlock after them, since the end stores the phase and cycle from which
 * the next begin carries on. Steps in the LFO caused by locking or a new shape go into decaying
 * offsets, so the output stays continuous.
 */
#include "Modulation.h"

#include <iterator>

namespace rendax
{

using namespace modulation;

void Modulation::prepare() noexcept
{
    lfo = {};
    lfoPh = 0.0;
    lfoCyc = 0;
    si = LfoShape::sine;
    lo0 = lo1 = 0.0;
    envPk = envRaw = envNow = 0.0;
    for (auto& v : ring)
        v = 0.0;
    rw = 0;
}

void Modulation::reset() noexcept
{
    envPk = envRaw = envNow = 0.0;
    for (auto& v : ring)
        v = 0.0;
    lo0 = lo1 = 0.0;
    if (!std::isfinite (lfoPh))
        lfoPh = 0.0;
}

void Modulation::beginModulationBlock (const BlockInputs& in) noexcept
{
    const int n = in.n;
    const ChunkSettings& s = *in.settings;
    const kq::HostInfo& host = *in.host;
    const double sr = in.sampleRate;
    const double* cv = in.cv;
    const double* tv = in.tv;

    // A host tempo that is not a positive number counts as absent.
    const bool hostTempo = host.hasBpm && std::isfinite (host.bpm) && host.bpm > 0.0;
    const double tempo = hostTempo ? host.bpm : s[setting::tempo];

    double beats = 0.0;
    if (s.isOn (setting::sync))
    {
        beats = DIVS[s.choice (setting::div, (int) std::size (DIVS) - 1)];
        rate = tempo / 60.0 / beats;
    }
    else
    {
        rate = s[setting::rate];
    }

    const double edge = rate * EDGE_S;
    // The edge width in cycles: at 2 Hz it is 2 * 0.002 = 0.004. The cap keeps the square's two
    // ramps, starting at 0 and 0.5, apart.
    w = edge > 0.0 ? std::min (0.25, edge) : 0.0;

    dec = std::exp (-1.0 / (JUMP_FADE_S * sr));
    const LfoShape newShape = s.choice (setting::shape, LfoShape::drift);

    const double ppqA = host.ppq - DIN / sr * tempo / 60.0;

    const bool wasLocked = lfo.locked;
    const double ph0 = lfoPh;
    const std::uint32_t cyc0 = lfoCyc;

    const bool lock = host.playing && host.hasPos && beats > 0.0 && tempo > 0.0;
    lfo.inc = lock ? tempo / 60.0 / beats / sr : rate / sr;

    if (lock)
    {
        const double q = ppqA / beats;
        double d = (q - std::floor (q)) - lfo.ph;
        // Song phase 0.05 against LFO phase 0.95 gives -0.9, which becomes 0.1: forward over the
        // wrap.
        d = d - std::round (d); // the short way round
        if (wasLocked && std::abs (d) >= TINY_STEP)
            lfo.ph += d * (1.0 - std::exp (-n / (LOCK_GLIDE_S * sr)));
        else
            lfo.ph += d;
    }
    lfo.locked = lock;

    ph = lfo.ph - std::floor (lfo.ph);
    // Catches NaN, and a tiny negative phase whose wrap rounds to exactly 1.
    if (!(ph >= 0.0 && ph < 1.0))
        ph = 0.0;

    if (lock)
    {
        // Rounding c keeps the cycle right while ph lags the song: at 8.02 cycles with ph 0.98, c
        // is 7.04 and the cycle 7, where the floor of 8.02 would give 8.
        const double c = ppqA / beats - ph;
        const double fl = std::floor (c);
        double k = fl + (c - fl >= 0.5 ? 1.0 : 0.0);
        if (!(k > -1e15 && k < 1e15))
            k = 0.0;
        cyc = (std::uint32_t) ((std::int64_t) k & (std::int64_t) CYCLE_MASK);
    }
    else
    {
        cyc = lfoCyc;
    }

    const double offset = cv[glide::OFF];
    // Old value minus new, still in the old shape, so this must precede the shape change below.
    if (lock && !wasLocked && !in.snapBlock)
    {
        double ph0R, phR;
        std::uint32_t cyc0R, cycR;
        rightPhase (ph0, cyc0, offset, ph0R, cyc0R);
        rightPhase (ph, cyc, offset, phR, cycR);
        lo0 += lfoWave (si, ph0, cyc0, w) - lfoWave (si, ph, cyc, w);
        lo1 += lfoWave (si, ph0R, cyc0R, w) - lfoWave (si, phR, cycR, w);
    }

    if (newShape != si)
    {
        double phR;
        std::uint32_t cycR;
        rightPhase (ph, cyc, offset, phR, cycR);
        lo0 += lfoWave (si, ph, cyc, w) - lfoWave (newShape, ph, cyc, w);
        lo1 += lfoWave (si, phR, cycR, w) - lfoWave (newShape, phR, cycR, w);
        si = newShape;
    }

    // The target counts too, so an offset gliding up from 0 reaches the right channel from the
    // first sample.
    stereo = cv[glide::OFF] > 0.0 || tv[glide::OFF] > 0.0;

    ext = s.isOn (setting::key) && in.keyed;
    eL = ext ? in.keyL : in.left;
    eR = ext ? in.keyR : in.right;

    const double attack = s[setting::attack], release = s[setting::release];
    aAt = 1.0 - std::exp (-MS_PER_S / (attack * sr));
    aRe = 1.0 - std::exp (-MS_PER_S / (release * sr));
    aSm = 1.0 - std::exp (-SMOOTHER_PER_S / sr);
    pkDec = std::exp (-PEAK_RELEASE_PER_S / sr);

    lnLow = in.cutoffLnLow;
    gScale = in.cutoffScale;
    c8 = gScale * std::log (2.0);

    lastUL = lastUR = lastLV = lastRV = 0.0;
}

void Modulation::endModulationBlock() noexcept
{
    const auto settle = [] (double& v)
    {
        // Zeroing tiny values keeps the decays out of slow subnormal numbers during silence.
        if (!std::isfinite (v) || std::abs (v) < 1e-20)
            v = 0.0;
    };
    settle (envRaw);
    settle (envNow);
    settle (envPk);

    if (!(std::isfinite (ph) && ph >= 0.0 && ph < 1.0))
        ph = 0.0;
    if (!std::isfinite (lo0))
        lo0 = 0.0;
    if (!std::isfinite (lo1))
        lo1 = 0.0;

    lfoCyc = cyc;
    lfoPh = ph;
    lfo.ph = ph;
}

} // namespace rendax
