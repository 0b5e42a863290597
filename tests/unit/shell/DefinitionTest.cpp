/*
 * Pins down the plugin definition: first the bare record, then the one makeDefinition() builds for
 * the Lite with its parameters, flags, page files and engine factory. Expected values are written
 * out here, so a change in the engine's table shows up as a failure. Later tests call
 * makeDefinition() and createEngine() twice, to show that records agree and that engines share no
 * state.
 */
#include <KqShell/LiteEngine.h>
#include <KqShell/PluginDefinition.h>
#include <engine/RendaxEngine.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using kq::ParamSpec;
using kq::PluginDefinition;

TEST (Definition, DefaultRecordIsEmptyAndUnflagged)
{
    const PluginDefinition d;
    EXPECT_EQ (d.width, 900);
    EXPECT_EQ (d.height, 660);
    EXPECT_TRUE (d.params.empty());
    EXPECT_EQ (d.bypassId, "bypass");
    // The flags are joined with ||, so a failure says that at least one is set but not which.
    EXPECT_FALSE (d.engineHandlesBypass || d.hasSidechain || d.wantsMidi || d.outputOnly || d.noAudio);
    EXPECT_EQ (d.resourceNames, nullptr);
    EXPECT_EQ (d.resourceCount, 0);
    EXPECT_EQ (d.getResource, nullptr);
    EXPECT_EQ (d.getOriginalFilename, nullptr);
    // createEngine holds no callable yet, and an empty std::function converts to false.
    EXPECT_FALSE (d.createEngine);
}

// One expected parameter in plain literals. The rows follow the order of the definition's list,
// because the test compares the two by index.
struct ParamRow
{
    const char* id;
    const char* name;
    ParamSpec::Type type;
    float minValue, maxValue, defaultValue;
    const char* unit;
    kq::ScaleKind scale;
};

TEST (Definition, LiteDeclaresItsSixParametersFlagsAndSize)
{
    const auto d = kq::makeDefinition();
    EXPECT_EQ (d.width, 900);
    EXPECT_EQ (d.height, 560);
    EXPECT_EQ (d.bypassId, "bypass");
    EXPECT_TRUE (d.engineHandlesBypass);
    EXPECT_FALSE (d.hasSidechain || d.wantsMidi || d.outputOnly || d.noAudio);

    // What hosts see, written out: the Lite takes all but the names from the engine's table, so
    // a change there that would reach the host or a saved project fails here.
    using T = ParamSpec::Type;
    using S = kq::ScaleKind;
    const ParamRow rows[] = {
        {"freq", "Frequency", T::Float, 20, 20000, 900, "Hz", S::Log}, {"res", "Resonance", T::Float, 0, 100, 35, "%", S::Linear},
        {"depth", "Depth", T::Float, 0, 5, 2, "oct", S::Linear},       {"div", "Note", T::Choice, 0, 7, 4, "", S::Auto},
        {"mix", "Mix", T::Float, 0, 100, 100, "%", S::Linear},         {"bypass", "Bypass", T::Bool, 0, 1, 0, "", S::Auto},
    };

    // Must stop the test on a mismatch, since the loop uses the same index for rows and would read
    // past its end if params were longer.
    ASSERT_EQ (d.params.size(), std::size (rows));
    for (size_t i = 0; i < d.params.size(); ++i)
    {
        const auto& param = d.params[i];
        const auto& row = rows[i];
        // Adds the parameter id to every failure in this pass, which the bare comparisons below
        // would not show.
        SCOPED_TRACE (row.id);
        EXPECT_EQ (param.id, row.id);
        EXPECT_EQ (param.name, row.name);
        EXPECT_EQ (param.type, row.type);
        EXPECT_FLOAT_EQ (param.minValue, row.minValue);
        EXPECT_FLOAT_EQ (param.maxValue, row.maxValue);
        EXPECT_FLOAT_EQ (param.defaultValue, row.defaultValue);
        EXPECT_EQ (param.unit, row.unit);
        EXPECT_EQ (param.scale, row.scale);
        if (param.type != T::Choice)
        {
            EXPECT_TRUE (param.choices.isEmpty());
        }
    }

    // The order matters as much as the text, because the value is an index into this list: the
    // default 4 selects "1/4". Moving an entry would change what an existing index means.
    EXPECT_EQ (d.params[3].choices, (juce::StringArray{"4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8", "1/8 T", "1/16"}));
    EXPECT_EQ (d.params[3].choices[4], "1/4");
    // The bypass is found by id, so the definition's bypassId has to equal the id of a declared
    // parameter.
    EXPECT_EQ (d.params[5].id, d.bypassId);
}

TEST (Definition, LitePointsAtTheStoredPageFiles)
{
    const auto d = kq::makeDefinition();
    // These stop the test on null, because the pointers are called and indexed below.
    ASSERT_NE (d.resourceNames, nullptr);
    ASSERT_NE (d.getResource, nullptr);
    ASSERT_NE (d.getOriginalFilename, nullptr);
    EXPECT_EQ (d.resourceCount, 15);

    EXPECT_STREQ (d.getOriginalFilename ("index_html"), "index.html");
    EXPECT_STREQ (d.getOriginalFilename ("kqhost_js"), "kq-host.js");

    bool sawIndex = false;
    for (int i = 0; i < d.resourceCount; ++i)
    {
        // Starts at -1 so that a lookup which never writes the size fails the check for more than
        // 0.
        int size = -1;
        EXPECT_NE (d.getResource (d.resourceNames[i], size), nullptr) << d.resourceNames[i];
        EXPECT_GT (size, 0) << d.resourceNames[i];
        // Compares the text with strcmp, since == on two char pointers would compare addresses.
        // Once the page is found, the flag stays true.
        sawIndex = sawIndex || std::strcmp (d.resourceNames[i], "index_html") == 0;
    }
    EXPECT_TRUE (sawIndex);
}

TEST (Definition, EveryCallGivesAnEqualRecordWithItsOwnFactory)
{
    const auto a = kq::makeDefinition();
    const auto b = kq::makeDefinition();

    ASSERT_EQ (a.params.size(), b.params.size());
    for (size_t i = 0; i < a.params.size(); ++i)
    {
        const auto &x = a.params[i], &y = b.params[i];
        EXPECT_TRUE (x.id == y.id && x.name == y.name && x.type == y.type && x.unit == y.unit && x.scale == y.scale &&
                     x.choices == y.choices);
        EXPECT_FLOAT_EQ (x.minValue, y.minValue);
        EXPECT_FLOAT_EQ (x.maxValue, y.maxValue);
        EXPECT_FLOAT_EQ (x.defaultValue, y.defaultValue);
    }
    EXPECT_EQ (a.width, b.width);
    EXPECT_EQ (a.height, b.height);
    EXPECT_EQ (a.bypassId, b.bypassId);
    EXPECT_EQ (a.engineHandlesBypass, b.engineHandlesBypass);
    // Compares addresses, not contents: both records must point at the same resource table. The
    // createEngine members are left out, as two std::function objects cannot be compared with each
    // other.
    EXPECT_EQ (a.resourceNames, b.resourceNames);
    EXPECT_EQ (a.resourceCount, b.resourceCount);
    EXPECT_EQ (a.getResource, b.getResource);
    EXPECT_EQ (a.getOriginalFilename, b.getOriginalFilename);
}

TEST (Definition, FactoryMakesIndependentLiteEngines)
{
    const auto d = kq::makeDefinition();
    auto first = d.createEngine();
    auto second = d.createEngine();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (first.get(), second.get());

    // The factory's result is cast down to reach getInner(). A different engine type would give
    // null, so both pointers are asserted before use.
    auto* liteA = dynamic_cast<kq::LiteEngine*> (first.get());
    auto* liteB = dynamic_cast<kq::LiteEngine*> (second.get());
    ASSERT_NE (liteA, nullptr);
    ASSERT_NE (liteB, nullptr);
    // Different outer objects could still share one inner engine, so the inner addresses are
    // compared as well.
    EXPECT_NE (&liteA->getInner(), &liteB->getInner());
    EXPECT_NE (dynamic_cast<rendax::EngineT<0>*> (&liteA->getInner()), nullptr);
    EXPECT_NE (dynamic_cast<rendax::EngineT<0>*> (&liteB->getInner()), nullptr);

    // Preparing one leaves the other unprepared.
    const float lite[] = {900, 35, 2, 4, 100, 0};
    // The values follow the parameter order of the definition: freq, res, depth, div, mix, bypass.
    // Only the first engine is prepared and updated, so its latency of 83 samples against 0 for
    // the second shows that no state crosses over.
    liteA->prepare (48000.0, 256, 2);
    liteA->updateParams (lite);
    EXPECT_EQ (liteA->latencySamples(), 83);
    EXPECT_EQ (liteB->latencySamples(), 0);
}

TEST (Definition, EmptyFactoryCannotYieldAnEngine)
{
    const PluginDefinition d;
    // Calling an empty std::function throws std::bad_function_call, so a definition without a
    // factory fails with an exception instead of returning a null engine.
    EXPECT_THROW (d.createEngine(), std::bad_function_call);
}

} // namespace
