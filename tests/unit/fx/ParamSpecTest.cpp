/*
 * Checks what range, default and type each ParamSpec constructor leaves behind, and which scale
 * scaleKind() then works out from unit, range and explicit choice. The scale test runs one table
 * of specs through a single loop, while the other tests read the fields directly. Every test
 * builds its own specs, so none depends on another having run.
 */
#include <KqFx/ParamSpec.h>
#include <gtest/gtest.h>

namespace
{
using kq::ParamSpec;
using kq::ScaleKind;

struct ScaleCase
{
    const char* what;
    ParamSpec spec;
    ScaleKind expected;
};

// Takes the spec by value, so a temporary can be changed and handed back inside a table row. The
// scale is set after construction, which leaves the range and unit as the constructor made them.
ParamSpec withScale (ParamSpec spec, ScaleKind kind)
{
    spec.scale = kind;
    return spec;
}

TEST (ParamSpec, ScaleKindFollowsUnitRangeAndExplicitScale)
{
    // An explicit scale does not always win. A range of 20 to 20000 in " kHz " gives Log, but a
    // minimum of 0 gives Linear even when Log is set, because zero has no logarithm. Time does
    // accept a minimum of 0, yet 5 to 5 falls back to Linear even with Time set. Units match
    // without regard to case, and as whole words: "hzz" is not "hz".
    const ScaleCase cases[] = {
        {"kHz with spaces, positive range", ParamSpec ("f", "F", 20, 20000, 900, " kHz "), ScaleKind::Log},
        {"Hz with minimum 0", ParamSpec ("f", "F", 0, 20000, 900, "Hz"), ScaleKind::Linear},
        {"explicit Log with minimum 0", withScale (ParamSpec ("f", "F", 0, 20000, 900, ""), ScaleKind::Log), ScaleKind::Linear},
        {"ms", ParamSpec ("t", "T", 0.1f, 200, 5, "ms"), ScaleKind::Time},
        {"S upper case", ParamSpec ("t", "T", 0, 2, 1, "S"), ScaleKind::Time},
        {"Sec mixed case", ParamSpec ("t", "T", 0, 2, 1, "Sec"), ScaleKind::Time},
        {"dB", ParamSpec ("o", "O", -24, 24, 0, "dB"), ScaleKind::Decibel},
        {"DB upper case", ParamSpec ("o", "O", -24, 24, 0, "DB"), ScaleKind::Decibel},
        {"percent", ParamSpec ("m", "M", 0, 100, 100, "%"), ScaleKind::Linear},
        {"oct", ParamSpec ("d", "D", 0, 5, 2, "oct"), ScaleKind::Linear},
        {"BPM", ParamSpec ("b", "B", 40, 240, 120, "BPM"), ScaleKind::Linear},
        {"deg", ParamSpec ("p", "P", 0, 180, 30, "deg"), ScaleKind::Linear},
        {"empty unit", ParamSpec ("x", "X", 0, 1, 0, ""), ScaleKind::Linear},
        {"longer text starting with hz", ParamSpec ("x", "X", 1, 10, 1, "hzz"), ScaleKind::Linear},
        {"minimum equals maximum", ParamSpec ("x", "X", 5, 5, 5, "Hz"), ScaleKind::Linear},
        {"minimum equals maximum, explicit Time", withScale (ParamSpec ("x", "X", 5, 5, 5, "ms"), ScaleKind::Time),
         ScaleKind::Linear},
        {"explicit Time, minimum 0, unit %", withScale (ParamSpec ("x", "X", 0, 100, 0, "%"), ScaleKind::Time), ScaleKind::Time},
        {"explicit Decibel kept", withScale (ParamSpec ("x", "X", -1, 1, 0, "Hz"), ScaleKind::Decibel), ScaleKind::Decibel},
        {"choice", ParamSpec ("c", "C", juce::StringArray{"a", "b", "c"}, 1), ScaleKind::Linear},
        {"switch", ParamSpec ("s", "S"), ScaleKind::Linear},
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.spec.scaleKind(), c.expected) << c.what;
}

TEST (ParamSpec, ChoiceRangesFollowTheirCount)
{
    const juce::StringArray eight{"1", "2", "3", "4", "5", "6", "7", "8"};
    // The value is an index, so eight entries span 0 to 7 and the default 4 selects the entry "5".
    const ParamSpec c8 ("div", "Note", eight, 4);
    EXPECT_EQ (c8.type, ParamSpec::Type::Choice);
    EXPECT_EQ (c8.minValue, 0.0f);
    EXPECT_EQ (c8.maxValue, 7.0f);
    EXPECT_EQ (c8.defaultValue, 4.0f);
    EXPECT_EQ (c8.choices, eight);
    EXPECT_TRUE (c8.unit.isEmpty());

    EXPECT_EQ (ParamSpec ("c", "C", juce::StringArray{"a", "b"}, 0).maxValue, 1.0f);
    // Count minus one would give 0 here and -1 for the empty list below. The maximum stays at 1 in
    // both cases, so the range keeps a width above zero.
    EXPECT_EQ (ParamSpec ("c", "C", juce::StringArray{"a"}, 0).maxValue, 1.0f);
    EXPECT_EQ (ParamSpec ("c", "C", juce::StringArray{}, 0).maxValue, 1.0f);
}

TEST (ParamSpec, SwitchIsOffWithUnitRange)
{
    const ParamSpec s ("bypass", "Bypass");
    EXPECT_EQ (s.type, ParamSpec::Type::Bool);
    EXPECT_EQ (s.minValue, 0.0f);
    EXPECT_EQ (s.maxValue, 1.0f);
    EXPECT_EQ (s.defaultValue, 0.0f);
}

TEST (ParamSpec, DefaultRecord)
{
    const ParamSpec p;
    EXPECT_TRUE (p.id.isEmpty());
    EXPECT_EQ (p.type, ParamSpec::Type::Float);
    EXPECT_EQ (p.minValue, 0.0f);
    EXPECT_EQ (p.maxValue, 1.0f);
    EXPECT_EQ (p.scale, ScaleKind::Auto);
}
} // namespace
