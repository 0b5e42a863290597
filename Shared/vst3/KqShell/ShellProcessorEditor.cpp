/*
 * Creates a new editor on each call; the caller owns it.
 */
#include "ShellEditor.h"
#include "ShellProcessor.h"

namespace kq
{

juce::AudioProcessorEditor* ShellProcessor::createEditor() { return new ShellEditor (*this); }

} // namespace kq
