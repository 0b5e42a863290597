/*
 * Builds setting descriptions for three kinds of value and works out which scaling applies to one.
 * The constructors store range and default as floats whatever the type. scaleKind weighs type,
 * range, unit and requested scale afresh on each call and leaves the record unchanged.
 */
#include "ParamSpec.h"

namespace kq
{

ParamSpec::ParamSpec (juce::String idIn, juce::String nameIn, float minimum, float maximum, float defaultIn,
                      juce::String unitIn) :
    id (std::move (idIn)),
    name (std::move (nameIn)),
    type (Type::Float),
    minValue (minimum),
    maxValue (maximum),
    defaultValue (defaultIn),
    unit (std::move (unitIn))
{
}

// maxValue is declared before choices, so the size is read before choicesIn is moved from. Three
// texts give 0..2.
ParamSpec::ParamSpec (juce::String idIn, juce::String nameIn, juce::StringArray choicesIn, int defaultIndex) :
    id (std::move (idIn)),
    name (std::move (nameIn)),
    type (Type::Choice),
    minValue (0.0f),
    maxValue ((float) juce::jmax (choicesIn.size() - 1, 1)),
    defaultValue ((float) defaultIndex),
    choices (std::move (choicesIn))
{
}

ParamSpec::ParamSpec (juce::String idIn, juce::String nameIn) :
    id (std::move (idIn)),
    name (std::move (nameIn)),
    type (Type::Bool),
    minValue (0.0f),
    maxValue (1.0f),
    defaultValue (0.0f)
{
}

ScaleKind ParamSpec::scaleKind() const
{
    auto kind = scale;

    if (kind == ScaleKind::Auto)
    {
        // The match is exact after trimming and lowering: " kHz " becomes logarithmic, "%" falls
        // through to linear.
        const auto u = unit.trim().toLowerCase();

        if (u == "hz" || u == "khz")
            kind = ScaleKind::Log;
        else if (u == "ms" || u == "s" || u == "sec")
            kind = ScaleKind::Time;
        else if (u == "db")
            kind = ScaleKind::Decibel;
        else
            kind = ScaleKind::Linear;
    }

    // A logarithmic range needs a positive start below its end.
    if (kind == ScaleKind::Log && !(minValue > 0.0f && maxValue > minValue))
        kind = ScaleKind::Linear;

    // Choices, switches and empty ranges are linear whatever scale was asked for.
    if (type == Type::Float && maxValue > minValue)
        return kind;

    return ScaleKind::Linear;
}

} // namespace kq
