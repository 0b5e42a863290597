#include "ShellProcessor.h"

namespace kq
{

juce::AudioProcessorEditor* ShellProcessor::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }

} // namespace kq
