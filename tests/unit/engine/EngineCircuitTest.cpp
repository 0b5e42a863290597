#include "EngineFixture.h"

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
    return t->hasProperty ("circ") ? (int) t->getProperty ("circ") : 99;
}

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
    EXPECT_EQ (chunkCircuit (engine, s, 1), 0);

    s[setting::circuit] = 1.0f;
    int chunks = 0, circ = -1;
    while (chunks < 400 && (circ = chunkCircuit (engine, s, chunks)) == -1)
    {
        EXPECT_TRUE (engine.filters.svfOn && engine.filters.ladOn) << "chunk " << chunks;
        ++chunks;
    }
    EXPECT_EQ (circ, 1);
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
        for (int k = 0; k < 150; ++k)
        {
            chunkCircuit (engine, s, k);
            ASSERT_EQ (engine.cv[glide::BT], 1.0);
            ASSERT_EQ (engine.tv[glide::BT], 1.0);
        }
    }
}

TEST (EngineCircuit, OnlyWhatIsSwitchedOnRunsAndTheRestHoldsItsPreset)
{
    struct Case
    {
        int circuit, slope;
        float drive;
        bool svfOn, ladOn, two, nl;
    };
    const Case cases[] = {
        {0, 1, 0.0f, true, false, true, false},  // Clean 24 dB, linear
        {0, 0, 0.0f, true, false, false, false}, // Clean 12 dB
        {0, 1, 50.0f, true, false, true, true},  // Clean driven: the damping follows the level
        {2, 0, 0.0f, true, false, false, true},  // Bite at DRIVE 0 still saturates its resonance
        {1, 1, 0.0f, false, true, true, false},  // Ladder
    };
    for (const auto& c : cases)
    {
        auto s = unityDefaults();
        s[setting::circuit] = (float) c.circuit;
        s[setting::slope] = (float) c.slope;
        s[setting::drive] = c.drive;
        TestEngine engine;
        prepare (engine, s);
        for (int k = 0; k < 3; ++k)
            chunkCircuit (engine, s, k);

        const auto what = "circuit " + std::to_string (c.circuit) + " slope " + std::to_string (c.slope);
        EXPECT_EQ (engine.filters.svfOn, c.svfOn) << what;
        EXPECT_EQ (engine.filters.ladOn, c.ladOn) << what;
        EXPECT_EQ (engine.filters.two, c.two) << what;
        EXPECT_EQ (engine.filters.nl, c.nl) << what;

        const double damping = engine.cv[glide::K_];
        if (c.svfOn && !c.two)
        {
            expectSlots (engine, {3, 4}, 0.0, what.c_str());
            expectSlots (engine, {5}, damping, what.c_str());
        }
        if (c.svfOn && !c.nl)
            expectSlots (engine, {2, 5}, damping, what.c_str());
        if (!c.ladOn)
            expectSlots (engine, {6, 7, 8, 9}, 0.0, what.c_str());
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
    for (size_t i = 0; i < signal.size(); ++i)
        signal.left[i] = signal.right[i] = (i / 64) % 2 == 0 ? 1e6f : -63.9f; // the frame limits to +-64
    process (engine, signal, s, {512});
    float loudest = 0.0f;
    for (const float y : signal.left)
    {
        ASSERT_TRUE (std::isfinite (y));
        loudest = std::max (loudest, std::abs (y));
    }
    EXPECT_GT (loudest, 0.1f);
    EXPECT_LT (loudest, 1000.0f);
}

} // namespace
