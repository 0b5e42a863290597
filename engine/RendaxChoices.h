#pragma once

namespace rendax
{

// The menu settings' choices, in menu order. The values are what the settings store and what
// the page shows, so they never change; they index the circuits' tables directly.

/** The Circuit setting. */
enum Circuit : int
{
    clean = 0,
    ladder,
    bite
};

/** What the telemetry reports as the circuit while two of them cross-fade. */
constexpr int circuitChanging = -1;

/** The Type setting. */
enum FilterType : int
{
    lowPass = 0,
    highPass,
    bandPass,
    notch,
    peak
};
constexpr int filterTypeCount = FilterType::peak + 1;

/** The Slope setting: 12 or 24 dB per octave. */
enum Slope : int
{
    slope12 = 0,
    slope24
};
constexpr int slopeCount = Slope::slope24 + 1;

/** The LFO shape setting. */
enum LfoShape : int
{
    sine = 0,
    triangle,
    sawUp,
    sawDown,
    square,
    sampleAndHold,
    drift
};

} // namespace rendax
