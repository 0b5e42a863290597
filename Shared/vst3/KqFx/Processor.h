#pragma once

#include "Engine.h"

#include <array>
#include <atomic>
#include <vector>

namespace kq::fx
{

/** Adds to a counter that one reader exchanges with 0; stops at INT_MAX instead of wrapping
    when nothing reads it for hours. */
void addSaturating (std::atomic<int>& counter, int amount) noexcept;

/** The frame every engine of the series is built on.

    It stages the settings, cleans the input, cuts host blocks into chunks of at
    most 128 samples processed in double precision, keeps a dry copy lined up
    with the engine's delay for mix and bypass, fades any change of that delay,
    smooths mix, output gain and bypass, silences a runaway output and measures
    peaks and load. Engines derive from it and supply the hooks.
*/
class Processor : public Engine
{
public:
    static constexpr int chunkLength = 128;
    static constexpr int DLEN = 131072;
    static constexpr int DMASK = DLEN - 1;
    static constexpr int latencyLimit = DLEN - 4096;
    static constexpr double LIMIT = 64.0;
    static constexpr double tinyBound = 1.0e-20;
    static constexpr double runawayBound = 1.0e9;

    Processor();
    ~Processor() override;

    void prepare (double sampleRate, int maxBlockSize, int numOutputChannels) override;
    void process (juce::AudioBuffer<float>& block, const float* settings, const HostInfo& host) override;
    double tailSeconds (const float* settings) const override;
    int latencySamples() const override;
    int updateParams (const float* settings) override;
    void idle (const float* settings) override;
    void writeTelemetry (juce::DynamicObject& telemetry) override;
    void setSidechain (const float* left, const float* right) override;
    void handleMessage (const juce::var& message) override;
    juce::String getState() const override;
    void setState (const juce::String& state) override;

    /** An input sample made safe: no NaN, nothing tiny, nothing beyond +-64. */
    static double clean (double x) noexcept
    {
        if (!(x <= -tinyBound || x >= tinyBound)) // NaN fails both comparisons
            return 0.0;
        return x < -LIMIT ? -LIMIT : (x > LIMIT ? LIMIT : x);
    }

protected:
    // Hooks, in slot order after the engine operations.
    virtual void onPrepare() {}
    virtual void onReset() {}
    virtual int latency() { return 0; }
    virtual void onParamsChanged() {}
    virtual void processDouble (double* left, double* right, int numSamples) = 0;
    virtual void addTelemetry (juce::DynamicObject& telemetry) { juce::ignoreUnused (telemetry); }
    virtual void postProcess (float* left, float* right, int numSamples) { juce::ignoreUnused (left, right, numSamples); }
    virtual void onSet (const juce::String& key, const juce::var& value) { juce::ignoreUnused (key, value); }
    virtual void onMessage (const juce::var& message) { juce::ignoreUnused (message); }

    /** -1: the mix comes from the MIX setting; 0 or more: the mix in percent. */
    double mixOverride = -1.0;
    double sampleRate = 48000.0;
    const float* params = nullptr;
    HostInfo host;

    std::array<double, chunkLength> dryL{}, dryR{};
    std::array<double, chunkLength> keyL{}, keyR{};
    bool keyed = false;
    int lat = 0;

    int numParams = 21;
    int mixIndex = 6;
    int outIndex = 7;
    int bypassIndex = 20;

private:
    using Chunk = std::array<double, chunkLength>;

    /** A value's way across one chunk, from its value before the first sample to its value at the last. */
    struct Ramp
    {
        double from, to;
        double at (double t) const noexcept { return from + (to - from) * t; }
    };

    struct Smoothing
    {
        Ramp mix, gain, bypass;
    };

    // One chunk, step by step in this order.
    void processChunk (float* left, float* right, int numSamples, int offset);
    void readSidechain (int numSamples, int offset);
    void readInput (const float* left, const float* right, Chunk& wetL, Chunk& wetR, int numSamples);
    Ramp stepLatencyGate (int numSamples);
    void writeDryLines (const Chunk& wetL, const Chunk& wetR, int numSamples);
    Smoothing stepSmoothing (int numSamples);
    /** Mixes wet and dry into the output with gain, bypass and the latency fade; true when a
        sample ran away and was silenced. */
    bool mixAndGuard (float* left, float* right, const Chunk& wetL, const Chunk& wetR, int numSamples, const Smoothing& ramps,
                      const Ramp& fade);
    void recoverFromRunaway();
    void finishChunk (float* left, float* right, int numSamples);

    void stageSettings (const float* settings);
    double mixTarget() const;
    double gainTarget() const;
    double bypassTarget() const;
    void clearDryLines();

    std::vector<float> lastValues;
    std::vector<float> staged;
    bool ready = false;
    bool started = false;
    double mix = 1.0;
    double gain = 1.0;
    double byp = 0.0;
    double gate = 1.0;
    double chunkPeakIn = 0.0, chunkPeakOut = 0.0;
    double busySeconds = 0.0, audioSeconds = 0.0;
    int wait = 0;
    int dpos = 0;
    std::array<std::vector<float>, 2> dry;
    const float* keyInL = nullptr;
    const float* keyInR = nullptr;

    std::atomic<float> heldPeakIn{0.0f}, heldPeakOut{0.0f};
    std::atomic<float> load{0.0f};
    std::atomic<int> reportedLatency{0};
    std::atomic<int> chunksSinceRead{0};
    std::atomic<int> samplesSinceRead{0};
    // The rate as the message thread may read it; sampleRate itself is audio-side.
    std::atomic<double> publishedRate{48000.0};
};

} // namespace kq::fx
