#pragma once

#include "ChunkSettings.h"
#include "FilterCircuits.h"
#include "GlidingValues.h"
#include "RendaxChoices.h"

#include <KqFx/Engine.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace rendax
{

namespace modulation
{
    constexpr int DIN = 41;                // lag of LFO and follower: the sound's way into the oversampler
    constexpr double EDGE_S = 0.002;       // duration of the jumps of the saws, square and S&H
    constexpr double LOCK_GLIDE_S = 0.015; // time constant of a locked LFO closing a gap to the song
    constexpr double JUMP_FADE_S = 0.005;  // time constant of the jump offsets' decay
    constexpr double TINY_STEP = 1e-7;     // smaller gaps are taken whole, smaller offsets dropped
    // The envelope's fixed stages as rates (1 / time constant), written as the script twin
    // writes them: 1 / (0.010 * rate) would round differently from 100 / rate.
    constexpr double PEAK_RELEASE_PER_S = 100.0; // held peak's decay: 10 ms
    constexpr double SMOOTHER_PER_S = 1000.0;    // last envelope stage: 1 ms
    constexpr double MS_PER_S = 1000.0;          // attack and release are set in ms
    constexpr std::uint32_t CYCLE_MASK = 0xfffff;
    constexpr int RING = 64; // the follower's input history: enough for the lag DIN
    static_assert (DIN < RING && (RING & (RING - 1)) == 0);

    /** LFO period in quarter notes for each Note choice, "4 bars" to "1/16". */
    constexpr double DIVS[8] = {16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 1.0 / 3.0, 0.25};

    /** The random level of cycle n, in [-1, 1): MurmurHash3's 32-bit finaliser on n plus the
        golden-ratio constant. */
    inline double hash (std::uint32_t n) noexcept
    {
        std::uint32_t h = n + 0x9E3779B9u;
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        return (double) h / 2147483648.0 - 1.0;
    }

    /** The LFO's value (-1..1) for a shape at phase ph of cycle n, with jumps w cycles wide;
        any value past the last shape is Drift. */
    inline double lfoWave (LfoShape shape, double ph, std::uint32_t n, double w) noexcept
    {
        switch (shape)
        {
            case LfoShape::sine:
                return std::sin (2.0 * juce::MathConstants<double>::pi * ph);
            case LfoShape::triangle:
            {
                const double a = ph + 0.25;
                const double f = a - std::floor (a);
                return 1.0 - 4.0 * std::abs (f - 0.5);
            }
            case LfoShape::sawUp:
                if (ph < 1.0 - w)
                    return -1.0 + 2.0 * ph / (1.0 - w);
                return 1.0 - 2.0 * (ph - (1.0 - w)) / w;
            case LfoShape::sawDown:
                if (ph < 1.0 - w)
                    return 1.0 - 2.0 * ph / (1.0 - w);
                return -1.0 + 2.0 * (ph - (1.0 - w)) / w;
            case LfoShape::square:
                if (ph < w)
                    return -1.0 + 2.0 * ph / w;
                if (ph < 0.5)
                    return 1.0;
                if (ph < 0.5 + w)
                    return 1.0 - 2.0 * (ph - 0.5) / w;
                return -1.0;
            case LfoShape::sampleAndHold:
            {
                const double b = hash (n);
                if (ph < w)
                {
                    const double a = hash ((n - 1u) & CYCLE_MASK);
                    return a + (b - a) * ph / w;
                }
                return b;
            }
            case LfoShape::drift:
            default:
            {
                const double a = hash (n);
                const double b = hash ((n + 1u) & CYCLE_MASK);
                return a + (b - a) * (ph * ph * (3.0 - 2.0 * ph));
            }
        }
    }
} // namespace modulation

/** The phase follower: free running, or locked to the song while the host plays. */
struct SongPhase
{
    double ph = 0.0;     // phase in cycles at the start of the next chunk, 0..1
    double inc = 0.0;    // phase advance per sample in the current chunk
    bool locked = false; // the current chunk follows the song
};

/** The LFO, its host sync and the envelope follower, giving each channel's cutoff position
    in cells of the cutoff table for every sample. */
struct Modulation
{
    /** The two cutoff positions of one sample. */
    struct Positions
    {
        double uL, uR;
    };

    SongPhase lfo;
    double lfoPh = 0.0;              // phase at which the last chunk ended
    std::uint32_t lfoCyc = 0;        // number of the current cycle, modulo 2^20
    LfoShape si = LfoShape::sine;    // shape in use
    double lo0 = 0.0, lo1 = 0.0;     // jump offsets of the left and right LFO values
    double ring[modulation::RING]{}; // the follower's input history
    int rw = 0;
    double envPk = 0.0, envRaw = 0.0, envNow = 0.0;

    // Worked out per chunk.
    double rate = 0.0, w = 0.0, dec = 0.0;
    double aAt = 0.0, aRe = 0.0, aSm = 0.0, pkDec = 0.0;
    double ph = 0.0;
    std::uint32_t cyc = 0;
    bool stereo = false, ext = false;
    const double* eL = nullptr;
    const double* eR = nullptr;
    double lnLow = 0.0, gScale = 1.0, c8 = 0.0;

    // The chunk's last values, for the display.
    double lastUL = 0.0, lastUR = 0.0, lastLV = 0.0, lastRV = 0.0;

    /** Everything back to the start: phase 0, cycle 0, shape 0, no offsets, silent follower. */
    void prepare() noexcept;

    /** Clears the follower and the offsets; the LFO keeps its phase, cycle and shape. */
    void reset() noexcept;

    /** What a chunk's set-up reads. The pointers are the caller's and must outlive the chunk. */
    struct BlockInputs
    {
        int n = 0; // host samples in the chunk
        const ChunkSettings* settings = nullptr;
        const kq::HostInfo* host = nullptr;
        double sampleRate = 0.0;
        const double* cv = nullptr;   // gliding values at the chunk's start
        const double* tv = nullptr;   // their targets
        bool keyed = false;           // a side-chain serves
        const double* keyL = nullptr; // the side-chain's chunk
        const double* keyR = nullptr;
        const double* left = nullptr; // the chunk's input, the key when no side-chain serves
        const double* right = nullptr;
        bool snapBlock = false;   // the chunk took its targets at once
        double cutoffLnLow = 0.0; // the cutoff table's ln F_LOW
        double cutoffScale = 1.0; // and its cells per unit of ln f
    };

    /** The chunk's rate, edge, increment, song lock, cycle, shape change and follower set-up. */
    void beginModulationBlock (const BlockInputs& in) noexcept;

    /** One sample: the follower and LFO step, giving both cutoff positions (0..GT). cv holds
        this sample's gliding values. */
    inline Positions modulateSample (int i, const double* cv) noexcept
    {
        using namespace modulation;

        const double m = std::max (std::abs (eL[i]), std::abs (eR[i]));
        ring[rw] = m;
        const double src = ring[(rw - DIN) & (RING - 1)] * cv[glide::SENS];
        rw = (rw + 1) & (RING - 1);

        envPk = src > envPk ? src : envPk * pkDec;
        envRaw += (envPk > envRaw ? aAt : aRe) * (envPk - envRaw);
        envNow += aSm * (envRaw - envNow);
        const double en = std::min (1.0, envNow);

        const double lv = lfoWave (si, ph, cyc, w) + lo0;
        const double bias = (cv[glide::LNF] - lnLow) * gScale + c8 * cv[glide::AMT] * en;
        const double depthCells = c8 * cv[glide::DEP];
        const double uL = clampPosition (bias + depthCells * lv);

        double rv = lv, uR = uL;
        if (stereo)
        {
            double pR = ph + cv[glide::OFF];
            std::uint32_t kR = cyc;
            if (pR >= 1.0)
            {
                pR -= 1.0;
                kR = (cyc + 1u) & CYCLE_MASK;
            }
            rv = lfoWave (si, pR, kR, w) + lo1;
            uR = clampPosition (bias + depthCells * rv);
        }

        if (lo0 < 0.0 || lo0 > 0.0 || lo1 < 0.0 || lo1 > 0.0)
        {
            lo0 *= dec;
            lo1 *= dec;
            if (std::abs (lo0) < TINY_STEP)
                lo0 = 0.0;
            if (std::abs (lo1) < TINY_STEP)
                lo1 = 0.0;
        }

        ph += lfo.inc;
        if (ph >= 1.0)
        {
            // floor, not a subtraction of 1: a step of a cycle or more still lands inside 0..1
            ph -= std::floor (ph);
            cyc = (cyc + 1u) & CYCLE_MASK;
        }

        lastUL = uL;
        lastUR = uR;
        lastLV = lv;
        lastRV = rv;
        return {uL, uR};
    }

    /** Cleans and stores the state at the chunk's end. */
    void endModulationBlock() noexcept;

    /** The envelope as it drives the cutoff: capped at 1. */
    double envelope() const noexcept { return std::min (1.0, envNow); }

private:
    static double clampPosition (double u) noexcept
    {
        if (!(u > 0.0))
            return 0.0;
        constexpr auto top = (double) circuits::GT;
        return u > top ? top : u;
    }

    /** The right channel's phase and cycle for a left phase and cycle. */
    static void rightPhase (double p, std::uint32_t k, double offset, double& pR, std::uint32_t& kR) noexcept
    {
        pR = p + offset;
        kR = k;
        if (pR >= 1.0)
        {
            pR -= 1.0;
            kR = (k + 1u) & modulation::CYCLE_MASK;
        }
    }
};

} // namespace rendax
