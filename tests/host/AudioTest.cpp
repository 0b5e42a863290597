/*
 * Plays generated noise through a loaded plug-in instance and checks the output samples. With the
 * mix at zero or bypass on, the output must be a plain delay of the input times a gain; with NaN,
 * infinities and huge values in the input, it must stay finite. Each test prepares its own
 * instance, sets parameters as a host would, and hands the signal to kqhost::process, which cuts
 * it into blocks.
 */
#include "LoadedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int latency = 83;

kqhost::Stereo noise (int n)
{
    // The fixed seed makes each call start the same sequence, so a failure repeats at the same
    // sample index.
    juce::Random random (1234);
    kqhost::Stereo s;
    for (int i = 0; i < n; ++i)
    {
        s.left.push_back (random.nextFloat() - 0.5f);
        // Right has half the level of left and its own random values, so swapped or mixed channels
        // fail the comparison.
        s.right.push_back (0.5f * (random.nextFloat() - 0.5f));
    }
    return s;
}

std::unique_ptr<juce::AudioPluginInstance> prepared (double rate, int block)
{
    auto instance = kqhost::load (rate, block);
    // A failed load is passed on as null, and the calling test stops on it with ASSERT_NE.
    if (instance != nullptr)
        instance->prepareToPlay (rate, block);
    return instance;
}

void set (juce::AudioPluginInstance& instance, int index, float normalised)
{
    instance.getParameters()[index]->setValueNotifyingHost (normalised);
}

/** out == in delayed by exactly the latency, times gain, on both channels. */
void expectDelayed (const kqhost::Stereo& in, const kqhost::Stereo& out, float gain)
{
    // A failing ASSERT here leaves only this helper, not the test that called it.
    ASSERT_EQ (out.left.size(), in.left.size());
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        // The range check comes first because i - latency would wrap around in size_t. Sample 82
        // must still be silent, and sample 83 must equal in.left[0] * gain.
        const auto wantL = i < (size_t) latency ? 0.0f : in.left[i - latency] * gain;
        const auto wantR = i < (size_t) latency ? 0.0f : in.right[i - latency] * gain;
        ASSERT_NEAR (out.left[i], wantL, 1e-6f) << "left sample " << i;
        ASSERT_NEAR (out.right[i], wantR, 1e-6f) << "right sample " << i;
    }
}

TEST (Audio, MixZeroIsTheInputDelayedBy83)
{
    // The Lite keeps the full engine's fixed output level of -3 dB.
    const auto outputGain = (float) std::pow (10.0, -3.0 / 20.0);

    // The instance stays prepared for 512 while the host sends 512, 100 or 64. With 512, the 12000
    // samples make 23 full blocks and a last one of 224.
    for (auto block : {512, 100, 64})
    {
        SCOPED_TRACE (block);
        auto instance = prepared (48000.0, 512);
        ASSERT_NE (instance, nullptr);
        set (*instance, 4, 0.0f); // Mix 0 %
        const auto in = noise (12000);
        expectDelayed (in, kqhost::process (*instance, in, block), outputGain);
    }
}

TEST (Audio, BypassIsTheInputDelayedBy83AtUnityGain)
{
    for (auto rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        auto instance = prepared (rate, 512);
        ASSERT_NE (instance, nullptr);
        instance->getBypassParameter()->setValueNotifyingHost (1.0f);
        const auto in = noise (12000);
        expectDelayed (in, kqhost::process (*instance, in, 512), 1.0f);
    }
}

TEST (Audio, NonFiniteInputGivesFiniteOutput)
{
    auto instance = prepared (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    auto in = noise (48000);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1.0e30f};
    // At i = 0 left gets NaN and right[1] gets +infinity; at i = 97 left gets +infinity and
    // right[98] gets -infinity. The condition in the right index keeps it inside the vector at the
    // very end.
    for (size_t i = 0; i < in.left.size(); i += 97)
    {
        in.left[i] = bad[(i / 97) % 4];
        in.right[i + 1 < in.right.size() ? i + 1 : i] = bad[(i / 97 + 1) % 4];
    }
    for (size_t i = 20000; i < 20600; ++i) // a whole stretch of NaN
        in.left[i] = in.right[i] = std::numeric_limits<float>::quiet_NaN();

    const auto out = kqhost::process (*instance, in, 512);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
        ASSERT_LE (std::abs (out.left[i]), 1.0e3f) << i;
    }

    // And the plug-in recovers: clean input afterwards comes out sounding.
    const auto after = kqhost::process (*instance, noise (9600), 512);
    float peak = 0.0f;
    // The first 4800 samples, 0.1 s at 48 kHz, are left out so that the effects of the bad input
    // can die away. The same instance is used without a new prepare.
    for (size_t i = 4800; i < after.left.size(); ++i)
        peak = std::max (peak, std::abs (after.left[i]));
    EXPECT_GT (peak, 0.01f);
}

} // namespace
