/*
 * Runs the whole audio path under conditions a host can produce and checks two guarantees:
 * processing allocates no memory, and a NaN or infinite setting gives the same output as its
 * default. The first test walks one engine through the combinations of the choice settings while a
 * guard counts allocations. The second renders the same noise with a new engine per bad value and
 * compares the result with a reference, sample for sample.
 */
#include "EngineFixture.h"
#include "support/AllocationGuard.h"

#include <limits>

namespace
{
using namespace enginetest;

TEST (EngineSafety, AudioPathAllocatesNothingAcrossAllSettings)
{
    TestEngine engine;
    auto s = unityDefaults();
    prepare (engine, s);

    // Everything the run needs exists before the guard starts counting.
    Signal signal = Signal::noise (300, 8);
    const Signal key = Signal::noise (300, 9);
    const auto input = signal;
    auto host = playingAt (3.0);

    kqtest::AllocationGuard guard;
    int runs = 0;
    for (int circuit = 0; circuit < 3; ++circuit)
        for (int type = 0; type < 5; ++type)
            for (int slope = 0; slope < 2; ++slope)
                for (int shape = 0; shape < 7; ++shape)
                    for (int flags = 0; flags < 4; ++flags)
                    {
                        s[setting::circuit] = (float) circuit;
                        s[setting::type] = (float) type;
                        s[setting::slope] = (float) slope;
                        s[setting::shape] = (float) shape;
                        // The two bits of flags are independent: 2, for example, means sync off
                        // and key on, and the same bit connects the side-chain below.
                        s[setting::sync] = (float) (flags & 1);
                        s[setting::key] = (float) (flags >> 1);
                        // The remaining settings follow the run counter instead of adding loops,
                        // so they keep changing while the total stays at 3 * 5 * 2 * 7 * 4 = 840.
                        s[setting::div] = (float) (runs % 8);
                        s[setting::drive] = (float) (runs % 3) * 50.0f;
                        s[setting::amount] = (float) (runs % 5) - 2.0f;
                        s[setting::bypass] = (float) (runs % 11 == 0);
                        // Both signals hold 300 samples, so the copy reuses the existing storage
                        // and adds nothing to the count.
                        signal = input;
                        process (engine, signal, s, {300}, host, 48000.0, (flags & 2) != 0 ? &key : nullptr);
                        // process takes the host by value and its own advance is lost, so the song
                        // moves on here: 300 samples at 48 kHz and 120 bpm are 0.0125 quarter
                        // notes.
                        host.ppq += 0.0125;
                        ++runs;
                    }
    EXPECT_EQ (guard.count(), 0);
    EXPECT_EQ (runs, 840);
}

TEST (EngineSafety, NonFiniteSettingsSoundLikeTheirDefaults)
{
    const auto defaults = unityDefaults();
    const Signal input = Signal::noise (1024, 21);
    const Signal key = Signal::noise (1024, 22);

    const auto run = [&] (const Settings& s)
    {
        // A new engine per run keeps filter and LFO state from leaking into the next comparison,
        // which has to match exactly.
        TestEngine engine;
        prepare (engine, s);
        Signal signal = input;
        process (engine, signal, s, {256}, {}, 48000.0, &key);
        EXPECT_EQ (engine.latencySamples(), 83);
        return signal;
    };
    const Signal reference = run (defaults);

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (int index = 0; index < setting::count; ++index)
    {
        if (index == setting::mix || index == setting::out || index == setting::bypass)
            continue; // the frame's own
        for (const float bad : {nan, inf, -inf})
        {
            auto s = defaults;
            s[(size_t) index] = bad;
            const Signal out = run (s);
            ASSERT_EQ (out.left, reference.left) << "setting " << index << " = " << bad;
            ASSERT_EQ (out.right, reference.right) << "setting " << index << " = " << bad;
        }
    }
}

} // namespace
