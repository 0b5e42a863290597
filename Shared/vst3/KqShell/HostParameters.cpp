/*
 * Turns a product's parameter specs into host parameters and supplies the value mapping and text
 * conversion behind them. createParameterLayout builds choice and bool parameters directly and
 * sends the rest through makeFloatParameter, whose range and text callbacks lead back to the free
 * functions here. from0To1, snapToRange and valueFromText all finish in clampToRange, so what they
 * return stays within the spec's limits. No function keeps state between calls.
 */
#include "HostParameters.h"

#include <cmath>

namespace kq
{

namespace
{
    // A NaN fails both comparisons and comes out as maxValue, so callers that want another result
    // must catch it first.
    float clampToRange (const ParamSpec& param, float value)
    {
        return value < param.minValue ? param.minValue : juce::jmin (param.maxValue, value);
    }

    float clampTo0To1 (float value) { return value < 0.0f ? 0.0f : juce::jmin (1.0f, value); }

    // Time ranges that start above 0 are logarithmic; those from 0 use a square law.
    bool isLogarithmic (const ParamSpec& param)
    {
        // The logarithmic formulas divide by minValue, so a Log parameter needs a minimum above 0,
        // and a Time range from 0 has to take the other curve.
        const auto kind = param.scaleKind();
        return kind == ScaleKind::Log || (kind == ScaleKind::Time && param.minValue > 0.0f);
    }

    std::unique_ptr<juce::RangedAudioParameter> makeFloatParameter (const ParamSpec& param)
    {
        // Each callback captures its own copy of the spec, so the parameter does not depend on the
        // definition staying alive.
        juce::NormalisableRange<float> range (
            param.minValue, param.maxValue, [param] (float, float, float t) { return from0To1 (param, t); },
            [param] (float, float, float v) { return to0To1 (param, v); },
            [param] (float, float, float v) { return snapToRange (param, v); });

        const auto kind = param.scaleKind();
        if (kind != ScaleKind::Log && kind != ScaleKind::Time)
            range = juce::NormalisableRange<float> (param.minValue, param.maxValue);

        const auto attributes =
            juce::AudioParameterFloatAttributes()
                .withLabel (repairUtf8 (param.unit))
                .withStringFromValueFunction ([] (float value, int) { return textFromValue (value); })
                .withValueFromStringFunction ([param] (const juce::String& text) { return valueFromText (param, text); });

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{param.id, 1}, repairUtf8 (param.name), range,
                                                            param.defaultValue, attributes);
    }
} // namespace

// Clamps first, so that neither the logarithm nor the root sees a value below the range. On a Log
// range from 20 to 20000, 200 gives log 10 / log 1000, about 0.33; on a Time range from 0 to 1000,
// 250 gives the root of 0.25, which is 0.5. The maximum must lie above the minimum, or both
// formulas divide by zero.
float to0To1 (const ParamSpec& param, float value)
{
    const auto x = clampToRange (param, value);
    const auto lo = param.minValue, hi = param.maxValue;

    if (isLogarithmic (param))
        return clampTo0To1 ((float) (std::log ((double) x / (double) lo) / std::log ((double) hi / (double) lo)));

    return clampTo0To1 (std::sqrt ((x - lo) / (hi - lo)));
}

// The inverse of to0To1: 0.5 on a Time range from 0 to 1000 gives 1000 * 0.25 = 250. The closing
// clamp catches rounding that would land just past a limit.
float from0To1 (const ParamSpec& param, float normalised)
{
    const auto p = clampTo0To1 (normalised);
    const auto lo = param.minValue, hi = param.maxValue;

    if (isLogarithmic (param))
        return clampToRange (param, (float) ((double) lo * std::pow ((double) hi / (double) lo, (double) p)));

    return clampToRange (param, lo + (hi - lo) * p * p);
}

float snapToRange (const ParamSpec& param, float value) { return clampToRange (param, value); }

// Larger values get fewer decimals: 1.234 reads "1.23", 12.34 reads "12.3" and 123.4 reads "123".
// The magnitude is tested before rounding, so 99.96 reads "100.0".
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

float valueFromText (const ParamSpec& param, const juce::String& text)
{
    const auto s = text.trim().toLowerCase();
    auto n = s.getDoubleValue();

    // "nan" reads as a number that is none: treat it like text without one.
    if (std::isnan (n))
        n = 0.0;

    // What follows the number decides the scaling: "1.5k" gives 1500 whatever the unit, "2 s"
    // gives 2000 for a parameter in ms, and "500 ms" gives 0.5 for one in s. Text without a number
    // counts as 0 and is then clamped into the range.
    const auto suffix = s.trimCharactersAtStart ("+-0123456789., ").trim();
    const auto unit = param.unit.trim().toLowerCase();

    if (suffix.startsWith ("k"))
        n *= 1000.0;
    else if (unit == "ms" && (suffix == "s" || suffix.startsWith ("sec")))
        n *= 1000.0;
    else if (unit == "s" && suffix.startsWith ("ms"))
        n /= 1000.0;

    return clampToRange (param, (float) n);
}

juce::String repairUtf8 (const juce::String& text)
{
    juce::MemoryBlock bytes;
    bool anyHigh = false;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // A code above 255 cannot have come from a single byte, so such a text was decoded
        // properly.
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

    // The pair 0xC3 0xA9 is valid UTF-8 and becomes one character, while a lone 0xE9 is not valid
    // and leaves the text as it was.
    if (!juce::CharPointer_UTF8::isValidString (data, size))
        return text;

    return juce::String::fromUTF8 (data, size);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const PluginDefinition& definition)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& param : definition.params)
    {
        const juce::ParameterID id{param.id, 1};

        if (param.type == ParamSpec::Type::Choice)
        {
            juce::StringArray choices;
            for (const auto& choice : param.choices)
                choices.add (repairUtf8 (choice));

            // A choice's default is an index into its choices, held as a float in the spec.
            layout.add (
                std::make_unique<juce::AudioParameterChoice> (id, repairUtf8 (param.name), choices, (int) param.defaultValue));
        }
        else if (param.type == ParamSpec::Type::Bool)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (id, repairUtf8 (param.name), param.defaultValue > 0.5f));
        }
        else
        {
            layout.add (makeFloatParameter (param));
        }
    }

    return layout;
}

} // namespace kq
