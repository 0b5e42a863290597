#include "ShellProcessor.h"

#include <cmath>
#include <vector>

namespace kq
{

namespace
{
    const juce::Identifier uiProperty{"ui"};
    const juce::Identifier winScaleProperty{"winScale"};
    const juce::Identifier engineProperty{"eng"};
    const juce::Identifier paramType{"PARAM"};
    const juce::Identifier idProperty{"id"};
    const juce::Identifier valueProperty{"value"};

    /** A stored value as a finite number; false for text that is not wholly a number, NaN or infinity. */
    bool readFiniteNumber (const juce::var& stored, double& result)
    {
        if (stored.isString())
        {
            const auto text = stored.toString().trim();
            if (text.isEmpty())
                return false;

            // JUCE's reader, unlike strtod, ignores the host's locale.
            auto p = text.getCharPointer();
            result = juce::CharacterFunctions::readDoubleValue (p);
            if (p == text.getCharPointer() || !p.isEmpty())
                return false;
        }
        else if (stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool())
        {
            result = (double) stored;
        }
        else
        {
            return false;
        }

        return std::isfinite (result);
    }
} // namespace

void ShellProcessor::setUiState (const juce::String& text)
{
    const auto kept = text.substring (0, maxUiStateLength);
    const juce::ScopedLock lock (uiLock);
    uiState = kept;
}

juce::String ShellProcessor::getUiState() const
{
    const juce::ScopedLock lock (uiLock);
    return uiState;
}

void ShellProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = tree.copyState();

    state.setProperty (uiProperty, getUiState(), nullptr);

    if (const auto scale = winScale.load(); scale > 0.0)
        state.setProperty (winScaleProperty, scale, nullptr);

    state.setProperty (engineProperty, engine->getState(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ShellProcessor::checkRestoredValues (juce::ValueTree& restored) const
{
    // JUCE's tree takes a value from every child that carries a parameter's id, whatever its type.
    std::vector<bool> named (definition.params.size(), false);

    for (auto child : restored)
    {
        const auto index = indexOfParam (child.getProperty (idProperty).toString());
        if (index < 0)
            continue;

        named[(size_t) index] = true;
        const auto& param = definition.params[(size_t) index];
        double value = 0.0;

        // No value at all means the default, as JUCE's tree reads it; so does one that is no number.
        if (!child.hasProperty (valueProperty) || !readFiniteNumber (child.getProperty (valueProperty), value))
            child.setProperty (valueProperty, (double) param.defaultValue, nullptr);
        else if (value < param.minValue || value > param.maxValue)
            child.setProperty (valueProperty, juce::jlimit ((double) param.minValue, (double) param.maxValue, value), nullptr);
    }

    // A parameter the chunk does not name keeps its value, as JUCE does; the tree gets that
    // value too, or the next save would store the parameter without one and a later
    // restore would fall back to its default.
    for (size_t index = 0; index < named.size(); ++index)
    {
        if (named[index])
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, definition.params[index].id, nullptr);
        child.setProperty (valueProperty, (double) rawValues[index]->load(), nullptr);
        restored.appendChild (child, nullptr);
    }
}

void ShellProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName (stateType.toString()))
        return;

    const auto chunk = juce::ValueTree::fromXml (*xml);
    if (!chunk.isValid())
        return;

    setUiState (chunk.getProperty (uiProperty).toString());

    if (chunk.hasProperty (winScaleProperty))
    {
        // 0 means unset; a scale that is no number at all must not reach the editor.
        const auto scale = (double) chunk.getProperty (winScaleProperty);
        winScale.exchange (std::isfinite (scale) ? scale : 0.0);
    }

    engine->setState (chunk.getProperty (engineProperty).toString());

    // The live tree holds parameters only: the three properties are written
    // fresh on every save. A root matched regardless of case gets the exact type
    // back, so the next save writes the same tag.
    juce::ValueTree restored (stateType);
    restored.copyPropertiesAndChildrenFrom (chunk, nullptr);
    restored.removeProperty (uiProperty, nullptr);
    restored.removeProperty (winScaleProperty, nullptr);
    restored.removeProperty (engineProperty, nullptr);
    checkRestoredValues (restored);

    tree.replaceState (restored);
    stateVersion.fetch_add (1);
}

} // namespace kq
