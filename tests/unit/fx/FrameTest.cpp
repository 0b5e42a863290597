/*
 * Drives the effect frame through a recording fixture engine and checks what it guarantees around
 * that engine. A test sets latency, settings or host state, runs blocks, then reads the output
 * samples, the fixture's records and the telemetry. Blocks reach the engine in chunks of at most
 * 128 samples, so expected values are worked out per chunk. Settings index 6 is the mix, 7 the
 * output gain in dB and 20 the bypass. Values set before prepare apply from the first sample,
 * while later changes glide or fade. The last tests check the allocation counter that the
 * no-allocation test relies on.
 */
#include "FixtureEngine.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using kqtest::FixtureEngine;

// The expected ramp lengths depend on this rate: the 480-sample latency fade is 10 ms and the
// 960-sample bypass glide is 20 ms.
constexpr double rate = 48000.0;

// GoogleTest builds a fresh fixture for each test, so counters start at zero and one test's
// settings cannot leak into the next.
struct Frame : ::testing::Test
{
    FixtureEngine engine;
    std::array<float, 21> settings = kqtest::neutralSettings();
    kq::HostInfo host;

    // The latency is stored first because updateParams asks the engine for it. A test that needs a
    // mix, gain or bypass in force from the first sample must write it to settings before this
    // call.
    void prepare (int latency = 0)
    {
        engine.latencyValue = latency;
        engine.prepare (rate, 512, 2);
        engine.updateParams (settings.data());
    }

    juce::AudioBuffer<float> block (int channels, int samples, float value = 0.0f)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
        return b;
    }

    // Settings and host are read again on each call, so a test changes them simply by writing to
    // the fields between two runs.
    void run (juce::AudioBuffer<float>& b) { engine.process (b, settings.data(), host); }

    // Reading has a side effect: it clears the peaks, the live flag and the span. A test that
    // compares several of these must take them from one returned object.
    juce::DynamicObject::Ptr read()
    {
        juce::DynamicObject::Ptr t (new juce::DynamicObject());
        engine.writeTelemetry (*t);
        return t;
    }
};

// A ramp signal processed in blocks: the frame's output for a given block layout.
std::vector<float> rampThrough (FixtureEngine& engine, std::array<float, 21>& settings, int total, int blockSize)
{
    // Collects the left channel only. The caller prepares the engine beforehand, because nothing
    // here clears what earlier audio left in the delay lines.
    std::vector<float> out;
    kq::HostInfo host;
    int pos = 0;
    while (pos < total)
    {
        const auto n = std::min (blockSize, total - pos);
        juce::AudioBuffer<float> b (2, n);
        for (int i = 0; i < n; ++i)
        {
            // No two samples of the ramp are equal, so a shift of a single sample at a block edge
            // would show. The right side has another slope and sign to keep the channels distinct.
            b.setSample (0, i, (float) (pos + i + 1) * 0.001f);
            b.setSample (1, i, (float) (pos + i + 1) * -0.002f);
        }
        engine.process (b, settings.data(), host);
        for (int i = 0; i < n; ++i)
            out.push_back (b.getSample (0, i));
        pos += n;
    }
    return out;
}

// A new latency must not click: the old delay stays in use until the gate has closed, and the
// switch happens in silence.
TEST_F (Frame, LatencyChangeFadesDownSwitchesWaitsAndFadesUp)
{
    prepare (83);
    auto b = block (2, 128, 0.5f);
    run (b);
    EXPECT_EQ (engine.currentLat(), 83);
    EXPECT_EQ (engine.latencySamples(), 83);

    // The fixture merely reports the new value here; the frame notices it while processing the
    // next block.
    engine.latencyValue = 200;
    // 0.733, 0.467, 0.2, 0, then two silent chunks, then 0.267, 0.533, 0.8, 1.
    const double step = 128.0 / 480.0;
    // The gate moves 128 / 480 = 0.267 per chunk. Four steps would overshoot to -0.067, so the
    // fourth entry is held at 0, and the last one likewise at 1. The two silent chunks span 256
    // samples, more than the new delay of 200.
    const double expectedGateEnds[] = {1 - step, 1 - 2 * step, 1 - 3 * step, 0, 0, 0, step, 2 * step, 3 * step, 1};
    const auto resetsBefore = engine.resets;

    for (int chunk = 0; chunk < 10; ++chunk)
    {
        auto c = block (2, 128, 0.5f);
        run (c);
        // The chunk's last sample carries gate1 through the S-curve; the dry input is 0.5.
        const double g = expectedGateEnds[chunk];
        // At g = 0.2 the curve gives 0.04 * 2.6 = 0.104, so the chunk ends at 0.052 rather than at
        // 0.1.
        const double s = g * g * (3.0 - 2.0 * g);
        EXPECT_NEAR (c.getSample (0, 127), 0.5 * s, 1e-6) << "chunk " << chunk;
        if (chunk < 4)
            EXPECT_EQ (engine.currentLat(), 83) << "chunk " << chunk;
        else
            EXPECT_EQ (engine.currentLat(), 200) << "chunk " << chunk;
        // Every sample is checked here, not just the last, because the delay changes in chunk 4
        // and a leftover from the old position could sit anywhere in it.
        if (chunk == 4 || chunk == 5)
        {
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (c.getSample (0, i), 0.0f) << "chunk " << chunk << " sample " << i;
        }
    }
    // The switch resets the engine exactly once; the fades on either side of it must not add
    // further resets.
    EXPECT_EQ (engine.resets, resetsBefore + 1);
    EXPECT_EQ (engine.latencySamples(), 200);
}

// Asking for the old latency again while the gate is still closing turns the fade around, with no
// switch and no reset.
TEST_F (Frame, LatencyChangedBackBeforeSilenceDoesNotSwitch)
{
    prepare (83);
    auto b = block (2, 128, 0.5f);
    run (b);
    engine.latencyValue = 200;
    // Two chunks bring the gate down to 0.467, which is still audible, so the switch has not
    // happened yet.
    for (int i = 0; i < 2; ++i)
    {
        auto c = block (2, 128, 0.5f);
        run (c);
    }
    engine.latencyValue = 83;
    const auto resets = engine.resets;
    // Two chunks would be enough to climb back from 0.467 to 1; six leave a margin before the
    // level is checked.
    for (int i = 0; i < 6; ++i)
    {
        auto c = block (2, 128, 0.5f);
        run (c);
    }
    EXPECT_EQ (engine.currentLat(), 83);
    EXPECT_EQ (engine.resets, resets);
    auto last = block (2, 128, 0.5f);
    run (last);
    EXPECT_FLOAT_EQ (last.getSample (0, 127), 0.5f);
}

TEST_F (Frame, FirstChunkTakesTheDelayAtFullLevel)
{
    prepare (83);
    auto b = block (2, 128, 0.25f);
    run (b);
    // Identity engine at mix 100 %: the wet signal passes at once, no fade.
    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ (b.getSample (0, i), 0.25f);
}

TEST_F (Frame, BlockIsCutIntoChunksAndEachSeesItsOwnSongPosition)
{
    prepare();
    host.playing = true;
    host.hasPos = true;
    host.hasBpm = true;
    host.bpm = 120.0;
    host.ppq = 0.0;
    auto b = block (2, 300);
    // 300 samples split into 128 + 128 + 44. At 120 BPM a second holds two beats, so the second
    // chunk starts 0.00533 beats after the first.
    run (b);
    ASSERT_EQ (engine.chunks, 3);
    EXPECT_EQ (engine.chunkSizes[0], 128);
    EXPECT_EQ (engine.chunkSizes[1], 128);
    EXPECT_EQ (engine.chunkSizes[2], 44);
    EXPECT_DOUBLE_EQ (engine.chunkPpq[0], 0.0);
    EXPECT_NEAR (engine.chunkPpq[1], 128.0 / 48000.0 * 2.0, 1e-15);
    EXPECT_NEAR (engine.chunkPpq[2], 256.0 / 48000.0 * 2.0, 1e-15);
}

// A host that gives a position without playing must not see it advance: the third chunk still gets
// 3.0, not 3.0 plus 256 samples.
TEST_F (Frame, SongPositionStaysWhenNotPlaying)
{
    prepare();
    host.hasPos = true;
    host.ppq = 3.0;
    auto b = block (2, 300);
    run (b);
    EXPECT_DOUBLE_EQ (engine.chunkPpq[2], 3.0);
}

// NaN and the tiny 1e-21 become 0, while infinity and -100 are limited to 64 and -64. The engine
// input, the dry path and the peak meter must agree on these values.
TEST_F (Frame, InputIsCleanedBeforeTheEngineTheDryLinesAndThePeak)
{
    prepare();
    auto b = block (2, 4);
    const float in[] = {std::numeric_limits<float>::quiet_NaN(), 1e-21f, std::numeric_limits<float>::infinity(), -100.0f};
    for (int i = 0; i < 4; ++i)
        b.setSample (0, i, in[i]), b.setSample (1, i, in[i]);
    settings[6] = 0.0f; // mix 0: the output is the dry line, which holds what was cleaned
    // Prepared a second time so that mix 0 holds from the first sample. The exact comparisons
    // below leave no room for a glide down from 100 %.
    engine.prepare (rate, 512, 2);
    run (b);
    const double expected[] = {0.0, 0.0, 64.0, -64.0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (engine.lastInL[(size_t) i], expected[i]) << i;
        EXPECT_EQ (engine.lastInR[(size_t) i], expected[i]) << i;
        EXPECT_EQ (b.getSample (0, i), (float) expected[i]) << i;
    }
    EXPECT_EQ ((double) read()->getProperty ("inPk"), 64.0);
}

TEST_F (Frame, SideChainIsCleanedAndReadAtTheChunkOffset)
{
    prepare();
    std::vector<float> keyLeft (300), keyRight (300);
    for (int i = 0; i < 300; ++i)
        keyLeft[(size_t) i] = (float) i, keyRight[(size_t) i] = (float) -i * 0.1f;
    keyLeft[299] = std::numeric_limits<float>::quiet_NaN();
    engine.setSidechain (keyLeft.data(), keyRight.data());
    auto b = block (2, 300);
    run (b);
    EXPECT_TRUE (engine.lastKeyed);
    // The fixture keeps the last chunk, which starts at sample 256 of the block. Index 0 is
    // therefore key sample 256, and index 43 is sample 299, where the NaN was put.
    EXPECT_EQ (engine.lastKeyL[0], 64.0); // 256 limited to 64
    EXPECT_EQ (engine.lastKeyR[0], (double) (-256.0f * 0.1f));
    EXPECT_EQ (engine.lastKeyL[43], 0.0); // NaN cleaned

    // The key serves one call only.
    auto next = block (2, 128);
    run (next);
    EXPECT_FALSE (engine.lastKeyed);
    EXPECT_EQ (engine.lastKeyL[0], 0.0);
}

TEST_F (Frame, LeftKeyAloneServesBothSides)
{
    prepare();
    std::vector<float> key (64, 0.5f);
    engine.setSidechain (key.data(), nullptr);
    auto b = block (2, 64);
    run (b);
    EXPECT_TRUE (engine.lastKeyed);
    EXPECT_EQ (engine.lastKeyR[10], 0.5);
}

TEST_F (Frame, SideChainIsForgottenByAnEmptyBlockToo)
{
    prepare();
    std::vector<float> key (64, 0.5f);
    engine.setSidechain (key.data(), key.data());
    // A block without samples runs no chunk, yet it still uses up the key. Otherwise a pointer
    // from an earlier call would be read later, when its buffer may be gone.
    auto empty = block (2, 0);
    run (empty);
    auto b = block (2, 64);
    run (b);
    EXPECT_FALSE (engine.lastKeyed);
}

// Just the bad sample is muted, and its neighbours pass unchanged. Both channels fail at the same
// index, but the engine is reset once.
TEST_F (Frame, RunawaySampleIsSilencedAndTheEngineRestarts)
{
    prepare();
    // The chunk index is the fixture's own count, which a reset leaves alone. Index 1 is thus the
    // second block, and the fault does not come back after the restart.
    engine.output = [] (int chunk, int i, double x) { return chunk == 1 && i == 10 ? 2e9 : x; };
    auto first = block (2, 128, 0.5f);
    run (first);
    const auto resets = engine.resets;
    auto b = block (2, 128, 0.5f);
    run (b);
    EXPECT_EQ (b.getSample (0, 10), 0.0f);
    EXPECT_EQ (b.getSample (1, 10), 0.0f);
    EXPECT_FLOAT_EQ (b.getSample (0, 9), 0.5f);
    EXPECT_FLOAT_EQ (b.getSample (0, 11), 0.5f);
    EXPECT_EQ (engine.resets, resets + 1);
}

TEST_F (Frame, RunawayClearsTheDryLines)
{
    settings[6] = 0.0f; // dry only, delayed by 100
    prepare (100);
    auto warm = block (2, 128, 0.5f);
    run (warm);
    // The NaN arrives on the first of 8 samples. By the next block 136 samples have gone in, so a
    // delay of 100 would reach back to sample 36, inside the warm-up.
    engine.output = [] (int chunk, int i, double x) { return chunk == 1 && i == 0 ? std::nan ("") : x; };
    auto bad = block (2, 8, 0.5f);
    run (bad);
    EXPECT_EQ (bad.getSample (0, 0), 0.0f);
    engine.output = nullptr;
    auto next = block (2, 64, 0.5f);
    run (next);
    // Without the clear, the 0.5s written before the runaway would come out here.
    EXPECT_EQ (next.getSample (0, 0), 0.0f);
}

TEST_F (Frame, BypassGivesTheDelayedDryAtUnityGain)
{
    settings[20] = 1.0f;
    settings[7] = -12.0f;
    // A constant 0.3 stands in for the effect: neither it nor the -12 dB gain may show up while
    // bypassed.
    engine.output = [] (int, int, double) { return 0.3; };
    prepare (83);
    std::vector<float> out;
    for (int blockIndex = 0; blockIndex < 3; ++blockIndex)
    {
        juce::AudioBuffer<float> b (2, 100);
        for (int i = 0; i < 100; ++i)
        {
            const auto x = (float) std::sin (0.01 * (blockIndex * 100 + i));
            b.setSample (0, i, x);
            b.setSample (1, i, -x);
        }
        run (b);
        for (int i = 0; i < 100; ++i)
            out.push_back (b.getSample (0, i));
    }
    for (int i = 0; i < 300; ++i)
    {
        // The first 83 samples are silent because the dry line starts empty. After that the sine
        // comes out 83 samples late and unbroken across the 100-sample blocks.
        const auto expected = i < 83 ? 0.0f : (float) std::sin (0.01 * (i - 83));
        ASSERT_FLOAT_EQ (out[(size_t) i], expected) << i;
    }
}

TEST_F (Frame, MixZeroGivesTheDelayedDryTimesTheOutputGain)
{
    settings[6] = 0.0f;
    settings[7] = -6.0f;
    prepare (83);
    std::vector<float> out;
    for (int b = 0; b < 4; ++b)
    {
        // Blocks of 61 are shorter than the delay of 83, so the dry signal has to survive from one
        // call to the next.
        juce::AudioBuffer<float> buf (2, 61);
        for (int i = 0; i < 61; ++i)
            buf.setSample (0, i, (float) (b * 61 + i + 1)), buf.setSample (1, i, 0.0f);
        run (buf);
        for (int i = 0; i < 61; ++i)
            out.push_back (buf.getSample (0, i));
    }
    const auto g = std::pow (10.0, -6.0 / 20.0);
    // The ramp passes the input limit: output sample 83 is 1 * 0.501, and from sample 146 on it
    // stays at 64 * 0.501 = 32.08.
    for (int i = 83; i < 244; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], (float) (juce::jmin (64.0, (double) (i - 83 + 1)) * g)) << i;
}

TEST_F (Frame, SwitchingBypassOnGlides)
{
    prepare();
    // With the engine muted, the output is purely the dry share. It reaches about 0.125 after one
    // chunk and rises within the chunk instead of stepping at its edge.
    engine.output = [] (int, int, double) { return 0.0; };
    auto a = block (2, 128, 1.0f);
    run (a);
    EXPECT_EQ (a.getSample (0, 127), 0.0f);
    settings[20] = 1.0f;
    auto b = block (2, 128, 1.0f);
    run (b);
    // One chunk of the 20 ms glide at 48 kHz: 1 - exp(-128 / 960).
    EXPECT_NEAR (b.getSample (0, 127), 1.0 - std::exp (-128.0 / 960.0), 1e-6);
    EXPECT_LT (b.getSample (0, 0), b.getSample (0, 127));
}

// With one channel the engine still gets two inputs, the right being a copy of the left, and
// postProcess receives the same pointer twice.
TEST_F (Frame, MonoBlockProcessesTheLeftChannelOnly)
{
    prepare();
    engine.output = [] (int, int, double x) { return x * 2.0; };
    auto b = block (1, 64, 0.25f);
    run (b);
    EXPECT_EQ (engine.lastInR[5], engine.lastInL[5]);
    EXPECT_FLOAT_EQ (b.getSample (0, 5), 0.5f);
    EXPECT_TRUE (engine.postProcessSawSameArrays);
}

// Neither zero samples nor zero channels may reach the engine, and such a call does not count as
// live audio in the telemetry.
TEST_F (Frame, EmptyBlockIsLeftAlone)
{
    prepare();
    auto noSamples = block (2, 0);
    run (noSamples);
    juce::AudioBuffer<float> noChannels (0, 64);
    run (noChannels);
    EXPECT_EQ (engine.chunks, 0);
    EXPECT_FALSE ((bool) read()->getProperty ("live"));
}

// Even the input cleaning is skipped before prepare: the NaN comes back as it went in.
TEST (FrameLifecycle, ProcessBeforePrepareLeavesTheBlockUntouched)
{
    FixtureEngine engine;
    auto settings = kqtest::neutralSettings();
    juce::AudioBuffer<float> b (2, 64);
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, std::numeric_limits<float>::quiet_NaN()), b.setSample (1, i, 7.0f);
    engine.process (b, settings.data(), {});
    EXPECT_TRUE (std::isnan (b.getSample (0, 3)));
    EXPECT_EQ (b.getSample (1, 3), 7.0f);
    EXPECT_EQ (engine.chunks, 0);
}

// Zero, negative, NaN and infinite rates are refused, and 44100 stays in force. Running a block
// afterwards shows that the frame still works after the refusal.
TEST (FrameLifecycle, BadSampleRateKeepsTheLastGoodOne)
{
    FixtureEngine engine;
    auto settings = kqtest::neutralSettings();
    engine.prepare (44100.0, 512, 2);
    for (double bad : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        engine.prepare (bad, 512, 2);
        juce::DynamicObject t;
        engine.writeTelemetry (t);
        EXPECT_EQ ((double) t.getProperty ("sr"), 44100.0) << bad;
        juce::AudioBuffer<float> b (2, 128);
        b.clear();
        engine.process (b, settings.data(), {});
        EXPECT_TRUE (std::isfinite (b.getSample (0, 127))) << bad;
    }
}

// The fixture counts the callbacks. An unchanged settings array costs nothing, and a change is
// reported once per block, however many chunks it has.
TEST_F (Frame, ParamsChangedRunsOnlyWhenTheSettingsChange)
{
    engine.prepare (rate, 512, 2);
    EXPECT_EQ (engine.paramChanges, 0);
    engine.updateParams (settings.data());
    EXPECT_EQ (engine.paramChanges, 1);
    auto b = block (2, 300);
    run (b);
    EXPECT_EQ (engine.paramChanges, 2); // the first block after prepare
    for (int i = 0; i < 3; ++i)
        run (b);
    EXPECT_EQ (engine.paramChanges, 2);
    settings[0] = 440.0f;
    run (b);
    EXPECT_EQ (engine.paramChanges, 3); // once, before the block's three chunks
    run (b);
    EXPECT_EQ (engine.paramChanges, 3);
}

// The engine's answer is held within 0 to 126976, and latencySamples reports the new value without
// a block having been processed.
TEST_F (Frame, UpdateParamsReturnsTheClampedLatency)
{
    engine.prepare (rate, 512, 2);
    for (auto [asked, expected] : {std::pair{83, 83}, {-5, 0}, {200000, 126976}})
    {
        engine.latencyValue = asked;
        EXPECT_EQ (engine.updateParams (settings.data()), expected);
        EXPECT_EQ (engine.latencySamples(), expected);
    }
}

// Hosts may cut the audio anywhere. A mix of 60 % makes both the engine's output and the delayed
// dry signal part of the comparison.
TEST_F (Frame, SameOutputForAnyBlockLayout)
{
    settings[6] = 60.0f;
    engine.output = [] (int, int, double x) { return x * 0.5; };
    prepare (83);
    const auto reference = rampThrough (engine, settings, 1000, 1000);
    // 128 and 129 straddle the chunk limit: the latter leaves a chunk of a single sample at the
    // end of each full block.
    for (int blockSize : {1, 7, 64, 128, 129, 333})
    {
        prepare (83);
        const auto out = rampThrough (engine, settings, 1000, blockSize);
        // Chunk boundaries move the glides' interpolation points, never the steady result.
        for (size_t i = 200; i < 1000; ++i)
            ASSERT_FLOAT_EQ (out[i], reference[i]) << "block " << blockSize << " sample " << i;
    }
}

TEST_F (Frame, TelemetryReadsResetPeaksAndCounts)
{
    prepare (83);
    auto b = block (2, 300, 0.5f);
    run (b);

    auto first = read();
    EXPECT_EQ (first->getProperty ("type").toString(), "meter");
    EXPECT_EQ ((double) first->getProperty ("inPk"), 0.5);
    EXPECT_EQ ((double) first->getProperty ("outPk"), 0.5);
    EXPECT_EQ ((int) first->getProperty ("latency"), 83);
    EXPECT_EQ ((int) first->getProperty ("overruns"), 0);
    EXPECT_EQ ((double) first->getProperty ("sr"), rate);
    EXPECT_TRUE ((bool) first->getProperty ("live"));
    EXPECT_EQ ((int) first->getProperty ("span"), 300);

    // With no audio since the first read, the peaks, live and span fall back to zero or false,
    // while latency, load and sr keep their values.
    auto second = read();
    EXPECT_EQ ((double) second->getProperty ("inPk"), 0.0);
    EXPECT_EQ ((double) second->getProperty ("outPk"), 0.0);
    EXPECT_FALSE ((bool) second->getProperty ("live"));
    EXPECT_EQ ((int) second->getProperty ("span"), 0);
    EXPECT_EQ ((int) second->getProperty ("latency"), 83);
    EXPECT_EQ (second->getProperty ("load"), first->getProperty ("load"));
    EXPECT_EQ ((double) second->getProperty ("sr"), rate);

    // JUCE keeps properties in the order they were set, so this pins the order as well as the
    // names. A new field must be added here too.
    const char* order[] = {"type", "inPk", "outPk", "latency", "load", "overruns", "sr", "live", "span"};
    const auto& props = second->getProperties();
    ASSERT_EQ (props.size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (props.getName (i).toString(), order[i]);
}

TEST (FrameTelemetry, ReadBeforePrepare)
{
    FixtureEngine engine;
    juce::DynamicObject t;
    engine.writeTelemetry (t);
    EXPECT_EQ ((int) t.getProperty ("latency"), 0);
    EXPECT_EQ ((double) t.getProperty ("load"), 0.0);
    EXPECT_EQ ((double) t.getProperty ("sr"), 48000.0);
    EXPECT_FALSE ((bool) t.getProperty ("live"));
}

// The loud sample sits on the right channel alone, so the peak has to cover both sides.
TEST_F (Frame, InputPeakOf100ShowsAs64)
{
    prepare();
    auto b = block (2, 16, 0.1f);
    b.setSample (1, 3, 100.0f);
    run (b);
    EXPECT_EQ ((double) read()->getProperty ("inPk"), 64.0);
}

// 100 blocks of 480 samples make 48000, one second at this rate. Until then the load reads 0.
TEST_F (Frame, LoadIsMeasuredOverASecondOfAudio)
{
    prepare();
    auto b = block (2, 480);
    for (int i = 0; i < 99; ++i)
        run (b);
    // This read falls in the middle of the measured second and must not restart it, or the next
    // block would not complete it.
    EXPECT_EQ ((double) read()->getProperty ("load"), 0.0);
    run (b); // the 100th block completes one second
    const auto load = (double) read()->getProperty ("load");
    EXPECT_GT (load, 0.0);
}

// From INT_MAX - 6, adding 128 would overflow, which is undefined for a plain signed int sum. The
// counter stops at INT_MAX and stays there on further calls.
TEST (FrameCounters, SaturateInsteadOfWrapping)
{
    std::atomic<int> counter{INT_MAX - 10};
    kq::fx::addSaturating (counter, 4);
    EXPECT_EQ (counter.load(), INT_MAX - 6);
    kq::fx::addSaturating (counter, 128);
    EXPECT_EQ (counter.load(), INT_MAX);
    kq::fx::addSaturating (counter, 128);
    EXPECT_EQ (counter.load(), INT_MAX);
}

TEST_F (Frame, MessagesAreSplitIntoSetAndTheRest)
{
    prepare();
    auto obj = [] (std::initializer_list<std::pair<const char*, juce::var>> props)
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        for (auto& [k, v] : props)
            o->setProperty (k, v);
        // The var holds its own reference to the object, so it stays valid after the local pointer
        // goes out of scope.
        return juce::var (o.get());
    };

    engine.handleMessage (obj ({{"type", "set"}, {"k", "freq"}, {"v", 440}}));
    EXPECT_EQ (engine.setCalls, 1);
    EXPECT_EQ (engine.lastSetKey, "freq");
    EXPECT_EQ ((int) engine.lastSetValue, 440);

    // A set message without a key or value is still delivered as one, with an empty key and a void
    // value. An engine's onSet must cope with both.
    engine.handleMessage (obj ({{"type", "set"}}));
    EXPECT_EQ (engine.setCalls, 2);
    EXPECT_TRUE (engine.lastSetKey.isEmpty());
    EXPECT_TRUE (engine.lastSetValue.isVoid());

    // The type is matched by case, so "SET" is not a set message. Objects without a type, bare
    // strings and numbers also go to onMessage, unchanged.
    const juce::var others[] = {obj ({{"type", "SET"}, {"k", "freq"}}), obj ({{"k", "freq"}}), juce::var ("set"), juce::var (3)};
    for (const auto& m : others)
    {
        const auto before = engine.messageCalls;
        engine.handleMessage (m);
        EXPECT_EQ (engine.messageCalls, before + 1);
        EXPECT_TRUE (engine.lastMessage.equalsWithSameType (m));
    }
    EXPECT_EQ (engine.setCalls, 2);
}

// An engine that overrides none of these has no tail and no state, and setState discards what it
// is given.
TEST_F (Frame, FrameDefaults)
{
    EXPECT_EQ (engine.tailSeconds (settings.data()), 0.0);
    EXPECT_TRUE (engine.getState().isEmpty());
    engine.setState ("anything");
    EXPECT_TRUE (engine.getState().isEmpty());
}

TEST_F (Frame, ProcessAllocatesNothing)
{
    engine.output = nullptr;
    prepare (83);
    std::vector<float> key (1000, 0.25f);
    // Buffers and key are created before the guard, since their own allocations would be counted.
    // 1000 samples also exceed the 512 passed to prepare.
    auto b = block (2, 1000, 0.5f);
    auto mono = block (1, 77, 0.5f);
    host.playing = host.hasPos = true;
    kqtest::AllocationGuard guard;
    for (int i = 0; i < 20; ++i)
    {
        settings[6] = (float) (i * 5);
        settings[20] = (float) (i % 2);
        // The switch at round 10 puts a complete latency change under the guard: a round has 1077
        // samples, more than the 480-sample fade needs.
        engine.latencyValue = i < 10 ? 83 : 200;
        engine.setSidechain (key.data(), nullptr);
        run (b);
        run (mono);
    }
    EXPECT_EQ (guard.count(), 0);
}
} // namespace

namespace
{
// A non-finite setting must not enter the gain or mix calculation, where it would spoil the output
// and trip the runaway reset.
TEST_F (Frame, NonFiniteMixOrOutputRestAtTheirNeutralValues)
{
    for (auto [mixValue, outValue] : {std::pair{std::nanf (""), 0.0f},
                                      {100.0f, std::numeric_limits<float>::infinity()},
                                      {-std::numeric_limits<float>::infinity(), std::nanf ("")}})
    {
        settings = kqtest::neutralSettings();
        settings[6] = mixValue;
        settings[7] = outValue;
        prepare();
        const auto resets = engine.resets;
        for (int i = 0; i < 4; ++i)
        {
            auto b = block (2, 128, 0.5f);
            run (b);
            // At zero latency the dry and the engine signal are both 0.5, so this level calls for
            // a finite mix and a gain of 0 dB.
            EXPECT_FLOAT_EQ (b.getSample (0, 127), 0.5f) << "chunk " << i;
        }
        EXPECT_EQ (engine.resets, resets) << "no runaway: the engine is not reset";
    }
}
} // namespace

namespace
{
// The guard must see every way a buffer can reach the heap, not only operator new.
TEST (AllocationGuardSelfTest, CountsNewMallocAndJuceBuffers)
{
    {
        kqtest::AllocationGuard guard;
        auto* p = new int (3);
        // Checked before the delete, while exactly one allocation has been made since this guard
        // was created. Each case has its own scope, so the counts do not add up.
        EXPECT_EQ (guard.count(), 1);
        delete p;
    }
    {
        kqtest::AllocationGuard guard;
        juce::AudioBuffer<float> buffer;
        buffer.setSize (2, 100000);
        // At least one rather than exactly one, because how many allocations setSize makes is up
        // to JUCE.
        EXPECT_GE (guard.count(), 1);
    }
    {
        kqtest::AllocationGuard guard;
        // HeapBlock takes its memory from the C heap, not from operator new, and the true asks for
        // zeroed memory, so this covers the calloc path.
        juce::HeapBlock<float> block (1000, true);
        volatile float* keep = block.get(); // used, so the allocation cannot be optimised away
        keep[999] = 1.0f;
        EXPECT_GE (guard.count(), 1);
    }
}
} // namespace
