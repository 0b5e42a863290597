/*
 * Shared helpers for the shell tests: a scriptable engine, a small product around it, a play head
 * and access to parameters in their own units. A test keeps a ProbeLog and builds a definition
 * whose engine holds the same log; it sets behaviour there and reads back what the engine was
 * given. The engine belongs to the processor, so the log is the test's way to reach it. Most log
 * fields are plain, not atomic, so tests should read them on the thread that drives the processor.
 */
#pragma once

#include <KqShell/LiteEngine.h>
#include <KqShell/PluginDefinition.h>
#include <KqShell/ShellProcessor.h>
#include <support/AllocationGuard.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace kqtest
{

/** What a ProbeEngine does and what it saw; shared between a test and the engine the processor owns. */
struct ProbeLog
{
    // Values past this count are not recorded, so a test that compares settings needs at most 32
    // of them.
    static constexpr int maxValues = 32;
    static constexpr int maxCalls = 64;

    // Behaviour.
    std::atomic<int> latency{0}; // delay applied from the next prepare, reported at once
    float gain = 1.0f;
    int nanEvery = 0; // every n-th output sample becomes NaN when above 0
    double tail = 0.0;
    juce::String state;

    // Observations.
    int prepares = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    // Starts at -1 because 0 is a real answer: a product without audio prepares its engine with 0
    // channels.
    int preparedChannels = -1;
    int processCalls = 0;
    int longestBlock = 0;
    int lastChannels = 0;
    int midiCalls = 0;
    int idleCalls = 0;
    // Borrowed pointers to the key as last passed in. The samples belong to the caller, so read
    // them while its buffers still exist.
    const float* keyLeft = nullptr;
    const float* keyRight = nullptr;
    kq::HostInfo lastHost;
    // Song position of the first 64 process calls; later calls are counted but not stored here.
    std::array<double, maxCalls> ppqPerCall{};
    std::array<float, maxValues> processValues{}, idleValues{}, tailValues{}, updateValues{};
    // The placeholder tells an engine that was never restored from one restored with an empty
    // text.
    juce::String restored{"<never>"};
    juce::var lastMessage;
};

/** An engine that delays its input by the configured latency and scales it, recording every call. */
class ProbeEngine : public kq::Engine
{
public:
    // numValuesIn must not exceed the length of the settings arrays passed later, because that
    // many values are read from them.
    ProbeEngine (std::shared_ptr<ProbeLog> logIn, int numValuesIn) : log (std::move (logIn)), numValues (numValuesIn) {}

    void prepare (double sampleRate, int maxBlockSize, int numOutputChannels) override
    {
        ++log->prepares;
        log->preparedRate = sampleRate;
        log->preparedBlock = maxBlockSize;
        log->preparedChannels = numOutputChannels;
        // The delay is read here once. A later change of log->latency is reported at once by
        // latencySamples and updateParams, but the audio keeps the old delay until the next
        // prepare.
        delay = juce::jmax (0, log->latency.load());
        for (auto& ring : rings)
            ring.assign ((size_t) delay + 1, 0.0f);
        position = 0;
    }

    // Needs a prepare first, which sizes the rings, and a block of at most two channels, one for
    // each ring.
    void process (juce::AudioBuffer<float>& block, const float* settings, const kq::HostInfo& host) override
    {
        const auto n = block.getNumSamples();
        if (log->processCalls < ProbeLog::maxCalls)
            log->ppqPerCall[(size_t) log->processCalls] = host.ppq;
        ++log->processCalls;
        log->longestBlock = juce::jmax (log->longestBlock, n);
        log->lastChannels = block.getNumChannels();
        log->lastHost = host;
        copyValues (settings, log->processValues);

        // Both channels run from the same start and position moves on after the last one.
        // Advancing it within the first channel would shift the second against it.
        const auto start = position;
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            auto* x = block.getWritePointer (c);
            auto& ring = rings[(size_t) c];
            auto p = start;
            for (int i = 0; i < n; ++i)
            {
                // Write, step, then read: the next slot holds the oldest sample. With a delay of 2
                // the ring has 3 slots; input 2 goes into slot 2, the index wraps to 0 and input 0
                // comes out. With a delay of 0 the single slot returns the sample just written.
                ring[(size_t) p] = x[i];
                p = (p + 1) % (delay + 1);
                x[i] = ring[(size_t) p] * log->gain;
                // Counts on across channels, calls and prepares, so the NaNs fall on different
                // samples in the left and right channels. They are put into the output and not the
                // ring, so they do not come back later.
                ++produced;
                if (log->nanEvery > 0 && produced % log->nanEvery == 0)
                    x[i] = std::numeric_limits<float>::quiet_NaN();
            }
            if (c == block.getNumChannels() - 1)
                position = p;
        }
    }

    double tailSeconds (const float* settings) const override
    {
        copyValues (settings, log->tailValues);
        return log->tail;
    }

    int latencySamples() const override { return log->latency.load(); }

    int updateParams (const float* settings) override
    {
        copyValues (settings, log->updateValues);
        return log->latency.load();
    }

    void idle (const float* settings) override
    {
        ++log->idleCalls;
        copyValues (settings, log->idleValues);
    }

    void writeTelemetry (juce::DynamicObject& telemetry) override { telemetry.setProperty ("probe", 1); }

    void setSidechain (const float* left, const float* right) override
    {
        log->keyLeft = left;
        log->keyRight = right;
    }

    void handleMessage (const juce::var& message) override { log->lastMessage = message; }

    juce::String getState() const override { return log->state; }

    void processMidi (juce::MidiBuffer&, int, const float*, const kq::HostInfo&) override { ++log->midiCalls; }

    void setState (const juce::String& text) override { log->restored = text; }

private:
    void copyValues (const float* settings, std::array<float, ProbeLog::maxValues>& into) const
    {
        for (int i = 0; i < juce::jmin (numValues, ProbeLog::maxValues); ++i)
            into[(size_t) i] = settings[i];
    }

    std::shared_ptr<ProbeLog> log;
    int numValues;
    std::array<std::vector<float>, 2> rings;
    int delay = 0;
    int position = 0;
    long produced = 0;
};

/** A small product: a level, a choice and a bypass switch, driving a ProbeEngine. */
inline kq::PluginDefinition probeDefinition (std::shared_ptr<ProbeLog> log)
{
    kq::PluginDefinition d;
    d.params = {kq::ParamSpec ("level", "Level", 0.0f, 10.0f, 5.0f, ""),
                kq::ParamSpec ("mode", "Mode", juce::StringArray{"a", "b", "c"}, 1), kq::ParamSpec ("bypass", "Bypass")};
    // 3 matches the three parameters above. The captured log stays alive as long as the definition
    // or an engine made from it does.
    d.createEngine = [log] { return std::make_unique<ProbeEngine> (log, 3); };
    return d;
}

/** A play head that answers with whatever position the test sets. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// Takes the value in the parameter's own units, such as 1 for a switch, because the host call
// below expects 0..1.
inline void setParam (kq::ShellProcessor& p, const char* id, float value)
{
    auto* parameter = p.tree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Reads the value in the parameter's units, the counterpart of setParam.
inline float paramValue (kq::ShellProcessor& p, const char* id) { return p.tree.getRawParameterValue (id)->load(); }

} // namespace kqtest
