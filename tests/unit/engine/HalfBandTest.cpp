/*
 * Checks an 8x oversampler, built from three half-band stages, by what goes in and what comes out.
 * A shared set of designed tap tables feeds the per-sample chain, the chunked form and a direct
 * frequency-response sum. The chain nests one converter's step inside the other's, so the function
 * under test runs at the innermost rate. Several tests then follow from one fact: an impulse is
 * spread over output samples 2 to 164. Comparisons are bit-exact where two paths must do the same
 * arithmetic, and use small tolerances where rounding enters.
 */
#include <KqFx/HalfBand.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
// Designs the taps on first use and keeps them for the program's life. Chain and the block form
// hold raw pointers into these vectors, so the result must stay a reference to the static object.
const kq::fx::OversamplerTaps& tables()
{
    static const kq::fx::OversamplerTaps t = kq::fx::designOversamplerTaps();
    return t;
}

/** The whole 8x chain with a given filter function, one channel. */
struct Chain
{
    kq::fx::Oversampler os;
    kq::fx::OversamplerMore more;

    Chain()
    {
        os.hb = tables().hb.data();
        os.hb2 = tables().hb2.data();
        more.hb3 = tables().hb3.data();
    }

    // Each host sample makes the outer converter call its function four times, and each of those
    // calls makes the inner one run fn twice, giving 4 x 2 = 8 calls. Fn&& binds to the caller's
    // own object here, which matters when fn carries state.
    template <typename Fn>
    double step (double x, Fn&& fn)
    {
        return os.step (x, [&] (double v) { return more.step (v, fn); });
    }

    double step (double x)
    {
        return step (x, [] (double v) { return v; });
    }
};

// Advances the chain by length samples, so a chain that has already run must be reset first for a
// clean response.
std::vector<double> impulseResponse (Chain& chain, int length)
{
    std::vector<double> out;
    for (int k = 0; k < length; ++k)
        out.push_back (chain.step (k == 0 ? 1.0 : 0.0));
    return out;
}

TEST (HalfBandDesign, SizesSignsAndUnitGainAtZero)
{
    struct Case
    {
        const char* stage;
        const std::vector<double>* table;
        size_t size; // what the converters' sums are written out for
    };
    const auto& t = tables();
    const Case cases[] = {{"1", &t.hb, 36}, {"2", &t.hb2, 8}, {"3", &t.hb3, 6}};
    for (const auto& c : cases)
    {
        const auto& h = *c.table;
        ASSERT_EQ (h.size(), c.size) << "stage " << c.stage;
        double sum = 0.0;
        for (size_t k = 0; k < h.size(); ++k)
        {
            // Tap signs alternate, starting positive: taps 0, 2, 4 are above zero, taps 1, 3, 5
            // are not.
            EXPECT_EQ (h[k] > 0.0, k % 2 == 0) << "stage " << c.stage << " tap " << k;
            sum += h[k];
        }
        // The table holds one side of a symmetric filter whose centre tap is 0.5, so the gain at
        // zero frequency is 0.5 + 2 x 0.25 = 1.
        EXPECT_NEAR (sum, 0.25, 1e-15) << "stage " << c.stage;
    }
}

TEST (Oversampler, ImpulseResponseIsSymmetricAbout83AndSumsToOne)
{
    Chain chain;
    const auto y = impulseResponse (chain, 400);

    double sum = 0.0;
    int peakAt = 0;
    for (int k = 0; k < (int) y.size(); ++k)
    {
        sum += y[(size_t) k];
        if (std::abs (y[(size_t) k]) > std::abs (y[(size_t) peakAt]))
            peakAt = k;
        // The reach either side of 83 follows from the table sizes. The outermost taps lie 71, 15
        // and 11 steps from the centre at 2x, 4x and 8x, and each stage filters twice, up and
        // down: 71 + 7.5 + 2.75 = 81.25 host samples. Whole offsets up to 81 are therefore
        // reached, which gives samples 2 to 164, and outside them the output is exactly zero.
        if (k < 2 || k > 164)
        {
            EXPECT_EQ (y[(size_t) k], 0.0) << "sample " << k;
        }
    }
    EXPECT_NE (y[2], 0.0);
    EXPECT_NE (y[164], 0.0);
    for (int k = 0; k <= 81; ++k)
        EXPECT_NEAR (y[(size_t) (83 - k)], y[(size_t) (83 + k)], 1e-15) << "offset " << k;

    EXPECT_EQ (peakAt, 83);
    EXPECT_NEAR (y[83], 0.984, 0.0005);
    EXPECT_NEAR (sum, 1.0, 1e-12);
}

TEST (Oversampler, ConstantComesBackFromSample164On)
{
    Chain chain;
    for (int k = 0; k < 400; ++k)
    {
        const double y = chain.step (-0.75);
        // From here the whole impulse response, which ends at sample 164, lies over the constant
        // input, so the output is the input times the response's sum of 1.
        if (k >= 164)
        {
            EXPECT_NEAR (y, -0.75, 1e-12) << "sample " << k;
        }
    }
}

TEST (Oversampler, ResetForgetsEverythingBefore)
{
    Chain fresh, used;
    juce::Random random (7);
    // 300 samples is longer than the response, so the histories are full of noise before the
    // reset.
    for (int k = 0; k < 300; ++k)
        used.step (random.nextDouble() * 2.0 - 1.0);

    used.os.reset();
    used.more.reset();
    for (int k = 0; k < 300; ++k)
        EXPECT_EQ (used.step (0.0), 0.0) << "sample " << k;

    // The taps are not set again after a reset, so matching the fresh chain also requires reset to
    // keep the table pointers.
    used.os.reset();
    used.more.reset();
    EXPECT_EQ (impulseResponse (used, 200), impulseResponse (fresh, 200));
}

TEST (Oversampler, CountersWrapWithoutADiscontinuity)
{
    Chain fromZero, nearWrap;
    // The counters start just short of 65536 so that they pass it during the 600 steps. The checks
    // after the loop, with bounds far below these starting values, confirm that they did wrap;
    // without them the equality could pass with no wrap exercised.
    nearWrap.os.i = 65500;
    nearWrap.os.j = 65530;
    nearWrap.more.i = 65400;

    for (int k = 0; k < 600; ++k)
    {
        const double x = std::sin (0.05 * k);
        ASSERT_EQ (fromZero.step (x), nearWrap.step (x)) << "sample " << k;
    }
    EXPECT_LT (nearWrap.os.i, 1000);
    EXPECT_LT (nearWrap.os.j, 2000);
    EXPECT_LT (nearWrap.more.i, 4000);
}

TEST (Oversampler, FilterRunsEightTimesPerSampleAndInnerStageFour)
{
    Chain chain;
    int inner = 0, outer = 0;
    for (int k = 0; k < 10; ++k)
        chain.os.step (0.5,
                       [&] (double v)
                       {
                           ++outer;
                           return chain.more.step (v,
                                                   [&] (double u)
                                                   {
                                                       ++inner;
                                                       return u;
                                                   });
                       });
    // Ten samples: 10 x 4 calls at the outer converter's rate and 10 x 8 at the inner one's.
    EXPECT_EQ (outer, 40);
    EXPECT_EQ (inner, 80);
}

TEST (Oversampler, ChunkAtATimeGivesExactlyWhatStepGives)
{
    // A filter function with memory, so any change of call order would show.
    struct Memory
    {
        double state = 0.0;
        double operator() (double u)
        {
            state = 0.7 * state + std::tanh (2.0 * u);
            return state - 0.2 * u;
        }
    };

    // Two channels side by side in the chunk form, each against its own single-step chain.
    Chain left, right;
    // The stepped and chunked paths need separate state per channel; sharing an object would feed
    // one path's history into the other.
    Memory steppedLeft, steppedRight, chunkedLeft, chunkedRight;
    kq::fx::OversamplerBlock<128, 2> block;
    block.hb = tables().hb.data();
    block.hb2 = tables().hb2.data();
    block.hb3 = tables().hb3.data();

    juce::Random random (12);
    std::vector<double> in (256), out (256);
    for (int chunk = 0; chunk < 60; ++chunk)
    {
        // Every seventh chunk is the full 128 samples, the block's capacity, and the others are 1
        // to 128. Varied lengths show that state carries across chunk borders wherever they fall.
        const int n = chunk % 7 == 0 ? 128 : 1 + random.nextInt (128);
        for (int e = 0; e < 2 * n; ++e)
            in[(size_t) e] = random.nextDouble() * 2.0 - 1.0;

        int calls = 0;
        block.process (in.data(), out.data(), n,
                       [&] (int k, const double* sub, double* results)
                       {
                           // The callback must come once per host sample in rising order from 0.
                           // Each call gets 16 values, eight substeps with left and right
                           // interleaved, so substep s has left at 2s and right at 2s + 1.
                           EXPECT_EQ (k, calls++);
                           for (int s = 0; s < 8; ++s)
                           {
                               results[2 * s] = chunkedLeft (sub[2 * s]);
                               results[2 * s + 1] = chunkedRight (sub[2 * s + 1]);
                           }
                       });
        for (int k = 0; k < n; ++k)
        {
            ASSERT_EQ (out[(size_t) (2 * k)], left.step (in[(size_t) (2 * k)], steppedLeft))
                << "chunk " << chunk << ", sample " << k;
            ASSERT_EQ (out[(size_t) (2 * k + 1)], right.step (in[(size_t) (2 * k + 1)], steppedRight))
                << "chunk " << chunk << ", sample " << k;
        }
    }

    // The chunked filter objects still hold state that block.reset() cannot reach, so the callback
    // below passes values straight through; any nonzero output then comes from the block itself.
    block.reset();
    std::fill (in.begin(), in.end(), 0.0);
    block.process (in.data(), out.data(), 128,
                   [] (int, const double* sub, double* results)
                   {
                       for (int e = 0; e < 16; ++e)
                           results[e] = sub[e];
                   });
    for (const double y : out)
        ASSERT_EQ (y, 0.0);
}

/** The response of a whole half-band filter (centre 0.5, odd taps) at f for the higher rate. */
double magnitude (const std::vector<double>& c, double f, double rate)
{
    double h = 0.5;
    // Entry t stands for the two taps 2t + 1 steps either side of the centre, which combine into
    // one cosine of twice the weight. At half the rate every cosine is -1, so taps summing to 0.25
    // give 0.5 - 0.5 = 0.
    for (size_t t = 0; t < c.size(); ++t)
        h += 2.0 * c[t] * std::cos (2.0 * juce::MathConstants<double>::pi * f * (double) (2 * t + 1) / rate);
    return std::abs (h);
}

TEST (Oversampler, EachStageIsFlatTo20kAndAttenuatesFromTheMirror)
{
    struct Case
    {
        const char* stage;
        const std::vector<double>* table;
        double hostRate;
        int factor; // the stage's higher rate over the host rate
        // A positive tolerance asks for the attenuation to lie within that many dB of the figure;
        // a negative one makes the figure a lower bound.
        double attenuation, tolerance;
    };
    const auto& t = tables();
    const Case cases[] = {
        {"1 at 44.1k", &t.hb, 44100.0, 2, 103.0, 0.5},   {"1 at 48k", &t.hb, 48000.0, 2, 107.0, 0.5},
        {"1 at 96k", &t.hb, 96000.0, 2, 114.5, 0.5},     {"2 at 44.1k", &t.hb2, 44100.0, 4, 120.6, 0.3},
        {"3 at 44.1k", &t.hb3, 44100.0, 8, 110.0, -1.0},
    };

    for (const auto& c : cases)
    {
        const double rate = c.hostRate * c.factor, nyquist = rate / 2.0;
        double worstPass = 0.0, loudestStop = 0.0;
        for (int k = 0; k <= 4000; ++k)
        {
            const double f = 20000.0 * k / 4000.0;
            worstPass = std::max (worstPass, std::abs (20.0 * std::log10 (magnitude (*c.table, f, rate))));
            // Sweeps the mirror of 0 to 20 kHz about a quarter of the higher rate, in 5 Hz steps.
            // For stage 1 at 44.1k the rate is 88200, so the band is 24100 to 44100 Hz. The gap
            // between 20 kHz and that band is left untested.
            const double g = (nyquist - 20000.0) + 20000.0 * k / 4000.0;
            loudestStop = std::max (loudestStop, magnitude (*c.table, g, rate));
        }
        const double attenuation = -20.0 * std::log10 (loudestStop);

        EXPECT_LT (worstPass, 0.001) << "stage " << c.stage;
        if (c.tolerance > 0.0)
        {
            EXPECT_NEAR (attenuation, c.attenuation, c.tolerance) << "stage " << c.stage;
        }
        else
        {
            EXPECT_GT (attenuation, c.attenuation) << "stage " << c.stage;
        }
    }
}

} // namespace
