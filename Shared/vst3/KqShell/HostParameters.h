#pragma once

#include "PluginDefinition.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kq
{

/** One host parameter per param, in the definition's order, each with parameter id version 1. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const PluginDefinition& definition);

/** Undoes a UTF-8 text that was read one byte per character; any other text comes back unchanged. */
juce::String repairUtf8 (const juce::String& text);

// The mapping and text functions of a float parameter. The range functions are
// used only for logarithmic and time ranges; the others get a plain linear range.
float to0To1 (const ParamSpec& param, float value);
float from0To1 (const ParamSpec& param, float normalised);
float snapToRange (const ParamSpec& param, float value);
juce::String textFromValue (float value);
float valueFromText (const ParamSpec& param, const juce::String& text);

} // namespace kq
