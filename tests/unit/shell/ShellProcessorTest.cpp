/*
 * Checks how a kq::ShellProcessor answers for the definition it is built with: bus layouts, MIDI
 * flags, parameters, the bypass switch and the tail length. The table tests turn a Kind into a
 * definition, build a processor from it and compare its answers with the row. The other tests
 * change fields of a probe definition or use the default-constructed Lite processor. Processors
 * are built inside the tests, so no state passes from one test to the next.
 */
#include "ShellFixtures.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Every kind but lite means the probe definition with its flags set to match. The last kind sets
// two flags at once, so that a row can show which of them wins.
enum class Kind
{
    lite,
    sidechain,
    outputOnly,
    noAudio,
    noAudioAndOutputOnly
};

kq::PluginDefinition definitionOf (Kind kind)
{
    if (kind == Kind::lite)
        return kq::makeDefinition();

    auto d = kqtest::probeDefinition (std::make_shared<kqtest::ProbeLog>());
    // All three flags are written for every probe kind, so none keeps the value the fixture gave
    // it. For noAudioAndOutputOnly they become false, true, true.
    d.hasSidechain = kind == Kind::sidechain;
    d.outputOnly = kind == Kind::outputOnly || kind == Kind::noAudioAndOutputOnly;
    d.noAudio = kind == Kind::noAudio || kind == Kind::noAudioAndOutputOnly;
    return d;
}

// A set's position in its list is its bus index: {stereo, off} gives a stereo bus 0 and a disabled
// bus 1. An empty list gives no bus at all, which is a different layout from one disabled bus.
juce::AudioProcessor::BusesLayout layoutOf (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& s : inputs)
        layout.inputBuses.add (s);
    for (const auto& s : outputs)
        layout.outputBuses.add (s);
    return layout;
}

TEST (ShellProcessor, LayoutRulesFollowTheDefinition)
{
    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled();
    // The discrete set has two channels, just as stereo has, so its row fails if the rule merely
    // counts channels.
    const auto three = Set::createLCR(), surround = Set::create5point1(), discrete = Set::discreteChannels (2);

    struct Row
    {
        const char* what;
        Kind kind;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    };

    // The Lite may widen mono to stereo but not fold stereo to mono. The side-chain rows keep the
    // main pair at stereo, so only the second input bus can decide the answer.
    const Row rows[] = {
        {"stereo/stereo", Kind::lite, layoutOf ({stereo}, {stereo}), true},
        {"mono/mono", Kind::lite, layoutOf ({mono}, {mono}), true},
        {"mono/stereo", Kind::lite, layoutOf ({mono}, {stereo}), true},
        {"stereo/mono", Kind::lite, layoutOf ({stereo}, {mono}), false},
        {"disabled/stereo", Kind::lite, layoutOf ({off}, {stereo}), false},
        {"stereo/disabled", Kind::lite, layoutOf ({stereo}, {off}), false},
        {"5.1/5.1", Kind::lite, layoutOf ({surround}, {surround}), false},
        {"two discrete channels", Kind::lite, layoutOf ({discrete}, {discrete}), false},
        {"no input bus at all", Kind::lite, layoutOf ({}, {stereo}), false},

        {"side-chain disabled", Kind::sidechain, layoutOf ({stereo, off}, {stereo}), true},
        {"side-chain mono", Kind::sidechain, layoutOf ({stereo, mono}, {stereo}), true},
        {"side-chain stereo", Kind::sidechain, layoutOf ({stereo, stereo}, {stereo}), true},
        {"side-chain of three", Kind::sidechain, layoutOf ({stereo, three}, {stereo}), false},
        {"one input bus skips the side-chain rule", Kind::sidechain, layoutOf ({stereo}, {stereo}), true},

        {"output only, mono", Kind::outputOnly, layoutOf ({}, {mono}), true},
        {"output only, stereo with disabled input", Kind::outputOnly, layoutOf ({off}, {stereo}), true},
        {"output only, enabled input", Kind::outputOnly, layoutOf ({stereo}, {stereo}), false},
        {"output only, 5.1", Kind::outputOnly, layoutOf ({}, {surround}), false},

        {"no audio, nothing enabled", Kind::noAudio, layoutOf ({}, {}), true},
        {"no audio, disabled buses", Kind::noAudio, layoutOf ({off}, {off}), true},
        {"no audio, an output", Kind::noAudio, layoutOf ({}, {stereo}), false},
        {"no audio wins over output only", Kind::noAudioAndOutputOnly, layoutOf ({}, {stereo}), false},
    };

    for (const auto& r : rows)
    {
        kq::ShellProcessor processor (definitionOf (r.kind));
        EXPECT_EQ (processor.isBusesLayoutSupported (r.layout), r.supported) << r.what;
    }
}

TEST (ShellProcessor, BusesAndMidiAnswersFollowTheDefinition)
{
    struct Row
    {
        Kind kind;
        int inputs, outputs;
        bool midiIn, midiOut, midiEffect;
    };
    // Both noAudio rows expect the same answers, so adding outputOnly to noAudio must not bring
    // back the output bus.
    const Row rows[] = {
        {Kind::lite, 1, 1, false, false, false},
        {Kind::sidechain, 2, 1, false, false, false},
        {Kind::outputOnly, 0, 1, true, false, false},
        {Kind::noAudio, 0, 0, true, true, true},
        {Kind::noAudioAndOutputOnly, 0, 0, true, true, true},
    };

    for (const auto& r : rows)
    {
        kq::ShellProcessor p (definitionOf (r.kind));
        // Prints the enumerator's number, counted from 0, so a failure traced as 3 belongs to
        // noAudio.
        SCOPED_TRACE ((int) r.kind);
        EXPECT_EQ (p.getBusCount (true), r.inputs);
        EXPECT_EQ (p.getBusCount (false), r.outputs);
        EXPECT_EQ (p.acceptsMidi(), r.midiIn);
        EXPECT_EQ (p.producesMidi(), r.midiOut);
        EXPECT_EQ (p.isMidiEffect(), r.midiEffect);
    }

    kq::ShellProcessor lite;
    EXPECT_EQ (lite.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (lite.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (lite.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (lite.getMainBusNumOutputChannels(), 2);

    kq::ShellProcessor keyed (definitionOf (Kind::sidechain));
    EXPECT_EQ (keyed.getBus (true, 1)->getName(), "Sidechain");
    // The side-chain bus exists from the start but is off, so a host that never enables it sees
    // only the main input.
    EXPECT_FALSE (keyed.getBus (true, 1)->isEnabled());

    // Clearing outputOnly leaves all three flags false, as they are for no kind in the table. MIDI
    // input must then come from wantsMidi alone.
    kq::PluginDefinition withMidi = definitionOf (Kind::outputOnly);
    withMidi.outputOnly = false;
    withMidi.wantsMidi = true;
    EXPECT_TRUE (kq::ShellProcessor (withMidi).acceptsMidi());
}

TEST (ShellProcessor, FreshLiteProcessor)
{
    kq::ShellProcessor p;
    EXPECT_EQ (p.getName(), "Orvale Auto Filter Lite");
    EXPECT_EQ (p.getParameters().size(), 6);
    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBypassParameter(), p.tree.getParameter ("bypass"));
    // The index follows the order of the Lite's parameter list, freq first and bypass last. Ids
    // match by exact case, and an unknown or empty id gives -1.
    EXPECT_EQ (p.indexOfParam ("bypass"), 5);
    EXPECT_EQ (p.indexOfParam ("freq"), 0);
    EXPECT_EQ (p.indexOfParam ("Bypass"), -1);
    EXPECT_EQ (p.indexOfParam (""), -1);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_TRUE (p.hasEditor());
    EXPECT_NE (dynamic_cast<kq::LiteEngine*> (p.engine.get()), nullptr);

    // No default is -1, so a slot that readParams leaves unwritten fails the comparison below.
    std::vector<float> values (6, -1.0f);
    p.readParams (values.data());
    const float defaults[] = {900, 35, 2, 4, 100, 0};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (values[i], defaults[i], 1e-3f) << i; // the log range's round trip is not exact
}

TEST (ShellProcessor, BypassParameterMustBeABoolSwitch)
{
    auto log = std::make_shared<kqtest::ProbeLog>();
    auto floatBypass = kqtest::probeDefinition (log);
    // "level" does name a parameter, but a continuous one; the second half of the test covers an
    // id that names none. Both must give null instead of a wrong switch.
    floatBypass.bypassId = "level";
    EXPECT_EQ (kq::ShellProcessor (floatBypass).getBypassParameter(), nullptr);

    auto missing = kqtest::probeDefinition (log);
    missing.bypassId = "nothing";
    EXPECT_EQ (kq::ShellProcessor (missing).getBypassParameter(), nullptr);
}

TEST (ShellProcessor, EmptyFactoryFailsConstruction)
{
    auto d = kqtest::probeDefinition (std::make_shared<kqtest::ProbeLog>());
    d.createEngine = nullptr;
    // The processor needs a name here: kq::ShellProcessor (d) as a statement would declare a new
    // default-constructed processor called d, and nothing would throw.
    EXPECT_THROW (kq::ShellProcessor p (d), std::bad_function_call);
}

TEST (ShellProcessor, TailLengthComesFromTheEngineWithoutAllocating)
{
    auto log = std::make_shared<kqtest::ProbeLog>();
    log->tail = 2.5;
    kq::ShellProcessor p (kqtest::probeDefinition (log));
    // Set before the guard starts, so that changing the parameter is not counted. The value 7
    // reappears in tailValues below, which shows that the engine is asked with the current
    // settings.
    kqtest::setParam (p, "level", 7.0f);

    kqtest::AllocationGuard guard;
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 2.5);
    EXPECT_EQ (guard.count(), 0);
    EXPECT_FLOAT_EQ (log->tailValues[0], 7.0f);

    // The first guard's count has already been read, so building this processor cannot disturb it.
    kq::ShellProcessor lite;
    kqtest::AllocationGuard liteGuard;
    EXPECT_EQ (lite.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (liteGuard.count(), 0);
}

} // namespace
