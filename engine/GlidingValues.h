#pragma once

namespace rendax
{

/** Indices of the 22 gliding values: the circuits' coefficients and the modulation's inputs.

    The engine keeps them as current values (what the circuits read, stepped per sample)
    and targets (worked out from the settings once per chunk).
*/
namespace glide
{
    enum Index : int
    {
        K_ = 0, // damping 1/Q of one state-variable section
        MH,     // state-variable high-pass weight
        MB,     // state-variable band-pass weight
        ML,     // state-variable low-pass weight
        W24,    // share of the second section (24 dB)
        KIN,    // drive factor of the state-variable input curve
        BT,     // Bite's share in the state-variable circuit
        LK,     // ladder feedback
        M0,     // ladder weights of the loop's input node and the four stage outputs
        M1,
        M2,
        M3,
        M4,
        MX,   // ladder weight of the plain driven input
        LGI,  // ladder input gain
        LGO,  // ladder output gain
        XF,   // the ladder's share, cross-fading from the state-variable circuit
        LNF,  // natural log of FREQUENCY in Hz
        DEP,  // LFO depth in octaves
        AMT,  // envelope amount in octaves
        OFF,  // right channel's LFO phase offset in cycles
        SENS, // envelope input gain, linear
        NP
    };
} // namespace glide

} // namespace rendax
