/*
 * Checks how parameter descriptions turn into host parameters: ranges, shown and typed texts,
 * defaults, order and repaired names. Most tests build a definition, let a ShellProcessor create
 * its JUCE parameters from it, and question those. Definitions assembled here get a probe engine
 * sized to their parameter count. The text and repair functions are also called directly, without
 * a processor. No audio runs, so no test here prepares its processor.
 */
#include "ShellFixtures.h"

#include <KqShell/HostParameters.h>

#include <gtest/gtest.h>

namespace
{
using kq::ParamSpec;

// The Lite's six parameters plus the time and level ranges other products use.
kq::PluginDefinition rangesDefinition()
{
    auto d = kq::makeDefinition();
    d.params.push_back (ParamSpec ("time", "Time", 0.0f, 1000.0f, 100.0f, "ms"));
    d.params.push_back (ParamSpec ("logtime", "Log time", 0.1f, 200.0f, 5.0f, "ms"));
    d.params.push_back (ParamSpec ("secs", "Seconds", 0.0f, 10.0f, 1.0f, "s"));
    d.params.push_back (ParamSpec ("gain", "Gain", -24.0f, 24.0f, 0.0f, "dB"));
    d.params.push_back (ParamSpec ("offset", "Offset", -200.0f, 200.0f, 0.0f, ""));
    auto log = std::make_shared<kqtest::ProbeLog>();
    // The count is captured when the lambda is built, so this must stay after the last push_back:
    // six Lite parameters plus five give 11 values for the probe to copy. The lambda shares
    // ownership of the log, which therefore outlives this function.
    d.createEngine = [log, n = (int) d.params.size()] { return std::make_unique<kqtest::ProbeEngine> (log, n); };
    return d;
}

enum class Check
{
    toNormal,   // value in its units -> host's 0..1
    fromNormal, // host's 0..1 -> value
    shown,      // value -> the text the host shows
    typed       // the text a user types -> value
};

// One row of the table. A field that the row's check does not read holds 0 or an empty text.
struct Case
{
    const char* id;
    Check check;
    double number;    // input for toNormal, fromNormal and shown
    const char* text; // input for typed, expected for shown
    double expected;  // for toNormal, fromNormal and typed
    // Largest allowed difference; 0 demands an exact match, as for values clamped to an end of the
    // range and for choice indices.
    double tolerance;
};

// The frequency rows follow a logarithmic law: halfway between 20 and 20000 is sqrt(20 * 20000) =
// 632.456, and 900 sits at ln(45) / ln(1000) = 0.551. A range that starts at 0 has no logarithm,
// so "time" uses a square law: sqrt(250 / 1000) = 0.5. "gain" is linear: (12 + 24) / 48 = 0.75.
TEST (HostParameters, RangesShownTextsAndTypedTexts)
{
    kq::ShellProcessor processor (rangesDefinition());

    // In the shown rows the size before rounding picks the number of decimals: 99.96 is below 100,
    // gets one decimal and reads "100.0", while 100 itself reads "100". The sign does not count,
    // so -150 has no decimals. In the typed rows a suffix is converted to the parameter's unit:
    // "0.15 s" is 150 for a parameter in ms, and "250 ms" is 0.25 for one in seconds. Text without
    // a usable number ends at the bottom of the range.
    const Case cases[] = {
        {"freq", Check::toNormal, 20, "", 0.0, 1e-6},
        {"freq", Check::toNormal, 20000, "", 1.0, 1e-6},
        {"freq", Check::toNormal, 632.456, "", 0.5, 1e-5},
        {"freq", Check::toNormal, 900, "", 0.551, 1e-3},
        {"freq", Check::fromNormal, 0.5, "", 632.456, 1e-2},
        {"freq", Check::toNormal, 5, "", 0.0, 0},       // below the range
        {"freq", Check::fromNormal, 1.5, "", 20000, 0}, // beyond 0..1
        {"res", Check::toNormal, 35, "", 0.35, 1e-6},
        {"time", Check::toNormal, 250, "", 0.5, 1e-6}, // square law from 0
        {"time", Check::fromNormal, 0.5, "", 250, 1e-3},
        {"logtime", Check::fromNormal, 0.5, "", 4.472, 1e-3}, // logarithmic above 0
        {"gain", Check::toNormal, 12, "", 0.75, 1e-6},        // decibels map linearly

        {"freq", Check::shown, 900, "900", 0, 0},
        {"freq", Check::shown, 20000, "20000", 0, 0},
        {"res", Check::shown, 35, "35.0", 0, 0},
        {"res", Check::shown, 100, "100", 0, 0},
        {"res", Check::shown, 99.96, "100.0", 0, 0},
        {"res", Check::shown, 9.996, "10.00", 0, 0},
        {"depth", Check::shown, 2, "2.00", 0, 0},
        {"depth", Check::shown, 0, "0.00", 0, 0},
        {"depth", Check::shown, 0.25, "0.25", 0, 0},
        {"gain", Check::shown, -24, "-24.0", 0, 0},
        {"gain", Check::shown, -3, "-3.00", 0, 0},
        {"offset", Check::shown, -150, "-150", 0, 0},
        {"div", Check::shown, 4, "1/4", 0, 0},

        {"freq", Check::typed, 0, "1.2k", 1200, 0.05},
        {"freq", Check::typed, 0, "  1.2 KHZ  ", 1200, 0.05},
        {"freq", Check::typed, 0, "900 Hz", 900, 0.05},
        {"freq", Check::typed, 0, "50000", 20000, 0.05},
        {"freq", Check::typed, 0, "abc", 20, 1e-3},
        {"freq", Check::typed, 0, "", 20, 1e-3},
        {"freq", Check::typed, 0, "-5", 20, 1e-3},
        {"freq", Check::typed, 0, "nan", 20, 1e-3},
        {"time", Check::typed, 0, "1.5 s", 1000, 1e-3}, // 1500 clamped to the range
        {"logtime", Check::typed, 0, "0.15 s", 150, 0.01},
        {"logtime", Check::typed, 0, "0.15s", 150, 0.01},
        {"logtime", Check::typed, 0, "0.1 sec", 100, 0.01},
        {"logtime", Check::typed, 0, "25", 25, 0.01},
        {"logtime", Check::typed, 0, "25 ms", 25, 0.01},
        {"secs", Check::typed, 0, "250 ms", 0.25, 1e-3},
        {"res", Check::typed, 0, "2k", 100, 1e-4},
        {"res", Check::typed, 0, "35 %", 35, 1e-4},
        {"div", Check::typed, 0, "1/8", 5, 0},
    };

    for (const auto& c : cases)
    {
        auto* p = processor.tree.getParameter (c.id);
        // Stops the test on an unknown id, because p is dereferenced below. It prints the id
        // itself, since the trace is set up one line later.
        ASSERT_NE (p, nullptr) << c.id;
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.number) + " '" + c.text + "'");

        switch (c.check)
        {
            case Check::toNormal:
                EXPECT_NEAR (p->convertTo0to1 ((float) c.number), c.expected, c.tolerance);
                break;
            case Check::fromNormal:
                EXPECT_NEAR (p->convertFrom0to1 ((float) c.number), c.expected, c.tolerance);
                break;
            case Check::shown:
                // getText takes a normalised value, so the number goes through the range and back
                // before it is formatted. The limit of 1024 characters keeps the text from being
                // cut.
                EXPECT_EQ (p->getText (p->convertTo0to1 ((float) c.number), 1024), c.text);
                break;
            case Check::typed:
                // getValueForText answers in 0..1, so the result is converted back to units before
                // comparing. That is where small rounding errors enter, hence the tolerances of
                // the typed rows.
                EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.expected, c.tolerance);
                break;
        }
    }
}

TEST (HostParameters, TextsFollowTheirRulesDirectly)
{
    // Without a parameter's round trip in between.
    EXPECT_EQ (kq::textFromValue (99.96f), "100.0");
    // The decimals are settled before rounding: 9.996 is below 10 and gets two, so it reads
    // "10.00" rather than "10.0".
    EXPECT_EQ (kq::textFromValue (9.996f), "10.00");
    EXPECT_EQ (kq::textFromValue (-3.0f), "-3.00");
    // The range reaches 5000 so that each result below, 2000 at most, lies inside it and shows the
    // unit conversion alone. The "time" range above would hide it, because 1500 ends at 1000
    // there.
    const ParamSpec ms ("t", "T", 0.0f, 5000.0f, 0.0f, "ms");
    EXPECT_FLOAT_EQ (kq::valueFromText (ms, "1.5 s"), 1500.0f);
    EXPECT_FLOAT_EQ (kq::valueFromText (ms, "1.5s"), 1500.0f);
    EXPECT_FLOAT_EQ (kq::valueFromText (ms, "2 sec"), 2000.0f);
    EXPECT_FLOAT_EQ (kq::valueFromText (ms, "250 ms"), 250.0f);
}

TEST (HostParameters, LiteLayoutInDefinitionOrder)
{
    kq::ShellProcessor processor (kq::makeDefinition());
    const auto& params = processor.getParameters();
    // Must stop the test on a mismatch, since the loop below indexes params from 0 to 5.
    ASSERT_EQ (params.size(), 6);

    const char* ids[] = {"freq", "res", "depth", "div", "mix", "bypass"};
    const char* labels[] = {"Hz", "%", "oct", "", "%", ""};
    const float defaults[] = {900, 35, 2, 4, 100, 0};

    for (int i = 0; i < 6; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, ids[i]);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getLabel(), labels[i]) << ids[i];
        // The default is stored normalised and is checked in units here. The next line checks the
        // current value of a fresh processor, which has to start at that default.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), defaults[i], 1e-3) << ids[i];
        EXPECT_NEAR (kqtest::paramValue (processor, ids[i]), defaults[i], 1e-3) << ids[i];
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (params[0]), nullptr);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (params[3])->choices.size(), 8);
    // The default 4 of "div" is an index counted from 0, so it names the fifth of the eight
    // choices.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (params[3])->getCurrentChoiceName(), "1/4");
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[5]), nullptr);
}

// A switch is on above 0.5 and not at it, so 0.5 gives off and 0.51 gives on. A choice default is
// cut to a whole index, so 3.9 selects 3. Setting defaultValue directly gets such fractions past
// the constructors.
TEST (HostParameters, DefaultsOfChoiceAndSwitchAreTruncatedAndStrict)
{
    kq::PluginDefinition d;
    ParamSpec half ("half", "Half");
    half.defaultValue = 0.5f;
    ParamSpec above ("above", "Above");
    above.defaultValue = 0.51f;
    // Five choices make index 4 valid, so a default rounded up from 3.9 would show as 4 instead of
    // being hidden by a clamp to the last index.
    ParamSpec choice ("pick", "Pick", juce::StringArray{"a", "b", "c", "d", "e"}, 0);
    choice.defaultValue = 3.9f;
    d.params = {half, above, choice};
    auto log = std::make_shared<kqtest::ProbeLog>();
    d.createEngine = [log] { return std::make_unique<kqtest::ProbeEngine> (log, 3); };

    kq::ShellProcessor processor (d);
    EXPECT_FALSE (dynamic_cast<juce::AudioParameterBool*> (processor.tree.getParameter ("half"))->get());
    EXPECT_TRUE (dynamic_cast<juce::AudioParameterBool*> (processor.tree.getParameter ("above"))->get());
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (processor.tree.getParameter ("pick"))->getIndex(), 3);
}

TEST (HostParameters, NamesChoicesAndLabelsAreRepairedButIdsAreNot)
{
    const auto misread = juce::String::charToString (0xc2) + juce::String::charToString (0xb0); // a degree sign read byte-wise
    // The degree sign is U+00B0, encoded in UTF-8 as the bytes C2 B0; these are the two characters
    // of misread.
    const auto degree = juce::String::charToString (0xb0);

    kq::PluginDefinition d;
    d.params = {ParamSpec ("ph" + misread, "Phase" + misread, 0.0f, 180.0f, 0.0f, misread),
                ParamSpec ("pick", "Pick", juce::StringArray{"90" + misread, "b"}, 0)};
    auto log = std::make_shared<kqtest::ProbeLog>();
    d.createEngine = [log] { return std::make_unique<kqtest::ProbeEngine> (log, 2); };

    kq::ShellProcessor processor (d);
    // The lookup uses the misread id unchanged, so it would find nothing if ids were repaired too.
    // Ids are the keys under which hosts and saved states know a parameter, so altering one would
    // cut it off from them.
    auto* phase = processor.tree.getParameter ("ph" + misread);
    ASSERT_NE (phase, nullptr);
    EXPECT_EQ (phase->getName (100), "Phase" + degree);
    EXPECT_EQ (phase->getLabel(), degree);
    auto* pick = dynamic_cast<juce::AudioParameterChoice*> (processor.tree.getParameter ("pick"));
    EXPECT_EQ (pick->choices[0], "90" + degree);
}

TEST (HostParameters, RepairUtf8UndoesOnlyAByteWiseMisreading)
{
    const auto ch = [] (juce::juce_wchar c) { return juce::String::charToString (c); };

    struct Row
    {
        const char* what;
        juce::String in, out;
    };
    // A repair needs a text whose characters can all be bytes and whose bytes form valid UTF-8. C3
    // A9 decodes to (3 << 6) + 0x29 = E9. A lone C3 lacks its second byte, and U+2013 cannot be a
    // byte, so the whole text stays, including a pair that could be decoded.
    const Row rows[] = {
        {"A-circumflex + degree becomes the degree sign", ch (0xc2) + ch (0xb0), ch (0xb0)},
        {"a proper degree sign stays", ch (0xb0), ch (0xb0)},
        {"a character above 255 leaves the text alone", ch (0xc2) + ch (0xb0) + ch (0x2013), ch (0xc2) + ch (0xb0) + ch (0x2013)},
        {"a lone lead byte stays", ch (0xc3), ch (0xc3)},
        {"plain ASCII stays", "Frequency", "Frequency"},
        {"empty stays", "", ""},
        {"a misread e-acute inside a word", "Caf" + ch (0xc3) + ch (0xa9), "Caf" + ch (0xe9)},
    };

    for (const auto& r : rows)
        EXPECT_EQ (kq::repairUtf8 (r.in), r.out) << r.what;
}

} // namespace
