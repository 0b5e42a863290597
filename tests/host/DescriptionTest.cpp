/*
 * Checks what a host learns about the plug-in before it plays any audio: the scan result, names,
 * buses, tail, latency and channel layouts. The scan data comes from kqhost::describe, the rest
 * from live instances made by kqhost::load. Expected values are written out as literals, so a new
 * name, version or latency has to be changed here as well.
 */
#include "LoadedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

TEST (Description, NameVendorVersionAndCategory)
{
    // The path names the x86_64 Linux binary inside the bundle, so this test passes only for a
    // bundle built for that platform.
    EXPECT_TRUE (kqhost::bundle().getChildFile ("Contents/x86_64-linux/Orvale Auto Filter Lite.so").existsAsFile());
    EXPECT_TRUE (kqhost::bundle().getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile());

    const auto d = kqhost::describe();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "Orvale Auto Filter Lite");
    EXPECT_EQ (d.manufacturerName, "Kelvary");
    EXPECT_EQ (d.version, "0.2.0");
    EXPECT_EQ (d.category, "Fx|Filter");
    EXPECT_FALSE (d.isInstrument);

    auto instance = kqhost::load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Orvale Auto Filter Lite");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}

TEST (Description, LatencyIs83AtEveryRate)
{
    // The latency is a fixed number of samples, not a fixed time: 83 samples last about 1.9 ms at
    // 44.1 kHz and 0.9 ms at 96 kHz. It is read after prepareToPlay, on a new instance for each
    // rate.
    for (auto rate : {44100.0, 48000.0, 96000.0})
    {
        auto instance = kqhost::load (rate, 512);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (rate, 512);
        EXPECT_EQ (instance->getLatencySamples(), 83) << rate;
        instance->releaseResources();
    }
}

TEST (Description, LayoutsAcceptedAndRefused)
{
    auto instance = kqhost::load();
    ASSERT_NE (instance, nullptr);

    struct Row
    {
        const char* what;
        Set in, out;
        bool accepted;
    };
    // In the accepted rows both sides are mono or stereo and the output is no narrower than the
    // input, which is why mono to stereo passes and stereo to mono does not.
    const Row rows[] = {
        {"stereo in, stereo out", Set::stereo(), Set::stereo(), true},
        {"mono in, mono out", Set::mono(), Set::mono(), true},
        {"mono in, stereo out", Set::mono(), Set::stereo(), true},
        {"stereo in, mono out", Set::stereo(), Set::mono(), false},
        {"5.1 in and out", Set::create5point1(), Set::create5point1(), false},
        {"LCR in and out", Set::createLCR(), Set::createLCR(), false},
        {"stereo in, 5.1 out", Set::stereo(), Set::create5point1(), false},
    };

    for (const auto& r : rows)
    {
        // The layout has one bus each way, like the plug-in. checkBusesLayoutSupported only asks
        // and does not apply the layout, so one instance serves all the rows.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (r.in);
        layout.outputBuses.add (r.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), r.accepted) << r.what;
    }

    // Refusals leave the plug-in as it was.
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
}

} // namespace
