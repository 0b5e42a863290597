#include "LoadedPlugin.h"

#include <gtest/gtest.h>

namespace kqhost
{
void installXErrorHandler();
int showEditor (const juce::File& screenshot, int seconds);
int openEditorRepeatedly (int openings, int secondsEach);
} // namespace kqhost

int main (int argc, char** argv)
{
    // Before JUCE touches X.
    kqhost::installXErrorHandler();

    ::testing::InitGoogleTest (&argc, argv);

    juce::File editorScreenshot;
    int editorOpenings = 0, editorSeconds = 3;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg.startsWith ("--bundle="))
            kqhost::setBundle (juce::File (arg.fromFirstOccurrenceOf ("=", false, false)));
        else if (arg.startsWith ("--editor-screenshot="))
            editorScreenshot = juce::File (arg.fromFirstOccurrenceOf ("=", false, false));
        else if (arg.startsWith ("--editor-openings="))
            editorOpenings = arg.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        else if (arg.startsWith ("--editor-seconds="))
            editorSeconds = arg.fromFirstOccurrenceOf ("=", false, false).getIntValue();
    }

    juce::ScopedJuceInitialiser_GUI juce;

    if (!kqhost::bundle().isDirectory() && !::testing::GTEST_FLAG (list_tests))
    {
        std::fprintf (stderr, "usage: %s --bundle=<path to the .vst3 bundle>\n", argv[0]);
        return 2;
    }

    // Opens the plug-in's editor on the display for a few seconds and photographs it.
    if (editorScreenshot != juce::File())
        return kqhost::showEditor (editorScreenshot, 6);

    // Opens and closes the plug-in's editor a few times, as a user does during a session.
    if (editorOpenings > 0)
        return kqhost::openEditorRepeatedly (editorOpenings, editorSeconds);

    return RUN_ALL_TESTS();
}
