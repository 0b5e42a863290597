#pragma once

#include <juce_core/juce_core.h>

namespace kq
{

/** How a continuous setting maps to 0..1; Auto lets the unit text decide. */
enum class ScaleKind : int
{
    Auto = 0,
    Linear = 1,
    Log = 2,
    Time = 3,
    Decibel = 4
};

/** One setting's description: an engine setting or a host parameter. */
struct ParamSpec
{
    enum class Type : int
    {
        Float = 0,
        Choice = 1,
        Bool = 2
    };

    juce::String id;
    juce::String name;
    Type type = Type::Float;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    juce::StringArray choices;
    juce::String unit;
    ScaleKind scale = ScaleKind::Auto;

    ParamSpec() = default;

    /** A continuous value. */
    ParamSpec (juce::String id, juce::String name, float minimum, float maximum, float defaultValue, juce::String unit);

    /** A choice among texts; a choice of one text (or none) still spans 0..1. */
    ParamSpec (juce::String id, juce::String name, juce::StringArray choices, int defaultIndex);

    /** A switch, off by default. */
    ParamSpec (juce::String id, juce::String name);

    /** The scaling that applies to this record. */
    ScaleKind scaleKind() const;
};

} // namespace kq
