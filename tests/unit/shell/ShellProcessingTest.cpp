/*
 * Drives a ShellProcessor the way a host does, through bus layout, prepare, blocks and timer, and
 * checks what it does around its engine: delaying the dry signal, fading bypass, cleaning
 * non-finite samples, metering, routing channels and keys, slicing long blocks and reporting
 * latency. The fixture's processor wraps a ProbeEngine; the shared log sets the engine's gain and
 * latency and shows what reached it. Options of the definition and bus layouts are set before
 * prepare. Tests that need the dry signal alone set the engine's gain to 0.
 */
#include "ShellFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using kqtest::ProbeLog;

constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

/** A probe product whose engine leaves bypass to the shell, prepared at a rate and block size. */
struct Shell : ::testing::Test
{
    std::shared_ptr<ProbeLog> log = std::make_shared<ProbeLog>();
    std::unique_ptr<kq::ShellProcessor> processor;
    juce::MidiBuffer midi;

    // Replaces any earlier processor, so delays and fades start afresh. The bypass option belongs
    // to the definition and has to be chosen here, before the processor exists.
    void make (bool engineHandlesBypass = false)
    {
        auto d = kqtest::probeDefinition (log);
        d.engineHandlesBypass = engineHandlesBypass;
        processor = std::make_unique<kq::ShellProcessor> (d);
    }

    void prepare (int latency, int maxBlock, double rate = 48000.0)
    {
        // Tests that set a parameter or a layout first create the processor themselves; the others
        // get the default product here.
        if (processor == nullptr)
            make();
        // Must come before prepareToPlay, because the probe takes its delay from the log while it
        // is being prepared.
        log->latency = latency;
        processor->prepareToPlay (rate, maxBlock);
    }

    /** Runs signal (one value per sample, both channels) through blocks of the given size. */
    std::vector<float> run (const std::vector<float>& signal, int blockSize, bool channelsAgree = true)
    {
        // Returns the left channel; the right one is compared with it along the way unless
        // channelsAgree is false. The processor is kept between calls, so a second run continues
        // the delay and the fade of the first.
        std::vector<float> out;
        for (size_t pos = 0; pos < signal.size(); pos += (size_t) blockSize)
        {
            // The last block holds what is left of the signal and may be shorter.
            const auto n = (int) std::min ((size_t) blockSize, signal.size() - pos);
            juce::AudioBuffer<float> b (2, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    b.setSample (c, i, signal[pos + (size_t) i]);
            processor->processBlock (b, midi);
            for (int i = 0; i < n; ++i)
            {
                out.push_back (b.getSample (0, i));
                if (channelsAgree)
                {
                    EXPECT_EQ (b.getSample (1, i), b.getSample (0, i));
                }
            }
        }
        return out;
    }
};

// Values of (i + 1) / 1024 are exact in float, differ from one another and are never 0. A delay
// that is off by one sample therefore fails an exact comparison.
std::vector<float> ramp (int n)
{
    std::vector<float> r ((size_t) n);
    for (int i = 0; i < n; ++i)
        r[(size_t) i] = (float) (i + 1) / 1024.0f;
    return r;
}

TEST_F (Shell, DryCopyLagsByTheLatencyAcrossAnyBlockSize)
{
    // With bypass on at prepare the shell outputs its dry copy alone.
    const int blockSizes[] = {1, 7, 64, 82, 83, 84, 128, 500};
    const auto signal = ramp (1700);

    for (auto blockSize : blockSizes)
    {
        SCOPED_TRACE (blockSize);
        log->gain = 0.0f;
        make();
        // Set before prepare, so the fade has nothing to do and the first sample is already fully
        // dry.
        kqtest::setParam (*processor, "bypass", 1.0f);
        prepare (83, 512);

        const auto out = run (signal, blockSize);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], i < 83 ? 0.0f : signal[i - 83]) << "sample " << i;
    }
}

TEST_F (Shell, WithoutLatencyTheDryCopyIsTheCleanedInput)
{
    log->gain = 0.0f;
    make();
    kqtest::setParam (*processor, "bypass", 1.0f);
    prepare (0, 64);

    // NaN and infinity must turn into 0 on the dry path too, while the finite neighbours pass
    // unchanged.
    const std::vector<float> in{0.5f, nanf, -0.25f, std::numeric_limits<float>::infinity(), 1.0f};
    EXPECT_EQ (run (in, 5), (std::vector<float>{0.5f, 0.0f, -0.25f, 0.0f, 1.0f}));
}

TEST_F (Shell, BypassFadesLinearlyToTheDelayedDryAndBack)
{
    log->gain = 0.0f; // the engine is silent, so the output is the dry share alone
    // The latency of 10 makes the dry copy come out of the delay. The 256 ones run below fill it,
    // so the dry signal is a constant 1 when the fade begins and the output equals the fade's
    // gain.
    prepare (10, 256);
    const std::vector<float> ones (3000, 1.0f);
    run (std::vector<float> (256, 1.0f), 256); // fill the delay

    kqtest::setParam (*processor, "bypass", 1.0f);
    const auto on = run (ones, 256);
    // The fade takes 960 samples, which is 20 ms at 48 kHz. Sample i has already moved i + 1
    // steps, so sample 479 stands at 0.5.
    const auto step = 1.0f / 960.0f;
    // The ramp is checked up to 949 and the end value from 962. The gap leaves room for rounding
    // in when the last step lands, but after it the output must be exactly 1, not merely close.
    for (int i = 0; i < 950; ++i)
        ASSERT_NEAR (on[(size_t) i], (float) (i + 1) * step, 1e-4f) << i;
    for (size_t i = 962; i < on.size(); ++i)
        ASSERT_EQ (on[i], 1.0f) << i;

    // Switched back after the first fade has finished, so this one starts from the full dry share.
    kqtest::setParam (*processor, "bypass", 0.0f);
    const auto off = run (ones, 256);
    for (int i = 0; i < 950; ++i)
        ASSERT_NEAR (off[(size_t) i], 1.0f - (float) (i + 1) * step, 1e-4f) << i;
    for (size_t i = 962; i < off.size(); ++i)
        ASSERT_EQ (off[i], 0.0f) << i;
}

TEST_F (Shell, EngineThatHandlesBypassGetsNoFade)
{
    log->gain = 0.5f;
    log->nanEvery = 7;
    make (true);
    kqtest::setParam (*processor, "bypass", 1.0f);
    prepare (0, 128);

    const auto signal = ramp (300);
    // The channels are not compared, because the probe counts its NaNs across both and they hit
    // different samples on each side.
    const auto out = run (signal, 100, false);
    int silenced = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        // Exactly the engine's output, with its NaNs made 0; no trace of the dry signal.
        if (juce::exactlyEqual (out[i], 0.0f))
            ++silenced;
        else
            EXPECT_EQ (out[i], signal[i] * 0.5f) << i;
    }
    EXPECT_GT (silenced, 0);
    // Of each 200 samples the probe makes per block, the first 100 are the left channel, with 14
    // multiples of 7 among them. Three blocks give 42 silenced samples, so 60 is a loose upper
    // bound.
    EXPECT_LT (silenced, 60);
}

TEST_F (Shell, NonFiniteEngineOutputBecomesSilenceBeforeTheMeters)
{
    log->nanEvery = 1; // every sample NaN
    prepare (0, 64);
    const auto out = run (std::vector<float> (64, 0.5f), 64);
    for (auto v : out)
        EXPECT_EQ (v, 0.0f);
    // The meters have to see the cleaned output: a NaN in the sum of squares would make the level
    // NaN as well.
    EXPECT_EQ (processor->peak.load(), 0.0f);
    EXPECT_EQ (processor->rms.load(), 0.0f);
}

TEST_F (Shell, MetersHoldThePeakAndMeasureTheLastBlock)
{
    prepare (0, 256);
    run (std::vector<float> (256, 0.5f), 256);
    // A constant signal has the same RMS and peak, its absolute value, so both can be predicted
    // without a window.
    EXPECT_FLOAT_EQ (processor->rms.load(), 0.5f);
    EXPECT_FLOAT_EQ (processor->peak.load(), 0.5f);

    run (std::vector<float> (256, -0.25f), 256);
    EXPECT_FLOAT_EQ (processor->rms.load(), 0.25f);
    EXPECT_FLOAT_EQ (processor->peak.load(), 0.5f) << "the peak waits for its reader";

    // Plays the part of the reader: exchange takes the held peak and resets it to 0 in one step,
    // so the next block's 0.25 can show.
    EXPECT_FLOAT_EQ (processor->peak.exchange (0.0f), 0.5f);
    run (std::vector<float> (256, -0.25f), 256);
    EXPECT_FLOAT_EQ (processor->peak.load(), 0.25f);
}

TEST_F (Shell, MonoInputFeedsBothChannels)
{
    make();
    // The layout is changed before prepare, which then sets the processor up for one input channel
    // and two output channels.
    ASSERT_TRUE (processor->setBusesLayout ({juce::Array<juce::AudioChannelSet>{juce::AudioChannelSet::mono()},
                                             juce::Array<juce::AudioChannelSet>{juce::AudioChannelSet::stereo()}}));
    prepare (0, 64);

    juce::AudioBuffer<float> b (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        b.setSample (0, i, 0.1f * (float) (i % 5));
        // The loud value shows up in the comparison below if the right channel is not overwritten
        // from the left.
        b.setSample (1, i, 9.0f); // whatever the host left in the output-only channel
    }
    processor->processBlock (b, midi);
    EXPECT_EQ (log->lastChannels, 2);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (b.getSample (1, i), b.getSample (0, i));
}

TEST_F (Shell, SidechainKeyIsCopiedAndAMonoKeyFeedsBoth)
{
    auto d = kqtest::probeDefinition (log);
    d.hasSidechain = true;
    processor = std::make_unique<kq::ShellProcessor> (d);
    const auto stereo = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor->setBusesLayout (
        {juce::Array<juce::AudioChannelSet>{stereo, juce::AudioChannelSet::mono()}, juce::Array<juce::AudioChannelSet>{stereo}}));
    prepare (0, 64);

    // Channels 0 and 1 are the main bus and channel 2 is the mono key, as JUCE lays the input
    // buses one after another in the shared buffer.
    juce::AudioBuffer<float> b (3, 32);
    b.clear();
    for (int i = 0; i < 32; ++i)
        b.setSample (2, i, 0.01f * (float) i);
    processor->processBlock (b, midi);

    ASSERT_NE (log->keyLeft, nullptr);
    ASSERT_NE (log->keyRight, nullptr);
    EXPECT_NE (log->keyLeft, b.getReadPointer (2)) << "a copy, not the host's channel";
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (log->keyLeft[i], 0.01f * (float) i);
        EXPECT_EQ (log->keyRight[i], 0.01f * (float) i);
    }

    // A disabled key bus gives no key.
    ASSERT_TRUE (processor->setBusesLayout ({juce::Array<juce::AudioChannelSet>{stereo, juce::AudioChannelSet::disabled()},
                                             juce::Array<juce::AudioChannelSet>{stereo}}));
    prepare (0, 64);
    juce::AudioBuffer<float> plain (2, 32);
    plain.clear();
    processor->processBlock (plain, midi);
    // The log still held the pointer from the first part, so a null here means that the shell told
    // the engine the key is gone.
    EXPECT_EQ (log->keyLeft, nullptr);
}

// With a mono input and a mono key, channel 1 carries the key on the way in and the right output
// on the way out. The key has to be copied before the input is spread to both channels; otherwise
// the engine would read 0.5 as its key instead of 0.25.
TEST_F (Shell, MonoInputDoesNotOverwriteTheKey)
{
    auto d = kqtest::probeDefinition (log);
    d.hasSidechain = true;
    processor = std::make_unique<kq::ShellProcessor> (d);
    const auto mono = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor->setBusesLayout (
        {juce::Array<juce::AudioChannelSet>{mono, mono}, juce::Array<juce::AudioChannelSet>{juce::AudioChannelSet::stereo()}}));
    prepare (0, 64);

    // Main input in channel 0, the key's channel in channel 1: where the mono copy goes.
    juce::AudioBuffer<float> b (2, 32);
    for (int i = 0; i < 32; ++i)
    {
        b.setSample (0, i, 0.5f);
        b.setSample (1, i, 0.25f);
    }
    processor->processBlock (b, midi);

    ASSERT_NE (log->keyLeft, nullptr);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (log->keyLeft[i], 0.25f) << i;
        EXPECT_EQ (log->keyRight[i], 0.25f) << i;
    }
    EXPECT_EQ (log->lastChannels, 2);
}

TEST_F (Shell, BeforePrepareTheHostsAudioIsLeftAlone)
{
    make();
    juce::AudioBuffer<float> b (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        // A NaN would be turned into 0 by normal processing, so its survival shows that the block
        // was not touched at all.
        b.setSample (0, i, nanf);
        b.setSample (1, i, 0.3f);
    }
    processor->processBlock (b, midi);
    EXPECT_EQ (log->processCalls, 0);
    EXPECT_TRUE (std::isnan (b.getSample (0, 10)));
    EXPECT_EQ (b.getSample (1, 10), 0.3f);

    // The timer may fire before the host prepares; the engine must not be called from there
    // either.
    processor->timerCallback();
    EXPECT_EQ (log->idleCalls, 0);
}

// A block without samples and one without channels both end before the engine. Products without
// audio differ: their blocks have no channels and still carry MIDI, as the last test shows.
TEST_F (Shell, EmptyBlocksChangeNothing)
{
    prepare (0, 64);
    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlock (empty, midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    processor->processBlock (noChannels, midi);
    EXPECT_EQ (log->processCalls, 0);
}

TEST_F (Shell, LongHostBlocksAreProcessedInSlicesOfThePreparedSize)
{
    log->gain = 0.0f;
    make();
    kqtest::setParam (*processor, "bypass", 1.0f);

    kqtest::FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (120.0);
    info.setIsPlaying (true);
    info.setPpqPosition (10.0);
    head.position = info;
    processor->setPlayHead (&head);

    // The latency of 83 is longer than a slice of 64, so the dry delay has to carry over from one
    // slice to the next.
    prepare (83, 64);
    const auto signal = ramp (1000);
    const auto out = run (signal, 1000);

    // 1000 / 64 is 15.625, which makes 15 full slices and a last one of 40 samples.
    EXPECT_EQ (log->processCalls, 16);
    EXPECT_EQ (log->longestBlock, 64);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], i < 83 ? 0.0f : signal[i - 83]) << i;

    // Each slice starts at its own song position: 64 samples at 120 BPM and 48 kHz are 1/375 quarter.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR (log->ppqPerCall[(size_t) k], 10.0 + k * 64.0 / 48000.0 * 2.0, 1e-12) << k;
}

TEST_F (Shell, ProcessingAllocatesNothing)
{
    auto d = kqtest::probeDefinition (log);
    d.hasSidechain = true;
    processor = std::make_unique<kq::ShellProcessor> (d);
    const auto stereo = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor->setBusesLayout (
        {juce::Array<juce::AudioChannelSet>{stereo, stereo}, juce::Array<juce::AudioChannelSet>{stereo}}));
    kqtest::FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (100.0);
    info.setIsPlaying (true);
    head.position = info;
    processor->setPlayHead (&head);
    prepare (83, 256);

    kq::ShellProcessor lite;
    lite.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> keyed (4, 2000), plain (2, 2000);
    keyed.clear();
    plain.clear();
    // Set after prepare, unlike in the tests that want bypass from the first sample, so the
    // switch-over itself falls inside the measured blocks.
    kqtest::setParam (*processor, "bypass", 1.0f);
    kqtest::setParam (lite, "bypass", 1.0f);

    const int sizes[] = {256, 17, 2000}; // the prepared size, shorter, much longer
    for (auto n : sizes)
    {
        SCOPED_TRACE (n);
        // These buffers refer to the channels allocated above, so one allocation serves each
        // length. 2000 frames is the largest size used.
        juce::AudioBuffer<float> k (keyed.getArrayOfWritePointers(), 4, n);
        juce::AudioBuffer<float> p (plain.getArrayOfWritePointers(), 2, n);

        // Created last, after the trace and the buffers, so the count covers the two processBlock
        // calls and not the setup.
        kqtest::AllocationGuard guard;
        processor->processBlock (k, midi);
        lite.processBlock (p, midi);
        EXPECT_EQ (guard.count(), 0);
    }
}

// Counts the change notices that concern latency and ignores those about other details, which a
// processor may send as well.
struct LatencyCounter : juce::AudioProcessorListener
{
    int latencyReports = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyReports += details.latencyChanged ? 1 : 0;
    }
};

TEST_F (Shell, LatencyIsReportedAtPrepareAndOnceAfterAChange)
{
    make();
    LatencyCounter counter;
    // Added before prepare so that the first report is counted. The counter is a local while the
    // processor belongs to the fixture, so it has to be removed again before the test ends.
    processor->addListener (&counter);

    prepare (83, 128);
    EXPECT_EQ (processor->getLatencySamples(), 83);
    EXPECT_EQ (counter.latencyReports, 1);
    EXPECT_EQ (log->preparedChannels, 2);

    log->latency = 200;
    // The timer is where a changed latency is noticed. The first call reports 200; the next two
    // find nothing new, which leaves two reports in total, but each of the three calls still
    // reaches the engine's idle.
    processor->timerCallback();
    EXPECT_EQ (processor->getLatencySamples(), 200);
    processor->timerCallback();
    processor->timerCallback();
    EXPECT_EQ (counter.latencyReports, 2);
    EXPECT_EQ (log->idleCalls, 3);

    // The dry delay keeps the length measured at prepare until the next one.
    processor->removeListener (&counter);
}

TEST_F (Shell, LiteReportsTheFilterLatencyAtEveryRate)
{
    // The latency is a fixed number of samples and not a time, so it stays 83 whatever the rate.
    for (auto rate : {44100.0, 48000.0, 96000.0})
    {
        kq::ShellProcessor lite;
        lite.prepareToPlay (rate, 512);
        EXPECT_EQ (lite.getLatencySamples(), 83) << rate;
    }
}

// Without audio the peak serves as a note indicator: a real note-on sets it to 1. The engine gets
// processMidi in place of process and is prepared with 0 channels.
TEST_F (Shell, NoAudioDefinitionMetersNoteOns)
{
    auto d = kqtest::probeDefinition (log);
    d.noAudio = true;
    processor = std::make_unique<kq::ShellProcessor> (d);
    prepare (0, 64);
    EXPECT_EQ (log->preparedChannels, 0);

    juce::AudioBuffer<float> b (0, 64);
    juce::MidiBuffer quiet;
    // By MIDI convention a note-on with velocity 0 means note-off, so it must leave the peak at 0
    // although the engine still gets the block.
    quiet.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 3);
    processor->processBlock (b, quiet);
    EXPECT_EQ (processor->peak.load(), 0.0f);
    EXPECT_EQ (log->midiCalls, 1);

    juce::MidiBuffer loud;
    loud.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    // The lowest velocity that counts as a note already gives the full 1.0, so the indicator does
    // not scale with velocity. The controller event ahead of it checks that other messages do not
    // end the search.
    loud.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 40);
    processor->processBlock (b, loud);
    EXPECT_EQ (processor->peak.load(), 1.0f);
    EXPECT_EQ (log->processCalls, 0);
}

} // namespace
