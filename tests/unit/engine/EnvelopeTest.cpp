/*
 * Feeds clicks and constants to the engine and reads the envelope follower back through telemetry.
 * The follower listens to the input, or to the side-chain when the key setting is on and a key is
 * connected. Its level, scaled by sens and capped at 1, shifts the cutoff by amount octaves.
 */
#include "EngineFixture.h"

namespace
{
using namespace enginetest;

TEST (Envelope, AClickReachesTheFollower41SamplesLater)
{
    auto s = steady();
    s[setting::amount] = 3.0f;
    TestEngine engine;
    prepare (engine, s);
    // Blocks of one sample let telemetry be read after each sample, so the delay can be counted
    // exactly: 0 for k = 0 to 40, above 0 from k = 41 on.
    for (int k = 0; k < 60; ++k)
    {
        Signal one (1, k == 0 ? 1.0f : 0.0f);
        process (engine, one, s, {1});
        const double env = telemetryValue (engine, "env");
        if (k < 41)
        {
            ASSERT_EQ (env, 0.0) << "sample " << k;
        }
        else
        {
            ASSERT_GT (env, 0.0) << "sample " << k;
        }
    }
}

/** The envelope and left cutoff after a second of a constant key. */
struct Reading
{
    double env, cutL, keyed;
};

// One second at 48 kHz lets the envelope settle on the constant. The input is silent by default,
// so a reading above 0 then comes from the key.
Reading afterConstantKey (Settings s, float keyLevel, bool connectKey, float inputLevel = 0.0f)
{
    TestEngine engine;
    prepare (engine, s);
    Signal input (48000, inputLevel);
    const Signal key (48000, keyLevel);
    process (engine, input, s, {500}, {}, 48000.0, connectKey ? &key : nullptr);
    const auto t = readTelemetry (engine);
    return {(double) t->getProperty ("env"), (double) t->getProperty ("cutL"), (double) t->getProperty ("keyed")};
}

TEST (Envelope, FollowsTheKeyAndIsCappedAtOne)
{
    auto s = steady (200.0f);
    s[setting::key] = 1.0f;
    s[setting::amount] = 6.0f;

    auto r = afterConstantKey (s, 0.3f, true);
    EXPECT_NEAR (r.env, 0.3, 1e-4);
    EXPECT_EQ (r.keyed, 1.0);

    r = afterConstantKey (s, 2.0f, true);
    EXPECT_EQ (r.env, 1.0);
    // A full envelope times amount 6 gives a factor of 2^6 = 64, so 200 Hz becomes 12800 Hz.
    EXPECT_NEAR (r.cutL, 200.0 * 64.0, 0.01); // six octaves up

    s[setting::amount] = -6.0f;
    r = afterConstantKey (s, 2.0f, true);
    // Six octaves down would be 200 / 64 = 3.125 Hz, so the result shows the 16 Hz limit.
    EXPECT_NEAR (r.cutL, 16.0, 1e-4); // pulled down, never below the table's floor
}

TEST (Envelope, ListensToTheInputUnlessTheKeyIsOnAndConnected)
{
    auto s = steady (200.0f);
    s[setting::amount] = 2.0f;

    s[setting::key] = 1.0f;
    auto r = afterConstantKey (s, 0.0f, false, 0.4f); // key on, nothing connected
    EXPECT_EQ (r.keyed, 0.0);
    EXPECT_NEAR (r.env, 0.4, 1e-4);

    s[setting::key] = 0.0f;
    // Key and input have different levels, so the reading of 0.4 tells which one was followed.
    r = afterConstantKey (s, 0.9f, true, 0.4f); // connected, but the key is off
    EXPECT_EQ (r.keyed, 0.0);
    EXPECT_NEAR (r.env, 0.4, 1e-4);
}

TEST (Envelope, SensitivityScalesTheKey)
{
    auto s = steady (200.0f);
    s[setting::key] = 1.0f;
    s[setting::sens] = 6.0f;
    const auto r = afterConstantKey (s, 0.25f, true);
    // 6 dB is a factor of 1.995, which gives about 0.499, well below the cap at 1 that would hide
    // the scaling.
    EXPECT_NEAR (r.env, 0.25 * std::pow (10.0, 6.0 / 20.0), 1e-4);
}

} // namespace
