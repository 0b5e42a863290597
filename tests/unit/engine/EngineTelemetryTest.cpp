/*
 * Reads the engine's telemetry back as a property object after processing known blocks. A
 * processed chunk publishes values that the next read picks up once, so the order of process and
 * read calls decides which keys appear. The remaining tests cover a chunk that meets a held lock,
 * a large cycle number and the filter tables that engines have in common.
 */
#include "EngineFixture.h"

#include <thread>

namespace
{
using namespace enginetest;

// The order matters: the first test expects these names at property positions 9 to 18, in this
// sequence.
const char* const engineKeys[] = {"cutL", "cutR", "env", "lfoPh", "lfoN", "lfoL", "lfoR", "keyed", "rate", "circ"};

TEST (EngineTelemetry, KeysFollowTheFramesOnlyWhenAChunkRanSinceTheLastRead)
{
    auto s = unityDefaults();
    s[setting::circuit] = 2.0f;
    TestEngine engine;
    prepare (engine, s);
    Signal signal = Signal::noise (300, 9);
    process (engine, signal, s, {300});

    const auto first = readTelemetry (engine);
    const auto& props = first->getProperties();
    ASSERT_EQ (props.size(), 19);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (props.getName (9 + k).toString(), juce::String (engineKeys[k]));
    for (const char* key : {"lfoN", "keyed", "circ"})
        EXPECT_TRUE (first->getProperty (key).isInt()) << key;
    for (const char* key : {"cutL", "cutR", "env", "lfoPh", "lfoL", "lfoR", "rate"})
        EXPECT_TRUE (first->getProperty (key).isDouble()) << key;
    EXPECT_EQ ((int) first->getProperty ("circ"), 2);
    EXPECT_NEAR ((double) first->getProperty ("rate"), 0.25, 1e-7);
    EXPECT_EQ ((int) first->getProperty ("span"), 300);

    // No block ran in between, so the ten engine keys are gone and 19 - 10 = 9 properties remain.
    const auto second = readTelemetry (engine);
    for (const char* key : engineKeys)
        EXPECT_FALSE (second->hasProperty (key)) << key;
    EXPECT_EQ (second->getProperties().size(), 9);
}

TEST (EngineTelemetry, AChunkThatFindsTheReaderHoldingTheLockIsDropped)
{
    const auto s = unityDefaults();
    TestEngine engine;
    prepare (engine, s);
    Signal signal (128);
    // This read uses up anything already pending, so a cutL seen later can only come from a later
    // chunk.
    readTelemetry (engine);

    // The lock is held on the thread that calls process, so a process that waited for it would
    // never return.
    engine.telemetryLock.enter();
    process (engine, signal, s, {128});
    engine.telemetryLock.exit();
    EXPECT_FALSE (readTelemetry (engine)->hasProperty ("cutL"));

    process (engine, signal, s, {128});
    EXPECT_TRUE (readTelemetry (engine)->hasProperty ("cutL"));
}

TEST (EngineTelemetry, CycleNumberIsExactUpToItsLast)
{
    auto s = unityDefaults();
    s[setting::sync] = 1.0f;
    TestEngine engine;
    prepare (engine, s);
    Signal signal (128);
    // The block spans 128 / 48000 * 2 = 0.0053 quarter notes, so the position stays below 1048576,
    // which is 2^20.
    process (engine, signal, s, {128}, playingAt (1048575.2));
    EXPECT_EQ ((int) readTelemetry (engine)->getProperty ("lfoN"), 1048575);
}

TEST (EngineTelemetry, EnginesShareTheHalfBandTables)
{
    std::unique_ptr<TestEngine> a, b;
    // Both engines are built at once, so a first-time set-up of the tables may be entered from two
    // threads. The joins must come before a and b are read.
    std::thread first ([&] { a = std::make_unique<TestEngine>(); });
    std::thread second ([&] { b = std::make_unique<TestEngine>(); });
    first.join();
    second.join();
    EXPECT_EQ (a->over.hb, b->over.hb);
    EXPECT_EQ (a->over.hb2, b->over.hb2);
    EXPECT_EQ (a->over.hb3, b->over.hb3);

    a->prepare (44100.0, 512, 2);
    b->prepare (96000.0, 512, 2);
    EXPECT_EQ (a->over.hb, b->over.hb);
    EXPECT_EQ (a->over.hb[0], kq::fx::designOversamplerTaps().hb[0]);
}

} // namespace
