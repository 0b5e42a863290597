#include "HostParameters.h"

#include <cmath>

namespace kq
{

namespace
{
    float clampToRange (const ParamSpec& spec, float value)
    {
        return value < spec.minValue ? spec.minValue : juce::jmin (spec.maxValue, value);
    }

    float clampTo0To1 (float value) { return value < 0.0f ? 0.0f : juce::jmin (1.0f, value); }

    // Time ranges that start above 0 are logarithmic; those from 0 use a square law.
    bool isLogarithmic (const ParamSpec& spec)
    {
        const auto kind = spec.scaleKind();
        return kind == ScaleKind::Log || (kind == ScaleKind::Time && spec.minValue > 0.0f);
    }

    std::unique_ptr<juce::RangedAudioParameter> makeFloatParameter (const ParamSpec& spec)
    {
        juce::NormalisableRange<float> range (
            spec.minValue, spec.maxValue, [spec] (float, float, float t) { return from0To1 (spec, t); },
            [spec] (float, float, float v) { return to0To1 (spec, v); },
            [spec] (float, float, float v) { return snapToRange (spec, v); });

        const auto kind = spec.scaleKind();
        if (kind != ScaleKind::Log && kind != ScaleKind::Time)
            range = juce::NormalisableRange<float> (spec.minValue, spec.maxValue);

        const auto attributes =
            juce::AudioParameterFloatAttributes()
                .withLabel (repairUtf8 (spec.unit))
                .withStringFromValueFunction ([] (float value, int) { return textFromValue (value); })
                .withValueFromStringFunction ([spec] (const juce::String& text) { return valueFromText (spec, text); });

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{spec.id, 1}, repairUtf8 (spec.name), range,
                                                            spec.defaultValue, attributes);
    }
} // namespace

float to0To1 (const ParamSpec& spec, float value)
{
    const auto x = clampToRange (spec, value);
    const auto lo = spec.minValue, hi = spec.maxValue;

    if (isLogarithmic (spec))
        return clampTo0To1 ((float) (std::log ((double) x / (double) lo) / std::log ((double) hi / (double) lo)));

    return clampTo0To1 (std::sqrt ((x - lo) / (hi - lo)));
}

float from0To1 (const ParamSpec& spec, float normalised)
{
    const auto p = clampTo0To1 (normalised);
    const auto lo = spec.minValue, hi = spec.maxValue;

    if (isLogarithmic (spec))
        return clampToRange (spec, (float) ((double) lo * std::pow ((double) hi / (double) lo, (double) p)));

    return clampToRange (spec, lo + (hi - lo) * p * p);
}

float snapToRange (const ParamSpec& spec, float value) { return clampToRange (spec, value); }

juce::String textFromValue (float value)
{
    const auto v = (double) value;
    const auto magnitude = std::abs (v);

    if (magnitude >= 100.0)
        return juce::String (juce::roundToInt (v));
    if (magnitude >= 10.0)
        return juce::String (v, 1);
    return juce::String (v, 2);
}

float valueFromText (const ParamSpec& spec, const juce::String& text)
{
    const auto s = text.trim().toLowerCase();
    auto n = s.getDoubleValue();

    // "nan" reads as a number that is none: treat it like text without one.
    if (std::isnan (n))
        n = 0.0;

    const auto suffix = s.trimCharactersAtStart ("+-0123456789., ").trim();
    const auto unit = spec.unit.trim().toLowerCase();

    if (suffix.startsWith ("k"))
        n *= 1000.0;
    else if (unit == "ms" && (suffix == "s" || suffix.startsWith ("sec")))
        n *= 1000.0;
    else if (unit == "s" && suffix.startsWith ("ms"))
        n /= 1000.0;

    return clampToRange (spec, (float) n);
}

juce::String repairUtf8 (const juce::String& text)
{
    juce::MemoryBlock bytes;
    bool anyHigh = false;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c > 255)
            return text;
        anyHigh = anyHigh || c > 127;
        const auto byte = (char) (unsigned char) c;
        bytes.append (&byte, 1);
    }

    if (!anyHigh)
        return text;

    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = (int) bytes.getSize();

    if (!juce::CharPointer_UTF8::isValidString (data, size))
        return text;

    return juce::String::fromUTF8 (data, size);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const PluginDefinition& definition)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : definition.params)
    {
        const juce::ParameterID id{spec.id, 1};

        if (spec.type == ParamSpec::Type::Choice)
        {
            juce::StringArray choices;
            for (const auto& choice : spec.choices)
                choices.add (repairUtf8 (choice));

            layout.add (
                std::make_unique<juce::AudioParameterChoice> (id, repairUtf8 (spec.name), choices, (int) spec.defaultValue));
        }
        else if (spec.type == ParamSpec::Type::Bool)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (id, repairUtf8 (spec.name), spec.defaultValue > 0.5f));
        }
        else
        {
            layout.add (makeFloatParameter (spec));
        }
    }

    return layout;
}

} // namespace kq
