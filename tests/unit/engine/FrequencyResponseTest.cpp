// The filter's magnitude response, measured on rendered audio and compared with what the
// circuits' design says, worked out here from first principles rather than from the engine's
// own tables: a fault that the native and the script filters share (a wrong output mix, a wrong
// make-up exponent, a wrong cutoff mapping) shows here, where a comparison of the two cannot.

#include "EngineFixture.h"

#include <complex>
#include <numeric>
#include <string>
#include <tuple>

namespace
{
using namespace enginetest;
using Complex = std::complex<double>;
constexpr double pi = juce::MathConstants<double>::pi;

// Choice indices as the settings carry them.
enum Circuit : int
{
    clean = 0,
    ladder = 1,
    bite = 2
};
enum Type : int
{
    lowPass = 0,
    highPass,
    bandPass,
    notch,
    peak
};
enum Slope : int
{
    db12 = 0,
    db24 = 1
};

/** Q over RESONANCE: 1/sqrt(2) at 0 % to 40 at 100 %, evenly in log Q. */
double qOf (double res) { return std::sqrt (0.5) * std::pow (40.0 / std::sqrt (0.5), res / 100.0); }

/** The ladder's loop gain over RESONANCE: 0 at 0 %, 3.9 at 100 % (4 would ring by itself). */
double loopGainOf (double res)
{
    const double open = 1.0 - res / 100.0;
    return 3.9 * (1.0 - open * open);
}

/** One state-variable section of the analog prototype, cutoff 1 rad/s, damping k: low-pass 1/D,
    high-pass s^2/D and band-pass k s/D (unity at its peak), D = s^2 + k s + 1. Notch is high plus
    low; peak adds the band-pass at the damping k0 of RESONANCE 0, so it is flat there. */
Complex stateVariableSection (int type, Complex s, double k, double k0)
{
    const Complex d = s * s + k * s + 1.0;
    switch (type)
    {
        case lowPass:
            return 1.0 / d;
        case highPass:
            return s * s / d;
        case bandPass:
            return k * s / d;
        case notch:
            return (s * s + 1.0) / d;
        default:
            return (s * s + k0 * s + 1.0) / d;
    }
}

/** Clean and Bite in the small-signal limit: one section at 12 dB, two alike at 24 dB, each with
    damping 1/sqrt(Q) so that the pair peaks as high as one section with Q. */
Complex stateVariable (int type, int slope, double res, Complex s)
{
    if (slope == db12)
        return stateVariableSection (type, s, 1.0 / qOf (res), 1.0 / qOf (0.0));
    const auto one = stateVariableSection (type, s, 1.0 / std::sqrt (qOf (res)), 1.0 / std::sqrt (qOf (0.0)));
    return one * one;
}

/** The ladder in the small-signal limit: four one-pole stages 1/p (p = 1 + s) in a loop with gain
    K, so the loop's input node is p^4 / (p^4 + K) and each stage divides by p once more. Each type
    is the stage mix that puts its own numerator over the loop's p^4 + K:
    LP p^2 (12 dB), 1 (24); HP p^2 s^2, s^4; BP 2 p^2 s, 4 s^2; notch p^2 (s^2 + 1), (s^2 + 1)^2;
    peak the mean of the input node and the plain input (12), the input node alone (24). The loop
    takes 1 / (1 + K) off the bass; the low-pass gets half of that back in dB, notch and peak a
    quarter. */
Complex ladderResponse (int type, int slope, double res, Complex s)
{
    const double k = loopGainOf (res);
    const Complex p = 1.0 + s, p2 = p * p, p4 = p2 * p2, loop = p4 + k, s2 = s * s;
    const bool steep = slope == db24;
    Complex h;
    double madeUp = 0.0;
    switch (type)
    {
        case lowPass:
            h = (steep ? Complex (1.0) : p2) / loop;
            madeUp = 0.5;
            break;
        case highPass:
            h = (steep ? s2 * s2 : p2 * s2) / loop;
            break;
        case bandPass:
            h = (steep ? 4.0 * s2 : 2.0 * p2 * s) / loop;
            break;
        case notch:
            h = (steep ? (s2 + 1.0) * (s2 + 1.0) : p2 * (s2 + 1.0)) / loop;
            madeUp = 0.25;
            break;
        default:
            h = steep ? p4 / loop : (p4 / loop + 1.0) / 2.0;
            madeUp = 0.25;
            break;
    }
    return h * std::pow (1.0 + k, madeUp);
}

/** The design's gain at f Hz. Each of the eight memory copies runs the prototype at the host rate,
    discretised by the trapezoidal rule with the cutoff prewarped (g = tan(pi fc / rate)), so the
    prototype is met at s = j tan(pi f / rate) / g. Before it, the drive curve at DRIVE 0 is the
    mean of two neighbouring 8x samples, a cos(pi f / (8 rate)) roll-off; the oversampler's own
    passband is taken as flat. */
double designGain (int circuit, int type, int slope, double res, double cutoff, double f, double rate)
{
    const Complex s (0.0, std::tan (pi * f / rate) / std::tan (pi * cutoff / rate));
    const auto h = circuit == ladder ? ladderResponse (type, slope, res, s) : stateVariable (type, slope, res, s);
    return std::abs (h) * std::cos (pi * f / (8.0 * rate));
}

/** e^(j w i) for i = 0 .. length - 1, stepped and re-anchored every 256 samples. */
std::vector<Complex> phasors (double w, size_t length)
{
    std::vector<Complex> out (length);
    const auto step = std::polar (1.0, w);
    for (size_t i = 0; i < length; ++i)
        out[i] = i % 256 == 0 ? std::polar (1.0, w * (double) i) : out[i - 1] * step;
    return out;
}

/** The slowest decay of the design's poles, in host samples per e-fold: transients need a few
    dozen of these to fade below what the comparison can see. */
double slowestTimeConstant (int circuit, int slope, double res, double cutoff, double rate)
{
    std::vector<Complex> poles;
    if (circuit == ladder)
    {
        // p^4 = -K: p = K^(1/4) e^(j pi (2m + 1) / 4), s = p - 1.
        for (int m = 0; m < 4; ++m)
            poles.push_back (std::polar (std::pow (loopGainOf (res), 0.25), pi * (2 * m + 1) / 4.0) - 1.0);
    }
    else
    {
        const double k = slope == db12 ? 1.0 / qOf (res) : 1.0 / std::sqrt (qOf (res));
        const auto root = std::sqrt (Complex (k * k - 4.0));
        poles = {(-k + root) / 2.0, (-k - root) / 2.0};
    }
    const double g = std::tan (pi * cutoff / rate);
    double slowest = 0.0;
    for (const auto& s : poles)
        slowest = std::max (slowest, std::abs ((1.0 + g * s) / (1.0 - g * s))); // the pole at the host rate
    return -1.0 / std::log (slowest);
}

// Host samples that the 8x chain's impulse response spans (its delay is the middle of it).
constexpr size_t oversamplerSpan = 165;

struct Point
{
    double cutoff, res, rate;
};

// Low, middle and high cutoffs, plain to nearly self-oscillating, at the three usual rates. The
// 9 kHz point puts the octave above at 18 kHz, where prewarping moves the response most.
constexpr Point points[] = {
    {250.0, 0.0, 48000.0},    {250.0, 70.0, 48000.0},  {1000.0, 35.0, 48000.0},
    {1000.0, 100.0, 48000.0}, {9000.0, 70.0, 44100.0}, {4000.0, 50.0, 96000.0},
};

// Probes at -80 dBFS each. The ladder's stage curves bend the wave at about unit level; near
// self-oscillation its loop multiplies what little they bend by the loop's sensitivity, so at
// RESONANCE 100 a probe at -60 dBFS already reads 0.08 dB low at the cutoff; at -80 dBFS it is
// under 0.001 dB, and Bite's clipper is straighter still.
constexpr double probeLevel = 1.0e-4;

// The oversampler passes 0 to 20 kHz within 0.001 dB per stage, up and down (0.006 dB in all),
// the stage curves leave under 0.001 dB (above) and the cutoff table's linear interpolation misses
// tan(pi fc / rate) by parts in 1e7: a measured gain lies within 0.01 dB of the design. A wrong
// mix weight, make-up exponent or cutoff mapping moves some probe by a decibel or more.
constexpr double toleranceDb = 0.01;

// The design's zeros (notch at the cutoff, high- and band-pass at DC) are compared as "at most
// -60 dB": what is left there comes from the cutoff table's interpolation and the ladder's curves,
// and measures -85 dB or less.
constexpr double floorDb = -60.0;

double inDb (double gain) { return std::max (floorDb, 20.0 * std::log10 (gain)); }

const char* const circuitNames[] = {"Clean", "Ladder", "Bite"};
const char* const typeNames[] = {"LP", "HP", "BP", "Notch", "Peak"};
const char* const slopeNames[] = {"12dB", "24dB"};

class FrequencyResponse : public testing::TestWithParam<std::tuple<int, int, int>>
{
};

TEST_P (FrequencyResponse, MatchesTheDesignAtDcCutoffAndAnOctaveEitherSide)
{
    const auto [circuit, type, slope] = GetParam();

    for (const auto& point : points)
    {
        auto s = steady ((float) point.cutoff); // no LFO depth, no envelope, full wet, 0 dB out
        s[setting::res] = (float) point.res;
        s[setting::drive] = 0.0f;
        s[setting::circuit] = (float) circuit;
        s[setting::type] = (float) type;
        s[setting::slope] = (float) slope;

        const double probes[] = {0.0, point.cutoff / 2.0, point.cutoff, 2.0 * point.cutoff};

        // A window of whole periods of every probe, so their correlations separate exactly: a
        // multiple of the period of fc / 2, of which the others are harmonics.
        const auto period = (size_t) (point.rate / std::gcd ((long) point.rate, (long) (point.cutoff / 2.0)));
        const size_t window = period * (size_t) std::ceil (0.05 * point.rate / (double) period);
        const auto settle =
            oversamplerSpan + (size_t) (25.0 * slowestTimeConstant (circuit, slope, point.res, point.cutoff, point.rate));
        const size_t length = settle + window;

        std::vector<std::vector<Complex>> tones;
        for (const auto f : probes)
            tones.push_back (phasors (2.0 * pi * f / point.rate, length));

        Signal signal (length);
        for (size_t i = 0; i < length; ++i)
        {
            double x = probeLevel; // DC
            for (size_t p = 1; p < tones.size(); ++p)
                x += probeLevel * tones[p][i].imag();
            signal.left[i] = signal.right[i] = (float) x;
        }

        TestEngine engine;
        prepare (engine, s, point.rate);
        process (engine, signal, s, {512}, {}, point.rate);

        for (size_t p = 0; p < tones.size(); ++p)
        {
            const double expected = inDb (designGain (circuit, type, slope, point.res, point.cutoff, probes[p], point.rate));
            for (const auto* channel : {&signal.left, &signal.right})
            {
                Complex sum;
                for (size_t i = settle; i < length; ++i)
                    sum += (double) (*channel)[i] * std::conj (tones[p][i]);
                const double gain = std::abs (sum) / (double) window / probeLevel * (p == 0 ? 1.0 : 2.0);
                EXPECT_NEAR (inDb (gain), expected, toleranceDb)
                    << "cutoff " << point.cutoff << " Hz, resonance " << point.res << " %, " << point.rate << " Hz, probe "
                    << probes[p] << " Hz, " << (channel == &signal.left ? "left" : "right");
            }
        }
    }
}

std::string caseName (const testing::TestParamInfo<FrequencyResponse::ParamType>& info)
{
    const auto [circuit, type, slope] = info.param;
    return std::string (circuitNames[circuit]) + "_" + typeNames[type] + "_" + slopeNames[slope];
}

INSTANTIATE_TEST_SUITE_P (AllCircuits, FrequencyResponse,
                          testing::Combine (testing::Values (clean, ladder, bite),
                                            testing::Values (lowPass, highPass, bandPass, notch, peak),
                                            testing::Values (db12, db24)),
                          caseName);

} // namespace
