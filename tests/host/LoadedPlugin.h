#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace kqhost
{

/** The bundle under test, given on the command line. */
void setBundle (const juce::File& bundle);
juce::File bundle();

/** What a host's scan finds in the bundle: exactly one description, or a test failure. */
juce::PluginDescription describe();

/** A fresh instance of the plug-in, created as a host would create it. */
std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512);

/** The plug-in's own state chunk, out of the host's wrapping and JUCE's trailer. */
juce::MemoryBlock componentChunk (juce::AudioPluginInstance& instance);

/** Hands the plug-in a component state of exactly these bytes, as a host restoring a project would. */
void restoreComponent (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentBytes);

/** Every parameter's normalised value, in the host's order. */
std::vector<float> normalisedValues (juce::AudioPluginInstance& instance);

/** Stereo signal through the instance in host blocks of blockSize; returns both output channels. */
struct Stereo
{
    std::vector<float> left, right;
};
Stereo process (juce::AudioPluginInstance& instance, const Stereo& input, int blockSize);

} // namespace kqhost
