// libjack's messages, which the standalone program keeps quiet: a JACK device type that finds no
// server prints nothing, and still offers no devices, as the audio settings show it.
#include <KqShell/JackMessages.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace
{
struct Scan
{
    std::string printed;
    juce::StringArray outputs, inputs;
};

/** A scan as the start and the audio settings make it, with what it printed. */
Scan scan (juce::AudioIODeviceType& jack)
{
    testing::internal::CaptureStderr();
    jack.scanForDevices();
    Scan s;
    s.printed = testing::internal::GetCapturedStderr();
    s.outputs = jack.getDeviceNames (false);
    s.inputs = jack.getDeviceNames (true);
    return s;
}
} // namespace

TEST (JackMessages, QuietWithoutAServerThatTheDeviceTypeStillFindsMissing)
{
    if (dlopen ("libjack.so.0", RTLD_LAZY) == nullptr)
        GTEST_SKIP() << "libjack is not installed";

    // A server that runs nowhere, whatever runs on this machine.
    setenv ("JACK_DEFAULT_SERVER", ("kq-none-" + std::to_string (getpid())).c_str(), 1);
    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    ASSERT_NE (jack, nullptr);

    // The scan reaches libjack, which speaks up unless told not to.
    EXPECT_NE (scan (*jack).printed, "");

    kq::quietenJackMessages();
    for (const char* when : {"at the start", "when the audio settings open"})
    {
        const auto s = scan (*jack);
        EXPECT_EQ (s.printed, "") << when;
        EXPECT_TRUE (s.outputs.isEmpty()) << when << ": " << s.outputs.joinIntoString (", ");
        EXPECT_TRUE (s.inputs.isEmpty()) << when << ": " << s.inputs.joinIntoString (", ");
    }
}
