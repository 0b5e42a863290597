#include "EngineFixture.h"

#include <limits>

namespace
{
using namespace enginetest;
using rendax::LfoShape;
using rendax::modulation::hash;
using rendax::modulation::lfoWave;

TEST (Lfo, ShapesAtTheirCorners)
{
    struct Case
    {
        LfoShape shape;
        double ph, w, value;
    };
    // Edges of 0.02 cycles: the width at 10 Hz.
    const Case cases[] = {
        {LfoShape::sine, 0.0, 0.0, 0.0},       {LfoShape::sine, 0.25, 0.0, 1.0},     {LfoShape::sine, 0.75, 0.0, -1.0},
        {LfoShape::triangle, 0.0, 0.0, 0.0},   {LfoShape::triangle, 0.25, 0.0, 1.0}, {LfoShape::triangle, 0.5, 0.0, 0.0},
        {LfoShape::triangle, 0.75, 0.0, -1.0}, {LfoShape::sawUp, 0.0, 0.02, -1.0},   {LfoShape::sawUp, 0.49, 0.02, 0.0},
        {LfoShape::sawUp, 0.98, 0.02, 1.0},    {LfoShape::sawUp, 0.99, 0.02, 0.0},   {LfoShape::sawDown, 0.0, 0.02, 1.0},
        {LfoShape::sawDown, 0.49, 0.02, 0.0},  {LfoShape::sawDown, 0.99, 0.02, 0.0}, {LfoShape::square, 0.0, 0.02, -1.0},
        {LfoShape::square, 0.01, 0.02, 0.0},   {LfoShape::square, 0.3, 0.02, 1.0},   {LfoShape::square, 0.51, 0.02, 0.0},
        {LfoShape::square, 0.9, 0.02, -1.0},   {(LfoShape) 7, 0.0, 0.0, hash (9)}, // any other shape is Drift
    };
    for (const auto& c : cases)
        EXPECT_NEAR (lfoWave (c.shape, c.ph, 9, c.w), c.value, 1e-12) << "shape " << (int) c.shape << " at " << c.ph;
}

TEST (Lfo, RandomShapesWalkTheHashSequence)
{
    const double w = 0.02;
    // S&H in cycle 0 glides from the level of cycle 1048575 over the edge, then holds its own.
    EXPECT_EQ (lfoWave (LfoShape::sampleAndHold, 0.0, 0, w), hash (1048575));
    EXPECT_NEAR (lfoWave (LfoShape::sampleAndHold, 0.01, 0, w), (hash (1048575) + hash (0)) / 2.0, 1e-15);
    EXPECT_EQ (lfoWave (LfoShape::sampleAndHold, 0.5, 0, w), hash (0));
    // Drift moves from this cycle's level to the next one's; after 1048575 comes 0.
    EXPECT_EQ (lfoWave (LfoShape::drift, 0.0, 1048575, w), hash (1048575));
    EXPECT_NEAR (lfoWave (LfoShape::drift, 1.0 - 1e-12, 1048575, w), hash (0), 1e-9);

    double lowest = 1.0, highest = -1.0, sum = 0.0;
    for (std::uint32_t n = 0; n < 100000; ++n)
    {
        const double h = hash (n);
        lowest = std::min (lowest, h);
        highest = std::max (highest, h);
        sum += h;
    }
    EXPECT_GE (lowest, -1.0);
    EXPECT_LT (highest, 1.0);
    EXPECT_LT (std::abs (sum / 100000), 0.01);
    EXPECT_NE (hash (1), hash (2));
}

/** Engine with Sync on, Note 1/4, steady cutoff. */
Settings synced()
{
    auto s = steady();
    s[setting::sync] = 1.0f;
    s[setting::div] = 4.0f;
    s[setting::depth] = 1.0f;
    return s;
}

TEST (LfoSync, QuarterNotesAt120BpmLockToTheSong)
{
    struct Case
    {
        double songPosition;
        int cycle; // at the chunk's end
    };
    const double rate = 48000.0, inc = 2.0 / rate;
    const double lag = 41.0 / rate * 120.0 / 60.0; // the LFO runs 41 samples behind the song
    // A hair before beat 0 once lagged: the song's phase rounds up to a whole cycle, so it starts
    // cycle 0 at phase 0, not the end of cycle -1.
    const double justBeforeTheBeat = lag - 1e-18;
    for (const auto& c : {Case{-0.5, 1048575}, Case{0.0, 0}, Case{10.25, 10}, Case{3.99, 3}, Case{justBeforeTheBeat, 0}})
    {
        auto s = synced();
        TestEngine engine;
        prepare (engine, s);
        Signal signal (128);
        process (engine, signal, s, {128}, playingAt (c.songPosition));

        const double ppqA = c.songPosition - lag;
        double phase = ppqA - std::floor (ppqA);
        for (int i = 0; i < 128; ++i)
            if ((phase += inc) >= 1.0)
                phase -= 1.0;

        const auto t = readTelemetry (engine);
        EXPECT_NEAR ((double) t->getProperty ("rate"), 2.0, 1e-6);
        EXPECT_NEAR ((double) t->getProperty ("lfoPh"), phase, 1e-6) << "song at " << c.songPosition;
        EXPECT_EQ ((int) t->getProperty ("lfoN"), c.cycle) << "song at " << c.songPosition;
        EXPECT_EQ (engine.mod.lo0, 0.0); // the first chunk after prepare takes the song's phase without a fade
    }
}

TEST (LfoSync, HostTempoCountsOnlyWhenItIsAPositiveNumber)
{
    struct Case
    {
        bool hasBpm;
        double bpm, rate;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const auto& c : {Case{true, 90.0, 1.5}, Case{false, 90.0, 2.5}, Case{true, nan, 2.5}, Case{true, inf, 2.5},
                          Case{true, 0.0, 2.5}, Case{true, -120.0, 2.5}})
    {
        auto s = synced();
        s[setting::tempo] = 150.0f;
        TestEngine engine;
        prepare (engine, s);
        kq::HostInfo host;
        host.hasBpm = c.hasBpm;
        host.bpm = c.bpm;
        Signal signal (300);
        process (engine, signal, s, {300}, host);
        const auto t = readTelemetry (engine);
        EXPECT_NEAR ((double) t->getProperty ("rate"), c.rate, 1e-6) << c.bpm;
        EXPECT_GE ((double) t->getProperty ("lfoPh"), 0.0);
        EXPECT_LT ((double) t->getProperty ("lfoPh"), 1.0);
    }
}

TEST (LfoSync, ALoopJumpIsFollowedTheShortWayWithTheLockGlide)
{
    const double rate = 48000.0, inc = 2.0 / rate;
    auto s = synced();
    TestEngine engine;
    prepare (engine, s);
    Signal signal (128);
    process (engine, signal, s, {128}, playingAt (4.0));
    const double before = engine.mod.lfoPh;

    // The song jumps to 8.7: its phase is ahead by about 0.69, so the short way is back by 0.31.
    const double songPosition = 8.7;
    process (engine, signal, s, {128}, playingAt (songPosition));
    const double q = (songPosition - 41.0 / rate * 2.0) / 1.0;
    double gap = (q - std::floor (q)) - before;
    gap -= std::round (gap);
    EXPECT_LT (gap, 0.0);
    double expected = before + gap * (1.0 - std::exp (-128.0 / (0.015 * rate)));
    expected -= std::floor (expected);
    expected += 128 * inc;
    expected -= std::floor (expected);
    EXPECT_NEAR (engine.mod.lfoPh, expected, 1e-9);
    EXPECT_EQ (engine.mod.lfoCyc, 8u); // the cycle number follows the song at once
}

TEST (LfoSync, RunsOnFromWhereItWasWhenTheHostStops)
{
    auto s = synced();
    TestEngine engine;
    prepare (engine, s);
    Signal signal (128);
    process (engine, signal, s, {128}, playingAt (2.3));
    const double before = engine.mod.lfoPh;

    kq::HostInfo stopped = playingAt (2.3);
    stopped.playing = false;
    process (engine, signal, s, {128}, stopped);
    double expected = before;
    for (int i = 0; i < 128; ++i)
        expected += 2.0 / 48000.0;
    EXPECT_NEAR (engine.mod.lfoPh, expected, 1e-12);
    EXPECT_FALSE (engine.mod.lfo.locked);
}

TEST (LfoSync, TakingOverFromFreeRunningFadesTheJump)
{
    struct Case
    {
        int shape;
        float phase; // degrees
        int freeSamples;
        double songPosition;
    };
    const Case cases[] = {
        {0, 0.0f, 3000, 0.75},   // Sine, both channels together: an eighth of a cycle in, the song half a cycle away
        {0, 90.0f, 3000, 0.75},  // Sine, the right channel a quarter ahead
        {6, 270.0f, 7200, 2.75}, // Drift, the right channel a cycle ahead of the left before and after the take-over
    };
    for (const auto& c : cases)
    {
        auto s = synced();
        s[setting::shape] = (float) c.shape;
        s[setting::phase] = c.phase;
        TestEngine engine;
        prepare (engine, s);
        Signal one (1);
        kq::HostInfo stopped = playingAt (0.0);
        stopped.playing = false;
        for (int k = 0; k < c.freeSamples; ++k) // free at 2 Hz
            process (engine, one, s, {1}, stopped);
        const auto before = readTelemetry (engine); // a chunk's values come with the first read only

        process (engine, one, s, {1}, playingAt (c.songPosition));
        const auto after = readTelemetry (engine);
        const auto what = "shape " + std::to_string (c.shape) + " at " + std::to_string ((int) c.phase) + " degrees";
        for (const char* key : {"lfoL", "lfoR"})
        {
            ASSERT_TRUE (before->hasProperty (key) && after->hasProperty (key)) << key;
            EXPECT_NEAR ((double) after->getProperty (key), (double) before->getProperty (key), 2e-3) << what << ", " << key;
        }
        // The song's values are far from these: the offsets alone keep both channels continuous.
        EXPECT_GT (std::abs (engine.mod.lo0), 0.5) << what;
        EXPECT_GT (std::abs (engine.mod.lo1), 0.05) << what;
        EXPECT_TRUE (engine.mod.lfo.locked) << what;
    }
}

TEST (LfoSync, SyncOffNeverFollowsTheSong)
{
    auto s = steady();
    s[setting::depth] = 1.0f;
    s[setting::rate] = 3.0f;
    TestEngine engine;
    prepare (engine, s);
    Signal signal (480);
    process (engine, signal, s, {96}, playingAt (7.4));
    EXPECT_NEAR (telemetryValue (engine, "rate"), 3.0, 1e-6);
    EXPECT_NEAR (engine.mod.lfoPh, 480 * 3.0 / 48000.0, 1e-12);
}

TEST (LfoSync, ExtremeHostTempoKeepsThePhaseInsideACycle)
{
    auto s = synced();
    s[setting::div] = 7.0f; // 1/16
    TestEngine engine;
    engine.prepare (22050.0, 512, 2);
    engine.updateParams (s.data());
    kq::HostInfo host;
    host.hasBpm = true;
    host.bpm = 1e9; // far more than a cycle per sample
    Signal signal (256, 0.1f);
    process (engine, signal, s, {128}, host, 22050.0);
    EXPECT_GE (engine.mod.lfoPh, 0.0);
    EXPECT_LT (engine.mod.lfoPh, 1.0);
    for (const float y : signal.left)
        ASSERT_TRUE (std::isfinite (y));
}

TEST (LfoStereo, PhaseOffsetMovesTheRightChannel)
{
    auto s = steady();
    s[setting::depth] = 1.0f;
    s[setting::phase] = 180.0f;
    TestEngine engine;
    prepare (engine, s);
    Signal signal (1000);
    process (engine, signal, s, {100});
    auto t = readTelemetry (engine);
    EXPECT_NEAR ((double) t->getProperty ("lfoR"), -(double) t->getProperty ("lfoL"), 1e-6);

    s[setting::phase] = 0.0f;
    TestEngine together;
    prepare (together, s);
    for (int k = 0; k < 10; ++k)
    {
        process (together, signal, s, {100});
        t = readTelemetry (together);
        EXPECT_EQ ((double) t->getProperty ("cutR"), (double) t->getProperty ("cutL"));
        EXPECT_EQ ((double) t->getProperty ("lfoR"), (double) t->getProperty ("lfoL"));
    }
    EXPECT_FALSE (together.mod.stereo);
}

TEST (LfoShape, AChangeIsContinuousAndFadesOutIn5ms)
{
    auto s = steady();
    s[setting::depth] = 1.0f;
    s[setting::rate] = 1.0f;
    s[setting::phase] = 0.0f;
    TestEngine engine;
    prepare (engine, s);
    Signal one (1);
    for (int k = 0; k < 6000; ++k) // an eighth of the cycle: the sine is near 0.707
        process (engine, one, s, {1});
    const double sineValue = telemetryValue (engine, "lfoL");

    s[setting::shape] = 4.0f; // Square: 1 here
    process (engine, one, s, {1});
    EXPECT_NEAR (telemetryValue (engine, "lfoL"), sineValue, 1e-3);
    const double offset = engine.mod.lo0;
    // The jump, already one sample into its decay
    const double jump = std::sin (2.0 * juce::MathConstants<double>::pi * 6000.0 / 48000.0) - 1.0;
    EXPECT_NEAR (offset, jump * std::exp (-1.0 / 240.0), 1e-4);

    for (int k = 0; k < 240; ++k) // 5 ms
        process (engine, one, s, {1});
    EXPECT_NEAR (engine.mod.lo0, offset * std::exp (-1.0), 1e-3);

    for (int k = 0; k < 9600; ++k)
        process (engine, one, s, {1});
    EXPECT_EQ (engine.mod.lo0, 0.0);
    EXPECT_EQ (telemetryValue (engine, "lfoL"), 1.0);
}

} // namespace
