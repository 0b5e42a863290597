/*
 * Pins down the parameters as a host sees them: their order, ids, names, units, defaults, step
 * counts and texts, and how typed text turns into a value. One table holds the expected facts for
 * each parameter, and two smaller ones hold pairs of value and text. All the tests work on freshly
 * loaded instances, so current values must equal the defaults.
 */
#include "LoadedPlugin.h"

#include <gtest/gtest.h>

namespace
{
struct Expected
{
    const char* id;
    const char* name;
    const char* label;
    float defaultNormalised;
    int steps; // 0: continuous
    const char* shownAt0;
    const char* shownAt1;
    const char* shownAtDefault;
};

// Rows stand in host index order. The frequency scale is logarithmic: 900 Hz between 20 and 20000
// is ln(45) / ln(1000) = 0.55107. Note has eight choices, 0 to 7, so choice 4 lies at 4/7.
const Expected expected[] = {
    {"freq", "Frequency", "Hz", 0.55107f, 0, "20.0", "20000", "900"},
    {"res", "Resonance", "%", 0.35f, 0, "0.00", "100", "35.0"},
    {"depth", "Depth", "oct", 0.4f, 0, "0.00", "5.00", "2.00"},
    {"div", "Note", "", 4.0f / 7.0f, 8, "4 bars", "1/16", "1/4"},
    {"mix", "Mix", "%", 1.0f, 0, "0.00", "100", "100"},
    {"bypass", "Bypass", "", 0.0f, 2, "Off", "On", "Off"},
};

TEST (Parameters, SixInOrderWithIdsNamesRangesAndDefaults)
{
    auto instance = kqhost::load();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 6) << "no program, MIDI or wrapper bypass parameters";

    for (int i = 0; i < 6; ++i)
    {
        const auto& e = expected[i];
        // The cast is needed for getParameterID, which the plain parameter class lacks.
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (e.id);

        // JUCE's plug-in side derives the VST3 id from the string id.
        EXPECT_EQ ((juce::uint32) p->getParameterID().getLargeIntValue(),
                   juce::VST3ClientExtensions::convertJuceParameterId (e.id, true));
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_NEAR (p->getDefaultValue(), e.defaultNormalised, 1e-4f);
        EXPECT_NEAR (p->getValue(), e.defaultNormalised, 1e-4f);
        EXPECT_EQ (p->isDiscrete(), e.steps != 0);
        // A 0 in the table only marks a continuous parameter and is not a count to expect, so the
        // count is compared for discrete ones alone.
        if (e.steps != 0)
        {
            EXPECT_EQ (p->getNumSteps(), e.steps);
        }
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getText (0.0f, 1024), e.shownAt0);
        EXPECT_EQ (p->getText (1.0f, 1024), e.shownAt1);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), e.shownAtDefault);
    }

    ASSERT_NE (instance->getBypassParameter(), nullptr);
    // Bypass must be the very same object as the last listed parameter, not an extra one.
    EXPECT_EQ (instance->getBypassParameter(), params[5]);
}

TEST (Parameters, ShownAndTypedTexts)
{
    auto instance = kqhost::load();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 6);

    struct Shown
    {
        int index;
        float normalised;
        const char* text;
    };
    // Halfway on the logarithmic frequency scale is 20 * sqrt(1000) = 632.5, shown as 632. Depth
    // is linear up to 5 octaves, so 0.05 gives 0.25.
    const Shown shown[] = {
        {0, 0.5f, "632"},        {1, 0.5f, "50.0"},         {2, 0.05f, "0.25"},
        {3, 5.0f / 7.0f, "1/8"}, {3, 6.0f / 7.0f, "1/8 T"}, {4, 0.4f, "40.0"},
    };
    for (const auto& s : shown)
        EXPECT_EQ (params[s.index]->getText (s.normalised, 1024), s.text) << s.index << " at " << s.normalised;

    struct Typed
    {
        int index;
        const char* text;
        const char* shownAfter;
    };
    // Units, spaces and letter case don't matter, and k multiplies by 1000. Values beyond the
    // range stop at its ends, so "2k" for resonance gives 100, and text without a number ends at
    // the minimum.
    const Typed typed[] = {
        {0, "1.2k", "1200"},    {0, "  1.2 KHZ  ", "1200"}, {0, "900 Hz", "900"}, {0, "50000", "20000"},
        {0, "abc", "20.0"},     {0, "-5", "20.0"},          {1, "2k", "100"},     {1, "35 %", "35.0"},
        {2, "3.5 oct", "3.50"}, {4, "12.5", "12.5"},        {3, "1/2", "1/2"},
    };
    for (const auto& t : typed)
    {
        // The text goes to a normalised value and back to text, so one comparison covers both
        // reading and showing.
        const auto normalised = params[t.index]->getValueForText (t.text);
        EXPECT_EQ (params[t.index]->getText (normalised, 1024), t.shownAfter) << t.index << " '" << t.text << "'";
    }
}

} // namespace
