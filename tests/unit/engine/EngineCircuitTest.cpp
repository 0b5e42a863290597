/*
 * Checks which filter circuits the engine runs while its settings change, and what the circuits
 * that are off keep in memory. Most tests prepare an engine, change the circuit, slope or drive in
 * the settings, and run short chunks of noise until the change has landed. They then read the
 * reported circuit from the telemetry, or the flags, slots and glide values directly from the
 * engine. During a change the reported circuit is -1. The last test looks at the sound itself,
 * under an extreme input.
 */
#include "EngineFixture.h"

#include <utility>

namespace
{
using namespace enginetest;
namespace glide = rendax::glide;

/** Runs one 128-sample chunk of noise and returns the reported circuit (or 99 when absent). */
int chunkCircuit (TestEngine& engine, const Settings& s, int seed)
{
    Signal signal = Signal::noise (128, seed);
    process (engine, signal, s, {128});
    const auto t = readTelemetry (engine);
    // 99 is neither a circuit nor the -1 of a running change, so absent telemetry cannot pass for
    // a result.
    return t->hasProperty ("circ") ? (int) t->getProperty ("circ") : 99;
}

// Checks the given slots in all eight copies and both channels. The comparison is exact because a
// preset is a value written as it is, not one that a calculation approaches.
void expectSlots (const TestEngine& engine, std::initializer_list<int> slots, double value, const char* what)
{
    for (int p = 0; p < 8; ++p)
        for (int slot : slots)
        {
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (engine.filters.slot (p, slot, channel), value)
                    << what << ": copy " << p << ", slot " << slot << ", channel " << channel;
        }
}

TEST (EngineCircuit, CleanToLadderCrossFadesThenStopsTheStateVariableCircuit)
{
    auto s = unityDefaults();
    TestEngine engine;
    prepare (engine, s);
    // Preparing with the settings puts the engine on that circuit at once: the first chunk reports
    // it without a fade.
    EXPECT_EQ (chunkCircuit (engine, s, 1), 0);

    s[setting::circuit] = 1.0f;
    int chunks = 0, circ = -1;
    // The limit of 400 ends the loop if the fade never lands; circ is then still -1 and the check
    // after it fails.
    while (chunks < 400 && (circ = chunkCircuit (engine, s, chunks)) == -1)
    {
        EXPECT_TRUE (engine.filters.svfOn && engine.filters.ladOn) << "chunk " << chunks;
        ++chunks;
    }
    EXPECT_EQ (circ, 1);
    // 0.28 s at 48 kHz is 13440 samples, or 105 chunks, and the bounds leave about 15 chunks on
    // either side.
    EXPECT_GT (chunks, 90); // about 0.28 s of 128-sample chunks at 48 kHz
    EXPECT_LT (chunks, 120);
    EXPECT_TRUE (engine.filters.svfOn); // the chunk that landed still ran both

    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (chunkCircuit (engine, s, 500 + k), 1);
        EXPECT_FALSE (engine.filters.svfOn);
        expectSlots (engine, {0, 1, 3, 4}, 0.0, "state-variable integrators while Ladder runs alone");
    }
}

TEST (EngineCircuit, LadderToBiteReportsAChangeUntilBothValuesLand)
{
    auto s = unityDefaults();
    s[setting::circuit] = 1.0f;
    TestEngine engine;
    prepare (engine, s);
    EXPECT_EQ (chunkCircuit (engine, s, 1), 1);

    s[setting::circuit] = 2.0f;
    int chunks = 0, circ = -1;
    while (chunks < 400 && (circ = chunkCircuit (engine, s, chunks)) == -1)
        ++chunks;
    EXPECT_EQ (circ, 2);
    // Both values must be exactly at their ends, not merely near them, by the time the new circuit
    // is reported.
    EXPECT_EQ (engine.cv[glide::XF], 0.0);
    EXPECT_EQ (engine.cv[glide::BT], 1.0);
}

TEST (EngineCircuit, BiteToLadderAndBackKeepsBitesShare)
{
    auto s = unityDefaults();
    s[setting::circuit] = 2.0f;
    TestEngine engine;
    prepare (engine, s);
    chunkCircuit (engine, s, 0);
    for (const float circuit : {1.0f, 2.0f})
    {
        s[setting::circuit] = circuit;
        // 150 chunks last 0.4 s, longer than the cross-fade. The check starts with the first
        // chunk, since a brief dip in Bite's share would be gone by the end.
        for (int k = 0; k < 150; ++k)
        {
            chunkCircuit (engine, s, k);
            ASSERT_EQ (engine.cv[glide::BT], 1.0);
            ASSERT_EQ (engine.tv[glide::BT], 1.0);
        }
    }
}

// Switches a running engine from one setup to another, then checks the four flags and that the
// parts now off hold their presets. The flags tell whether the state-variable circuit, the ladder,
// the second section and the saturation run.
TEST (EngineCircuit, OnlyWhatIsSwitchedOnRunsAndTheRestHoldsItsPreset)
{
    struct Setup
    {
        int circuit, slope;
        float drive;
    };
    struct Case
    {
        Setup from, to;
        bool svfOn, ladOn, two, nl;
    };
    // Each case switches a running engine, so the memory of what goes off is live when it stops.
    const Case cases[] = {
        {{0, 1, 50.0f}, {0, 1, 0.0f}, true, false, true, false}, // Clean 24 dB, drive taken away: linear
        {{0, 1, 0.0f}, {0, 0, 0.0f}, true, false, false, false}, // Clean 24 to 12 dB
        {{1, 1, 0.0f}, {0, 1, 50.0f}, true, false, true, true},  // Ladder to Clean driven: the damping follows the level
        {{1, 1, 0.0f}, {2, 0, 0.0f}, true, false, false, true},  // Ladder 24 to Bite 12 at DRIVE 0, which still saturates
        {{0, 1, 0.0f}, {1, 1, 0.0f}, false, true, true, false},  // Clean to Ladder
    };
    const auto apply = [] (Settings& s, const Setup& setup)
    {
        s[setting::circuit] = (float) setup.circuit;
        s[setting::slope] = (float) setup.slope;
        s[setting::drive] = setup.drive;
    };
    for (const auto& c : cases)
    {
        auto s = unityDefaults();
        apply (s, c.from);
        TestEngine engine;
        prepare (engine, s);
        for (int k = 0; k < 20; ++k)
            chunkCircuit (engine, s, k);
        // A copy, not a reference, so it keeps the memory as it was before the switch for the
        // check at the end.
        const auto running = engine.filters;

        apply (s, c.to);
        for (int k = 0; k < 200; ++k) // well past the 0.28 s cross-fade and every glide
            chunkCircuit (engine, s, 100 + k);

        const auto what = "circuit " + std::to_string (c.from.circuit) + " slope " + std::to_string (c.from.slope) +
                          " to circuit " + std::to_string (c.to.circuit) + " slope " + std::to_string (c.to.slope);
        EXPECT_EQ (engine.filters.svfOn, c.svfOn) << what;
        EXPECT_EQ (engine.filters.ladOn, c.ladOn) << what;
        EXPECT_EQ (engine.filters.two, c.two) << what;
        EXPECT_EQ (engine.filters.nl, c.nl) << what;

        // The presets of the chunk's start: a circuit or section that is off is not touched during
        // the chunk, so it still holds them after it.
        const double damping = engine.cv[glide::K_];
        // Lists the slots to check with their values. Going from Clean 24 to 12 dB without drive,
        // slots 3 and 4 must be 0 because the second section is off, 2 and 5 the damping because
        // nothing saturates, and 6 to 9 zero because the ladder is off. Slot 5 is then listed
        // twice, with the same value.
        std::vector<std::pair<int, double>> presets;
        if (!c.svfOn)
            presets.insert (presets.end(), {{0, 0.0}, {1, 0.0}, {3, 0.0}, {4, 0.0}});
        else if (!c.two)
            presets.insert (presets.end(), {{3, 0.0}, {4, 0.0}, {5, damping}});
        if (!c.nl)
            presets.insert (presets.end(), {{2, damping}, {5, damping}});
        if (!c.ladOn)
            for (int slot = 6; slot < 10; ++slot)
                presets.emplace_back (slot, 0.0);

        // At least one of these slots must have differed from its preset before the switch.
        // Otherwise the checks would also pass for an engine that never resets anything.
        bool liveBefore = false;
        for (const auto& [slot, value] : presets)
        {
            expectSlots (engine, {slot}, value, what.c_str());
            for (int p = 0; p < 8; ++p)
                liveBefore = liveBefore || std::abs (running.slot (p, slot, 0) - value) > 0.0;
        }
        EXPECT_TRUE (liveBefore) << what << ": the memory to preset was already at its preset";
    }
}

TEST (EngineCircuit, BiteFarBeyondItsTableStaysFinite)
{
    auto s = steady (300.0f);
    s[setting::circuit] = 2.0f;
    s[setting::drive] = 100.0f;
    s[setting::res] = 100.0f;
    TestEngine engine;
    prepare (engine, s);
    Signal signal (4096);
    // A square wave that changes level every 64 samples. One level is far beyond the limit and the
    // other just inside it, so the filter is thrown between nearly the full extremes.
    for (size_t i = 0; i < signal.size(); ++i)
        signal.left[i] = signal.right[i] = (i / 64) % 2 == 0 ? 1e6f : -63.9f; // the frame limits to +-64
    process (engine, signal, s, {512});
    float loudest = 0.0f;
    for (const float y : signal.left)
    {
        ASSERT_TRUE (std::isfinite (y));
        loudest = std::max (loudest, std::abs (y));
    }
    // The signal was processed in place, so these are output samples. The lower bound rules out
    // silence, which would be finite too; the upper one rules out a filter that runs away without
    // reaching infinity.
    EXPECT_GT (loudest, 0.1f);
    EXPECT_LT (loudest, 1000.0f);
}

} // namespace
