#pragma once

#include <KqFx/Processor.h>

#include <array>
#include <functional>

namespace kqtest
{

/** A frame engine whose latency and output a test sets, and which records what the frame hands it. */
class FixtureEngine : public kq::fx::Processor
{
public:
    static constexpr int maxChunks = 64;

    int latencyValue = 0;
    int resets = 0;
    int paramChanges = 0;
    int chunks = 0;
    int postProcessCalls = 0;
    bool postProcessSawSameArrays = false;

    // What the engine saw, per chunk (first sample) and for the last chunk in full.
    std::array<double, maxChunks> chunkPpq{};
    std::array<int, maxChunks> chunkSizes{};
    std::array<double, chunkLength> lastInL{}, lastInR{}, lastKeyL{}, lastKeyR{};
    bool lastKeyed = false;

    // Output override: called per sample with (chunk index, sample index, input) -> output.
    std::function<double (int, int, double)> output;

    juce::String lastSetKey;
    juce::var lastSetValue;
    juce::var lastMessage;
    int setCalls = 0, messageCalls = 0;

    int currentLat() const { return lat; }

protected:
    int latency() override { return latencyValue; }
    void onReset() override { ++resets; }
    void onParamsChanged() override { ++paramChanges; }

    void processDouble (double* left, double* right, int n) override
    {
        if (chunks < maxChunks)
        {
            chunkPpq[(size_t) chunks] = host.ppq;
            chunkSizes[(size_t) chunks] = n;
        }
        for (int i = 0; i < n; ++i)
        {
            lastInL[(size_t) i] = left[i];
            lastInR[(size_t) i] = right[i];
            lastKeyL[(size_t) i] = keyL[(size_t) i];
            lastKeyR[(size_t) i] = keyR[(size_t) i];
        }
        lastKeyed = keyed;
        if (output)
            for (int i = 0; i < n; ++i)
            {
                left[i] = output (chunks, i, left[i]);
                right[i] = output (chunks, i, right[i]);
            }
        ++chunks;
    }

    void postProcess (float* left, float* right, int) override
    {
        ++postProcessCalls;
        postProcessSawSameArrays = left == right;
    }

    void onSet (const juce::String& key, const juce::var& value) override
    {
        ++setCalls;
        lastSetKey = key;
        lastSetValue = value;
    }

    void onMessage (const juce::var& message) override
    {
        ++messageCalls;
        lastMessage = message;
    }
};

/** The 21 engine settings at defaults that leave the signal alone: mix 100 %, 0 dB, no bypass. */
inline std::array<float, 21> neutralSettings()
{
    std::array<float, 21> s{};
    s[6] = 100.0f; // mix
    s[7] = 0.0f;   // out, dB
    s[20] = 0.0f;  // bypass
    return s;
}

} // namespace kqtest
