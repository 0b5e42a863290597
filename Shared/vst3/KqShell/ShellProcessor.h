#pragma once

#include "PluginDefinition.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kq
{

/** The audio processor that hosts see, built entirely from a product's definition.

    Buses, parameters, the bypass switch, the engine and the editor size all come
    from the PluginDefinition; the same class runs in the VST3 plug-in and in the
    standalone program. Everything the audio thread publishes for the editor is an
    atomic; the page's UI state text is kept under the processor's own lock, reached only
    through setUiState and getUiState.
*/
class ShellProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    /** The product's own processor, from makeDefinition. */
    ShellProcessor();

    /** A processor for any definition (other products of the series, and tests). */
    explicit ShellProcessor (PluginDefinition definition);

    ~ShellProcessor() override;

    static BusesProperties makeBuses (const PluginDefinition& definition);

    /** The tree's state type and the root tag of the saved state. */
    static const juce::Identifier stateType;

    /** The longest UI state text kept, in characters. */
    static constexpr int maxUiStateLength = 8000;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Lets the engine do its idle work and reports a changed latency; runs every 50 ms. */
    void timerCallback() override;

    //==============================================================================
    /** Index of the first param whose id matches exactly, or -1. */
    int indexOfParam (const juce::String& id) const;

    /** Every parameter's raw value into dest, in definition order (a choice as its index). */
    void readParams (float* dest) const;

    /** The host's transport for this block; publishes tempo, playing and position for the editor. */
    HostInfo readHostInfo();

    /** Keeps the first 8000 characters of the page's UI state text. */
    void setUiState (const juce::String& text);

    /** A copy of the page's UI state text; safe from any thread. */
    juce::String getUiState() const;

    //==============================================================================
    PluginDefinition definition;
    juce::AudioProcessorValueTreeState tree;
    std::unique_ptr<Engine> engine;

    std::atomic<float> peak{0.0f};
    std::atomic<float> rms{0.0f};
    std::atomic<float> bpm{120.0f};
    std::atomic<bool> playing{false};
    std::atomic<bool> hasPos{false};
    std::atomic<double> ppq{0.0};
    std::atomic<int> stateVersion{0};
    std::atomic<double> winScale{0.0};

private:
    std::vector<std::atomic<float>*> rawValues;
    std::vector<float> values;
    juce::AudioParameterBool* bypassParam = nullptr;
    int bypassIndex = -1;

    // The page's UI state text, set by the page and by restores and read by saves and full
    // pushes, from several threads: only setUiState and getUiState touch it, under uiLock.
    mutable juce::CriticalSection uiLock;
    juce::String uiState;

    void processSlice (juce::AudioBuffer<float>& buffer, int offset, int numSamples, int chans, bool monoInput,
                       const HostInfo& host, float& blockPeak, double& blockSum);
    float restingBypassFade() const;
    void checkRestoredValues (juce::ValueTree& restored) const;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> sidechainBuffer;
    juce::AudioBuffer<float> delayBuffer;
    int delayWrite = 0;
    float bypassFade = 0.0f;
    float fadeStep = 0.001f;
    // The message thread's timer reads it while the host prepares.
    std::atomic<bool> prepared{false};
    double preparedRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellProcessor)
};

} // namespace kq
