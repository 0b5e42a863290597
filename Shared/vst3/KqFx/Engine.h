#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace kq
{

/** The host's transport as the shell reads it for one block. */
struct HostInfo
{
    double bpm = 120.0;
    bool hasBpm = false;
    bool playing = false;
    bool hasPos = false;
    double ppq = 0.0;
    int numerator = 4;
    int denominator = 4;
};

/** The boundary between the product-neutral shell and a product's audio work.

    Settings cross as an array of floats in the order of the caller's ParamSpec
    list (a choice as its index, a switch as 0 or 1), valid for the call only.
*/
class Engine
{
public:
    virtual ~Engine() = default;

    /** Makes the engine ready for any later block at this rate; starts afresh. */
    virtual void prepare (double sampleRate, int maxBlockSize, int numOutputChannels) = 0;

    /** Processes the block's (at most two) channels in place. Audio thread. */
    virtual void process (juce::AudioBuffer<float>& block, const float* settings, const HostInfo& host) = 0;

    virtual double tailSeconds (const float* settings) const = 0;

    /** The latency last set by updateParams or by the engine's own switch; safe beside process. */
    virtual int latencySamples() const = 0;

    /** Returns the latency these settings imply and makes it the reported one. */
    virtual int updateParams (const float* settings) = 0;

    /** Message-thread work that must not run on the audio thread. */
    virtual void idle (const float* settings) = 0;

    /** Adds the live values; every read resets what is counted since the last one. */
    virtual void writeTelemetry (juce::DynamicObject& telemetry) = 0;

    /** Side-chain key channels for the next process call only; null right means left for both. */
    virtual void setSidechain (const float* left, const float* right) = 0;

    virtual void handleMessage (const juce::var& message) = 0;

    virtual juce::String getState() const = 0;

    virtual void processMidi (juce::MidiBuffer& midi, int numSamples, const float* settings, const HostInfo& host)
    {
        juce::ignoreUnused (midi, numSamples, settings, host);
    }

    virtual void setState (const juce::String& state) = 0;
};

} // namespace kq
