/*
 * Checks the map that expands the Lite's few values into the full settings array, and the
 * LiteEngine that applies it in front of an inner engine. A map starts from the full table's
 * defaults, overwrites fixed settings and copies bound Lite values into their slots. The map tests
 * expand value lists through one helper and compare slots. The LiteEngine tests pass short arrays
 * in and read from a ProbeLog what the inner engine received.
 */
#include "ShellFixtures.h"

#include <KqShell/LiteEngine.h>
#include <engine/RendaxParams.h>
#include <vst3/Source/Plugin.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
namespace s = rendax::setting;

// Runs a map over one list of Lite values and returns the whole settings array. The map gets bare
// pointers, so lite must hold a value for each Lite parameter of the map.
std::vector<float> expand (const kq::ParamMap& map, std::vector<float> lite)
{
    // Slots start at -1, so one that applyMap failed to write stands out instead of passing as a
    // plausible 0.
    std::vector<float> full (map.defaults.size(), -1.0f);
    map.applyMap (lite.data(), full.data());
    return full;
}

TEST (LiteMap, BindsSixValuesAndFixesTheRest)
{
    const auto map = kq::makeLiteMap();
    const auto table = rendax::makeParams();
    // Both arrays are indexed with the same setting constants below, which needs equal sizes.
    ASSERT_EQ (map.defaults.size(), table.size());

    const auto defaults = expand (map, {900, 35, 2, 4, 100, 0});
    // Differs from the Lite defaults in each of the six values. A setting that ignores its binding
    // is caught here even if its own default equals the Lite default.
    const auto moved = expand (map, {1000, 50, 3.5f, 7, 25, 1});

    struct Fixed
    {
        int index;
        float value;
    };
    // These are checked in both expansions, so a fixed value must hold however the Lite values
    // move.
    const Fixed fixed[] = {{s::type, 0}, {s::circuit, 0}, {s::slope, 1}, {s::shape, 0}, {s::sync, 1}, {s::key, 0}};
    const int bound[] = {s::freq, s::res, s::depth, s::div, s::mix, s::bypass};
    const float boundDefaults[] = {900, 35, 2, 4, 100, 0};
    const float boundMoved[] = {1000, 50, 3.5f, 7, 25, 1};

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (defaults[(size_t) bound[i]], boundDefaults[i]) << table[(size_t) bound[i]].id;
        EXPECT_EQ (moved[(size_t) bound[i]], boundMoved[i]) << table[(size_t) bound[i]].id;
    }

    for (const auto& f : fixed)
    {
        EXPECT_EQ (defaults[(size_t) f.index], f.value) << table[(size_t) f.index].id;
        EXPECT_EQ (moved[(size_t) f.index], f.value) << table[(size_t) f.index].id;
    }

    // Neither fixed nor bound: the table's defaults, whatever the Lite values.
    const int untouched[] = {s::drive, s::rate, s::amount, s::out, s::tempo, s::phase, s::sens, s::attack, s::release};
    for (auto index : untouched)
    {
        EXPECT_EQ (defaults[(size_t) index], table[(size_t) index].defaultValue) << table[(size_t) index].id;
        EXPECT_EQ (moved[(size_t) index], table[(size_t) index].defaultValue) << table[(size_t) index].id;
    }
}

// Each Lite value is copied unchanged, so the setting it lands in must read it the same way.
TEST (LiteMap, EachLiteValueLandsInASettingOfTheSameRangeAndChoices)
{
    const auto map = kq::makeLiteMap();
    const auto lite = kq::makeLiteParams();
    const auto table = rendax::makeParams();

    for (size_t i = 0; i < lite.size(); ++i)
    {
        SCOPED_TRACE (lite[i].id);
        std::vector<float> values (lite.size(), -1.0f);
        // One value at a time carries a marker far outside the ordinary ranges and the others are
        // -1. The slot where the marker turns up shows which setting the value is bound to,
        // without naming the binding in the test.
        values[i] = -12345.0f;
        const auto full = expand (map, values);
        const auto landed = std::find (full.begin(), full.end(), -12345.0f);
        ASSERT_NE (landed, full.end());
        // The expanded array has the order of the table, so the marker's offset is also the index
        // of its setting.
        const auto& setting = table[(size_t) (landed - full.begin())];

        EXPECT_EQ (setting.id, lite[i].id);
        EXPECT_EQ (setting.type, lite[i].type);
        EXPECT_EQ (setting.minValue, lite[i].minValue);
        EXPECT_EQ (setting.maxValue, lite[i].maxValue);
        EXPECT_EQ (setting.unit, lite[i].unit);
        EXPECT_EQ (setting.choices, lite[i].choices);
    }
}

// Two Lite values and three settings with the defaults 1, 2 and 3, and no bindings yet. A setting
// left alone is therefore recognised by its own number.
kq::ParamMap smallMap()
{
    const std::vector<kq::ParamSpec> lite{{"x", "X", 0, 1, 0, ""}, {"y", "Y", 0, 1, 0, ""}};
    const std::vector<kq::ParamSpec> full{{"a", "A", 0, 9, 1, ""}, {"b", "B", 0, 9, 2, ""}, {"c", "C", 0, 9, 3, ""}};
    return kq::ParamMap (lite, full);
}

TEST (LiteMap, LaterBindingToTheSameSettingWins)
{
    auto map = smallMap();
    map.addBinding ("x", "b").addBinding ("y", "b");
    // Bindings are applied in the order they were added: b receives 10 from x, then 20 from y,
    // while a and c keep 1 and 3. Both inputs lie outside the declared ranges and arrive
    // unchanged, so the map does not clamp.
    EXPECT_EQ (expand (map, {10, 20}), (std::vector<float>{1, 20, 3}));
}

TEST (LiteMap, UnknownIdsAreRefused)
{
    struct Case
    {
        const char* what;
        void (*build) (kq::ParamMap&);
    };
    const Case cases[] = {
        {"binding from an unknown Lite id", [] (kq::ParamMap& m) { m.addBinding ("z", "a"); }},
        {"binding to an unknown setting", [] (kq::ParamMap& m) { m.addBinding ("x", "d"); }},
        {"ids are case-sensitive", [] (kq::ParamMap& m) { m.addBinding ("x", "A"); }},
        {"fixing an unknown setting", [] (kq::ParamMap& m) { m.fix ("d", 7); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh map for each case keeps one refusal from hiding the effect of another.
        auto map = smallMap();
        c.build (map);
        EXPECT_TRUE (map.bindings.empty());
        // A refused fix leaves no trace in the bindings, so the expansion has to show that it
        // changed nothing.
        EXPECT_EQ (expand (map, {10, 20}), (std::vector<float>{1, 2, 3}));
    }

    // The known ids of the same map still work after a refusal.
    auto map = smallMap();
    // A refused call still returns the map, so the chain goes on: y puts 20 into c, a is fixed at
    // 5, and b keeps its default 2.
    map.addBinding ("z", "a").addBinding ("y", "c").fix ("d", 7).fix ("a", 5);
    EXPECT_EQ (expand (map, {10, 20}), (std::vector<float>{5, 2, 20}));
}

TEST (LiteMap, ExpandsLiteValuesWithTheLiteDefaultsForMissingOnes)
{
    const auto map = kq::makeLiteMap();
    const std::vector<float> defaults{900, 35, 2, 4, 100, 0};

    EXPECT_EQ (kq::expandLiteValues ({}), expand (map, defaults));
    // Given values count from the front. The two here replace freq and res, and the remaining four
    // come from the Lite defaults.
    EXPECT_EQ (kq::expandLiteValues ({1000, 50}), expand (map, {1000, 50, 2, 4, 100, 0}));
    EXPECT_EQ (kq::expandLiteValues ({1000, 50, 3.5f, 7, 25, 1}), expand (map, {1000, 50, 3.5f, 7, 25, 1}));
}

struct LiteOverProbe : ::testing::Test
{
    // Must be declared before lite, because members are initialised in this order and the probe
    // engine takes a share of the log.
    std::shared_ptr<kqtest::ProbeLog> log = std::make_shared<kqtest::ProbeLog>();
    // 21 is the number of settings named in the first test: six bound, six fixed and nine
    // untouched. It stays below the 32 values a ProbeLog can hold.
    kq::LiteEngine lite{kq::makeLiteMap(), std::make_unique<kqtest::ProbeEngine> (log, 21)};
    const std::vector<float> values{1000, 50, 3.5f, 7, 25, 1};
};

// Each of the four calls takes the six Lite values and must hand the inner engine the full array.
// The probe records them in separate arrays, so a call that passed the short array on, or expanded
// it differently, is caught on its own.
TEST_F (LiteOverProbe, EveryOperationSeesTheSameExpandedValues)
{
    const auto expected = expand (kq::makeLiteMap(), values);

    lite.prepare (48000.0, 256, 2);
    lite.updateParams (values.data());
    lite.idle (values.data());
    lite.tailSeconds (values.data());
    juce::AudioBuffer<float> block (2, 32);
    block.clear();
    lite.process (block, values.data(), {});

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (log->processValues[i], expected[i]) << i;
        EXPECT_EQ (log->idleValues[i], expected[i]) << i;
        EXPECT_EQ (log->tailValues[i], expected[i]) << i;
        EXPECT_EQ (log->updateValues[i], expected[i]) << i;
    }
}

TEST_F (LiteOverProbe, ForwardsStateMessagesAndAnswersButNotMidi)
{
    log->state = "inner state";
    log->latency = 42;
    log->tail = 1.5;
    EXPECT_EQ (lite.getState(), "inner state");
    lite.setState ("restored");
    EXPECT_EQ (log->restored, "restored");
    EXPECT_EQ (lite.latencySamples(), 42);
    EXPECT_EQ (lite.updateParams (values.data()), 42);
    EXPECT_DOUBLE_EQ (lite.tailSeconds (values.data()), 1.5);

    lite.handleMessage (juce::var ("hello"));
    EXPECT_EQ (log->lastMessage.toString(), "hello");

    const float key[4] = {};
    lite.setSidechain (key, nullptr);
    // Compares addresses: LiteEngine passes the key pointers through without copying the samples.
    EXPECT_EQ (log->keyLeft, key);
    EXPECT_EQ (log->keyRight, nullptr);

    juce::DynamicObject telemetry;
    lite.writeTelemetry (telemetry);
    EXPECT_TRUE (telemetry.hasProperty ("probe"));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // MIDI stops at LiteEngine; the probe counts each processMidi call that reaches it, so the
    // count has to stay 0.
    lite.processMidi (midi, 32, values.data(), {});
    EXPECT_EQ (log->midiCalls, 0);

    // The log starts with rate 0, block size 0 and -1 channels, so these values can come from this
    // call alone.
    lite.prepare (96000.0, 64, 1);
    EXPECT_EQ (log->preparedRate, 96000.0);
    EXPECT_EQ (log->preparedBlock, 64);
    EXPECT_EQ (log->preparedChannels, 1);
}

} // namespace
