// The standalone program's application: JUCE's standalone window around the processor, with
// the same settings file as JUCE's own application, except that without a display it says so
// and ends instead of running on unseen with no window, and libjack keeps quiet.
#include "JackMessages.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace kq
{

namespace
{
    class StandaloneApp final : public juce::JUCEApplication
    {
    public:
        StandaloneApp()
        {
            juce::PropertiesFile::Options options;
            options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
            options.filenameSuffix = ".settings";
            options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
            options.folderName = "~/.config";
#endif
            appProperties.setStorageParameters (options);
        }

        const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            if (const auto problem = displayProblem(); problem.isNotEmpty())
            {
                std::cerr << getApplicationName() << " needs a desktop display, " << problem << std::endl;
                setApplicationReturnValue (1);
                quit();
                return;
            }

            // Before the audio devices are first scanned.
            quietenJackMessages();

            mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
                getApplicationName(),
                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false));
            mainWindow->setVisible (true);
        }

        void shutdown() override
        {
            mainWindow = nullptr;
            appProperties.saveIfNeeded();
        }

        void systemRequestedQuit() override
        {
            if (mainWindow != nullptr)
                mainWindow->pluginHolder->savePluginState();

            // A dialog that is still open (the audio settings) goes first.
            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
                juce::Timer::callAfterDelay (100,
                                             []
                                             {
                                                 if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                     app->systemRequestedQuit();
                                             });
            else
                quit();
        }

    private:
        /** Why there is no display to open the window on, or nothing. */
        static juce::String displayProblem()
        {
#if JUCE_LINUX || JUCE_BSD
            // JUCE falls back to display :0 when DISPLAY is unset, which is at best someone
            // else's; the web view's toolkit would not follow it anyway.
            const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
            if (display.isEmpty())
                return "and DISPLAY is not set.";

            if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
                return "and the display \"" + display + "\" cannot be opened.";
#else
            if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
                return "and none was found.";
#endif
            return {};
        }

        juce::ApplicationProperties appProperties;
        std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    };
} // namespace

} // namespace kq

juce::JUCEApplicationBase* juce_CreateApplication() { return new kq::StandaloneApp(); }
