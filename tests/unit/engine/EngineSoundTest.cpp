/*
 * Renders constants and seeded noise through whole engines and judges the samples that come out:
 * the reported delay, the gain, agreement with a hand-built oversampling chain, and silence after
 * a numerical failure. prepare has to come first; process then overwrites the signal block by
 * block, so tests that compare keep a copy of the input. Filter and oversampler memory lasts
 * between calls, which is why runs to be compared start from fresh engines.
 */
#include "EngineFixture.h"

#include <KqFx/HalfBand.h>

namespace
{
using namespace enginetest;

TEST (EngineSound, LatencyIs83AtEveryRateAndSetting)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (int circuit = 0; circuit < 3; ++circuit)
            for (int type = 0; type < 5; ++type)
                for (const float drive : {0.0f, 100.0f})
                {
                    auto s = unityDefaults();
                    s[setting::circuit] = (float) circuit;
                    s[setting::type] = (float) type;
                    s[setting::drive] = drive;
                    // Types 0, 2 and 4 run with slope 0 and types 1 and 3 with slope 1, which
                    // covers both slopes without a fifth loop.
                    s[setting::slope] = (float) (type % 2);
                    TestEngine engine;
                    engine.prepare (rate, 512, 2);
                    // The delay is known from updateParams before any audio has run; the second
                    // check, after blocks of 300, 300 and 100 samples, shows that processing
                    // leaves it alone.
                    EXPECT_EQ (engine.updateParams (s.data()), 83);
                    Signal signal = Signal::noise (700, 1);
                    process (engine, signal, s, {300}, {}, rate);
                    EXPECT_EQ (engine.latencySamples(), 83) << rate << " Hz, circuit " << circuit << ", type " << type;
                }
}

/** Feeds a constant and returns the output's last sample, once everything has settled. */
double settledOutput (const Settings& s, float level, int length = 9600)
{
    TestEngine engine;
    prepare (engine, s);
    Signal signal ((size_t) length, level);
    process (engine, signal, s, {512});
    EXPECT_FLOAT_EQ (signal.right.back(), signal.left.back());
    return signal.left.back();
}

TEST (EngineSound, ConstantPassesCleanLowPassUnchangedAfterTheDelay)
{
    for (const float slope : {0.0f, 1.0f})
    {
        auto s = steady();
        s[setting::slope] = slope;
        TestEngine engine;
        prepare (engine, s);
        Signal signal (4800, 0.5f);
        process (engine, signal, s, {128});
        for (size_t i = 0; i < 2; ++i) // the oversampler's response starts at its third sample
            ASSERT_EQ (signal.left[i], 0.0f) << "sample " << i;
        // 2400 samples are 50 ms, enough for the transient to die away. A constant needs no
        // alignment for the delay, so the output is compared with 0.5 directly.
        for (size_t i = 2400; i < signal.size(); ++i)
            ASSERT_NEAR (signal.left[i], 0.5f, 1e-6f) << "slope " << slope << ", sample " << i;
    }
}

TEST (EngineSound, SmallSignalGainAtFullDrive)
{
    struct Case
    {
        int circuit;
        double gain;
    };
    // The gains are about 4.123 for circuits 0 and 1 and 4.004 for circuit 2. The tolerance of 0.2
    // % is about 0.008, narrow enough to tell the two apart.
    for (const auto& c : {Case{0, std::sqrt (17.0)}, Case{1, std::sqrt (17.0)}, Case{2, std::pow (257.0, 0.25)}})
    {
        auto s = steady (2000.0f);
        s[setting::drive] = 100.0f;
        s[setting::circuit] = (float) c.circuit;
        s[setting::res] = 0.0f; // the ladder's loop would take 1 / (1 + K) off the bass
        const float level = 1e-4f;
        EXPECT_NEAR (settledOutput (s, level) / level, c.gain, 2e-3 * c.gain) << "circuit " << c.circuit;
    }
}

TEST (EngineSound, PeakAtNoResonanceIsTheMeanOfNeighbouringSubSamples)
{
    // Each state-variable section of Peak at RESONANCE 0 returns its input, so what is left is
    // the drive curve at DRIVE 0, the mean of this and the previous 8x sample, inside the 8x chain.
    auto s = steady();
    s[setting::type] = 4.0f;
    s[setting::res] = 0.0f;
    for (const float slope : {0.0f, 1.0f})
    {
        s[setting::slope] = slope;
        TestEngine engine;
        prepare (engine, s);
        const Signal input = Signal::noise (3000, 5);
        Signal signal = input;
        process (engine, signal, s, {512});

        const auto taps = kq::fx::designOversamplerTaps();
        kq::fx::Oversampler os;
        kq::fx::OversamplerMore more;
        // These are bare pointers into taps, so taps has to outlive os and more.
        os.hb = taps.hb.data();
        os.hb2 = taps.hb2.data();
        more.hb3 = taps.hb3.data();
        double previous = 0.0;
        const auto mean = [&previous] (double x)
        {
            // With previous starting at 0, inputs 1 and 3 give 0.5 and 2. The result depends on
            // order, so each 8x sample must pass through exactly once.
            const double y = (previous + x) / 2.0;
            previous = x;
            return y;
        };
        for (size_t i = 0; i < input.size(); ++i)
        {
            // more.step runs inside os.step, so mean is reached at the innermost rate. Both sides
            // are read at the same index, which makes a wrong delay fail as well as a wrong value.
            const double y = os.step ((double) input.left[i], [&] (double v) { return more.step (v, mean); });
            ASSERT_NEAR (signal.left[i], (float) y, 2e-6f) << "slope " << slope << ", sample " << i;
        }
    }
}

TEST (EngineSound, BlockSizeDoesNotChangeTheSoundAtAnyRate)
{
    auto s = unityDefaults(); // LFO running free, both channels apart
    s[setting::amount] = 2.0f;
    s[setting::drive] = 30.0f;
    s[setting::circuit] = 2.0f;
    for (const double rate : {22050.0, 44100.0, 88200.0, 192000.0, 384000.0})
    {
        const Signal input = Signal::noise (6000, 11);
        Signal whole = input, odd = input;
        TestEngine a, b;
        prepare (a, s, rate);
        prepare (b, s, rate);
        process (a, whole, s, {512}, {}, rate);
        // The sizes cycle through a single sample, odd lengths and 1031, which is more than the
        // 512 announced to prepare, so oversized blocks are covered too.
        process (b, odd, s, {1, 7, 129, 300, 1031, 64}, {}, rate);
        for (size_t i = 0; i < input.size(); ++i)
        {
            // A NaN fails this comparison as well, so the bound catches both runaway and
            // non-finite output.
            ASSERT_TRUE (std::abs (whole.left[i]) < 64.0f && std::abs (whole.right[i]) < 64.0f);
            // Only the flush of vanishing values at each chunk's end depends on where chunks end.
            ASSERT_NEAR (whole.left[i], odd.left[i], 1e-6f) << rate << " Hz, sample " << i;
            ASSERT_NEAR (whole.right[i], odd.right[i], 1e-6f) << rate << " Hz, sample " << i;
        }
    }
}

TEST (EngineSound, MonoBlockRunsTheLeftChannel)
{
    const auto s = unityDefaults();
    TestEngine stereo, mono;
    prepare (stereo, s);
    prepare (mono, s);
    Signal both = Signal::noise (1000, 2);
    both.right = both.left;
    std::vector<float> one = both.left;
    process (stereo, both, s, {256});
    // The mono run uses the same 256-sample steps as the stereo one, ending with 232, because the
    // final check asks for exact equality and chunk ends can affect the last bits.
    for (size_t pos = 0; pos < one.size(); pos += 256)
    {
        float* chans[] = {one.data() + pos};
        juce::AudioBuffer<float> block (chans, 1, (int) std::min<size_t> (256, one.size() - pos));
        mono.process (block, s.data(), {});
    }
    EXPECT_EQ (one, both.left);
}

TEST (EngineSound, ABlownUpFilterIsSilencedAndComesBack)
{
    auto broken = steady();
    broken[setting::res] = -1e30f; // damping without limit: the filter's arithmetic fails
    TestEngine engine;
    prepare (engine, broken);
    Signal signal = Signal::noise (2048, 4);
    process (engine, signal, broken, {256});
    for (size_t i = 0; i < signal.size(); ++i)
        ASSERT_EQ (signal.left[i], 0.0f) << "sample " << i;

    // The same engine goes on without another prepare, so the recovery has to come from processing
    // with usable settings alone.
    const auto good = steady();
    Signal after = Signal::noise (4096, 4);
    process (engine, after, good, {256});
    float loudest = 0.0f;
    // The first 2048 samples are left out to give the filter time to recover; the peak after them
    // must show real signal, not just finite zeros.
    for (size_t i = 2048; i < after.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (after.left[i]));
        loudest = std::max (loudest, std::abs (after.left[i]));
    }
    EXPECT_GT (loudest, 0.05f);
}

} // namespace
