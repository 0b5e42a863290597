/*
 * Drives the bridge between the web page and the processor with the messages a page would send,
 * and checks what comes out on each side. Incoming messages carry a type, an id and a value, and
 * end up as parameter changes, host gestures, editor resizes or stored page state. In the other
 * direction the bridge builds a state object from the processor and emits it, though only after
 * the page has reported ready. The fixture catches emitted states, resizes and gestures in lists,
 * so a test can compare both content and order.
 */
#include <KqShell/PageProtocol.h>
#include <KqShell/ShellProcessor.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::var message (std::initializer_list<std::pair<const char*, juce::var>> props)
{
    // The counted pointer owns the object while it is filled. The returned var takes its own
    // reference, which keeps the object alive after this one is gone.
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    for (auto& [k, v] : props)
        o->setProperty (k, v);
    return juce::var (o.get());
}

// Writes down what a host would hear, in order, as "begin", "set" and "end" followed by the
// parameter's id. Values are left out, because the tests read those from the parameter itself. The
// processor pointer must be set before the first event arrives, since looking up a name goes
// through it.
struct GestureLog final : juce::AudioProcessorListener
{
    std::vector<juce::String> events;
    juce::AudioProcessor* processor = nullptr;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ("set " + name (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + name (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + name (index));
    }

    juce::String name (int index) const
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor->getParameters()[index])->paramID;
    }
};

struct PageProtocol : ::testing::Test
{
    // Members are destroyed in reverse order, so the bridge goes before the processor it refers
    // to. The gesture log goes before the processor too, which is why TearDown has to unregister
    // it first.
    kq::ShellProcessor processor;
    kq::PageBridge bridge{processor};
    std::vector<juce::var> emitted;
    std::vector<std::pair<int, int>> resizes;
    GestureLog gestures;
    double fitting = 1.6;

    void SetUp() override
    {
        bridge.emitState = [this] (const juce::var& s) { emitted.push_back (s); };
        // The bridge asks for the fitting scale through this callback, which reads the member at
        // each call. A test can therefore change it between two messages.
        bridge.fittingScale = [this] { return fitting; };
        bridge.resizeEditor = [this] (int w, int h) { resizes.emplace_back (w, h); };
        gestures.processor = &processor;
        processor.addListener (&gestures);
    }

    void TearDown() override { processor.removeListener (&gestures); }

    float value (const char* id)
    {
        auto* p = processor.tree.getParameter (id);
        // The parameter holds a normalised 0 to 1 value; the conversion gives it back in its own
        // units, such as Hz or a choice index.
        return p->convertFrom0to1 (p->getValue());
    }

    void send (const char* type, const char* id, const juce::var& v)
    {
        bridge.handlePageMessage (message ({{"t", type}, {"id", id}, {"v", v}}));
    }
};

// Sends one value after another to the same processor and compares the parameter in its own units.
// The tolerance is relative to the expected value, so an expected 0 has to match exactly.
TEST_F (PageProtocol, SetLimitsToTheRangeAndIgnoresWrongTypes)
{
    struct Case
    {
        const char* what;
        const char* id;
        juce::var v;
        const char* checked;
        float expected;
    };
    // The rows build on each other and must keep their order. Text leaves freq at the 20 that the
    // row before it set, NaN leaves bypass at the 1 from the row before, and the two bad ids
    // expect the 1000 that the 64-bit row stored.
    const Case cases[] = {
        {"freq beyond its range", "freq", 50000, "freq", 20000.0f},
        {"freq as true reads 1, limited up to 20 Hz", "freq", true, "freq", 20.0f},
        {"freq as text is ignored", "freq", "900", "freq", 20.0f},
        {"freq as a double", "freq", 440.5, "freq", 440.5f},
        {"freq as a 64-bit integer", "freq", (juce::int64) 1000, "freq", 1000.0f},
        {"res below its range", "res", -5, "res", 0.0f},
        {"div choice index", "div", 6, "div", 6.0f},
        {"div beyond the choices", "div", 12, "div", 7.0f},
        {"bypass as 1", "bypass", 1, "bypass", 1.0f},
        {"bypass as false", "bypass", false, "bypass", 0.0f},
        {"bypass as true", "bypass", true, "bypass", 1.0f},
        {"NaN changes nothing", "bypass", std::numeric_limits<double>::quiet_NaN(), "bypass", 1.0f},
        {"an unknown id changes nothing", "Freq", 100, "freq", 1000.0f},
        {"an empty id changes nothing", "", 100, "freq", 1000.0f},
    };
    for (const auto& c : cases)
    {
        send ("set", c.id, c.v);
        EXPECT_NEAR (value (c.checked), c.expected, c.expected * 1e-5f) << c.what;
    }
}

TEST_F (PageProtocol, SetOutsideAGestureGetsItsOwnGesture)
{
    // With no grab open, the bridge wraps the single change in a begin and an end, so the host
    // still sees a complete gesture.
    send ("set", "div", 2);
    ASSERT_EQ (gestures.events.size(), 3u);
    EXPECT_EQ (gestures.events[0], "begin div");
    EXPECT_EQ (gestures.events[1], "set div");
    EXPECT_EQ (gestures.events[2], "end div");

    gestures.events.clear();
    // Inside a grab the sets must not open gestures of their own: two changes share one begin and
    // one end.
    send ("grab", "freq", true);
    send ("set", "freq", 500);
    send ("set", "freq", 600);
    send ("grab", "freq", false);
    const std::vector<juce::String> expected{"begin freq", "set freq", "set freq", "end freq"};
    EXPECT_EQ (gestures.events, expected);
}

TEST_F (PageProtocol, GrabOpensOneGestureAndClosesIt)
{
    send ("grab", "freq", true);
    // The id is already held, so the second grab opens nothing and the list of grabbed ids still
    // has one entry. A second release is ignored in the same way, and so is an id without a
    // parameter.
    send ("grab", "freq", true);
    EXPECT_EQ (bridge.getGrabbedIds(), juce::StringArray ("freq"));
    send ("grab", "freq", 1); // a number, not a bool: ignored
    send ("grab", "freq", false);
    send ("grab", "freq", false);
    send ("grab", "nothing", true);
    const std::vector<juce::String> expected{"begin freq", "end freq"};
    EXPECT_EQ (gestures.events, expected);
    EXPECT_TRUE (bridge.getGrabbedIds().isEmpty());
}

TEST_F (PageProtocol, OpenGesturesEndWhenTheEditorGoes)
{
    send ("grab", "freq", true);
    send ("grab", "res", true);
    // The page never released either control. A host would otherwise be left with two begun
    // gestures that have no end.
    bridge.endOpenGestures();
    const std::vector<juce::String> expected{"begin freq", "begin res", "end freq", "end res"};
    EXPECT_EQ (gestures.events, expected);
}

TEST_F (PageProtocol, ZoomResizesWithinTheLimits)
{
    fitting = 1.1;
    send ("zoom", "", 1.25);
    fitting = 1.6;
    send ("zoom", "", 1.25);
    send ("zoom", "", 0.1);
    send ("zoom", "", 1);
    send ("zoom", "", "1.25");
    send ("zoom", "", (juce::int64) 1);
    send ("zoom", "", std::numeric_limits<double>::infinity());
    fitting = 3.0;
    send ("zoom", "", 3.5);
    // Eight messages give five resizes. The text and the infinity add none, and 1 sent as an int
    // and then as a 64-bit integer accounts for a single 900 x 560. The last request, 3.5, stops
    // at scale 2 although the display would fit 3.
    const std::vector<std::pair<int, int>> expected{{990, 616}, {1125, 700}, {450, 280}, {900, 560}, {1800, 1120}};
    EXPECT_EQ (resizes, expected);
}

TEST_F (PageProtocol, UiStateKeepsItsFirst8000Characters)
{
    // The two letters show which end is cut: a stored "b" would mean that the beginning was not
    // what was kept.
    send ("ui", "", juce::String::repeatedString ("a", 8000) + juce::String::repeatedString ("b", 1000));
    EXPECT_EQ (processor.getUiState().length(), 8000);
    EXPECT_FALSE (processor.getUiState().containsChar ('b'));
    // A value that is not text leaves the stored state alone. Turned into text it would have a
    // length of 2.
    send ("ui", "", 42);
    EXPECT_EQ (processor.getUiState().length(), 8000);
}

// Covers values that are no object, a type in the wrong case, an unknown type and a set wrapped
// inside another message. None of them may mark the page ready, emit a state or open a gesture.
TEST_F (PageProtocol, MalformedMessagesAreIgnored)
{
    bridge.handlePageMessage (juce::var ("ready"));
    bridge.handlePageMessage (juce::var (3));
    bridge.handlePageMessage (juce::var());
    bridge.handlePageMessage (message ({{"t", "Ready"}}));
    bridge.handlePageMessage (message ({{"t", "unknown"}, {"v", 1}}));
    bridge.handlePageMessage (message ({{"t", "msg"}, {"v", message ({{"type", "set"}, {"k", "freq"}, {"v", 1}})}}));
    EXPECT_FALSE (bridge.isPageReady());
    EXPECT_TRUE (emitted.empty());
    EXPECT_TRUE (gestures.events.empty());
}

TEST_F (PageProtocol, NothingIsPushedBeforeReadyAndReadyBringsAFullPush)
{
    // Pushes asked for before the page is ready are dropped, not queued: after "ready" exactly one
    // state has been emitted.
    bridge.pushState (false);
    bridge.pushState (true);
    EXPECT_TRUE (emitted.empty());

    bridge.handlePageMessage (message ({{"t", "ready"}}));
    ASSERT_EQ (emitted.size(), 1u);
    const auto& full = emitted[0];
    for (const char* key : {"ui", "sr", "standalone"})
        EXPECT_TRUE (full.hasProperty (key)) << key;
    EXPECT_FALSE ((bool) full["standalone"]);

    // An ordinary push leaves out the three keys that only a full one carries, so the page has to
    // remember them from the first push.
    bridge.pushState (false);
    ASSERT_EQ (emitted.size(), 2u);
    for (const char* key : {"ui", "sr", "standalone"})
        EXPECT_FALSE (emitted[1].hasProperty (key)) << key;
}

TEST_F (PageProtocol, StateObjectShape)
{
    // The numbers are binary fractions that a float holds exactly, so the comparisons below need
    // no tolerance after the widening to double.
    processor.peak.store (0.5f);
    processor.rms.store (0.25f);
    processor.bpm.store (128.0f);
    processor.playing.store (true);
    processor.ppq.store (16.5);
    processor.hasPos.store (true);
    processor.setUiState ("{\"page\":1}");

    const auto state = bridge.makeState (true);
    const auto* root = state.getDynamicObject();
    ASSERT_NE (root, nullptr);

    // Properties stay in the order in which they were added, so comparing by index pins the order
    // as well as the names. A new key has to be added here and to the count.
    const char* order[] = {"p", "x", "peak", "rms", "clip", "bpm", "playing", "ppq", "hasPos", "ui", "sr", "standalone"};
    ASSERT_EQ (root->getProperties().size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (root->getProperties().getName (i).toString(), order[i]);

    const auto p = state["p"];
    const char* ids[] = {"freq", "res", "depth", "div", "mix", "bypass"};
    ASSERT_EQ (p.getDynamicObject()->getProperties().size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (p.getDynamicObject()->getProperties().getName (i).toString(), ids[i]);
    EXPECT_TRUE (p["freq"].isDouble());
    EXPECT_NEAR ((double) p["freq"], 900.0, 1e-3); // the default as the normalised parameter holds it
    EXPECT_EQ ((double) p["res"], 35.0);
    EXPECT_EQ ((double) p["depth"], 2.0);
    EXPECT_TRUE (p["div"].isInt());
    EXPECT_EQ ((int) p["div"], 4);
    EXPECT_EQ ((double) p["mix"], 100.0);
    EXPECT_TRUE (p["bypass"].isBool());
    EXPECT_FALSE ((bool) p["bypass"]);

    EXPECT_EQ (state["x"]["type"].toString(), "meter");
    EXPECT_EQ ((double) state["peak"], 0.5);
    EXPECT_EQ ((double) state["rms"], 0.25);
    EXPECT_EQ ((double) state["clip"], 1.0);
    EXPECT_EQ ((double) state["bpm"], 128.0);
    EXPECT_TRUE ((bool) state["playing"]);
    EXPECT_EQ ((double) state["ppq"], 16.5);
    EXPECT_TRUE ((bool) state["hasPos"]);
    EXPECT_EQ (state["ui"].toString(), "{\"page\":1}");

    // The peak is taken by each push; the rms repeats.
    const auto next = bridge.makeState (false);
    EXPECT_EQ ((double) next["peak"], 0.0);
    EXPECT_EQ ((double) next["rms"], 0.25);
}

// Needs its own processor, because the extra parameter must be in the definition before the
// processor is built. The message's id is 68 characters long; cut to 64 it equals the parameter's
// id, and the 7 arrives.
TEST (PageProtocolIds, LongIdsCompareByTheirFirst64Characters)
{
    const auto longId = juce::String::repeatedString ("x", 64);
    auto definition = kq::makeDefinition();
    definition.params.push_back (kq::ParamSpec (longId, "Long", 0.0f, 10.0f, 1.0f, ""));
    kq::ShellProcessor processor (definition);
    kq::PageBridge bridge (processor);

    bridge.handlePageMessage (message ({{"t", "set"}, {"id", longId + "tail"}, {"v", 7}}));
    auto* p = processor.tree.getParameter (longId);
    ASSERT_NE (p, nullptr);
    EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), 7.0f, 1e-5f);
}
} // namespace
