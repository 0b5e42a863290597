// The plug-in's editor as a host shows it: opened in a window of the host's, kept open while
// the message loop runs, then photographed from the display.
#include "LoadedPlugin.h"

#include <iostream>

namespace kqhost
{

namespace
{
    // One timed showing of the editor. The constructor opens it, and the timer waits for the
    // deadline, takes the picture and ends the message loop. Run the loop only when opened() is
    // true: without an editor no timer is started, and nothing would stop the loop.
    class EditorSession final : private juce::Timer
    {
    public:
        // The deadline is set before the editor is created, so the time spent creating it counts
        // towards the given seconds.
        EditorSession (juce::AudioPluginInstance& p, juce::File shot, int seconds) :
            instance (p),
            screenshot (std::move (shot)),
            deadline (juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000u)
        {
            editor.reset (instance.createEditorIfNeeded());
            if (editor == nullptr)
                return;

            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->setVisible (true);
            startTimer (100);
        }

        ~EditorSession() override
        {
            // The timer goes first so that no callback can meet a deleted editor. The editor must
            // also be gone before the instance it belongs to.
            stopTimer();
            editor.reset();
        }

        bool opened() const { return editor != nullptr; }
        bool photographed = false;

    private:
        void timerCallback() override
        {
            if (juce::Time::getMillisecondCounter() < deadline)
                return;

            stopTimer();
            juce::ChildProcess import;
            // The crop area matches the window's place at the top left of the display: an editor
            // of 800 by 500 gives "800x500+0+0".
            const auto size = juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()) + "+0+0";
            if (import.start (juce::StringArray{"import", "-window", "root", "-crop", size, screenshot.getFullPathName()}))
            {
                import.waitForProcessToFinish (20000);
                // Success means that the file exists, whatever exit code the process had. This
                // works because showEditor deletes an older file of that name beforehand.
                photographed = screenshot.existsAsFile();
            }
            // Reached even when import could not be started, since showEditor would otherwise
            // never return.
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        juce::AudioPluginInstance& instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::File screenshot;
        juce::uint32 deadline;
    };
} // namespace

int openEditorRepeatedly (int openings, int secondsEach)
{
    auto instance = load();
    if (instance == nullptr)
        return 1;

    // Each opening lasts long enough for the page to load and WebKit to set up its storage.
    struct Openings final : private juce::Timer
    {
        Openings (juce::AudioPluginInstance& p, int n, int seconds) : instance (p), left (n), millisEach (seconds * 1000)
        {
            startTimer (100);
        }

        ~Openings() override
        {
            stopTimer();
            editor.reset();
        }

        // A tick either waits, or closes the current editor and then opens the next or finishes.
        // With n = 2 and 3 seconds, the first tick opens an editor, a tick about 3 s later closes
        // it and opens the second, and a tick 3 s after that closes the second and ends the loop.
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (editor != nullptr && now < closeAt)
                return;

            // The old editor has to go before the next request, because createEditorIfNeeded hands
            // back an editor that is still active instead of making a new one.
            editor.reset();
            // Tested after the reset, so the last editor is closed before the loop stops.
            if (left == 0 || failed)
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }

            editor.reset (instance.createEditorIfNeeded());
            if (editor == nullptr)
            {
                // The loop is not stopped here; the next tick sees the flag and does it.
                failed = true;
                return;
            }

            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->setVisible (true);
            closeAt = now + (juce::uint32) millisEach;
            --left;
            ++opened;
        }

        juce::AudioPluginInstance& instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        int left, millisEach, opened = 0;
        juce::uint32 closeAt = 0;
        bool failed = false;
    };

    // Declared after the instance and so destroyed before it, which takes any open editor down
    // while its processor still exists.
    Openings session (*instance, openings, secondsEach);
    juce::MessageManager::getInstance()->runDispatchLoop();

    std::cout << "editor opened and closed " << session.opened << " times" << (session.failed ? ", then failed to open" : "")
              << std::endl;
    return session.failed ? 1 : 0;
}

int showEditor (const juce::File& screenshot, int seconds)
{
    auto instance = load();
    if (instance == nullptr)
        return 1;

    // A picture left from an earlier run would otherwise count as a success.
    screenshot.deleteFile();
    int result = 1;
    {
        EditorSession session (*instance, screenshot, seconds);
        if (session.opened())
        {
            juce::MessageManager::getInstance()->runDispatchLoop();
            result = session.photographed ? 0 : 1;
        }
        std::cout << "editor " << (session.opened() ? "opened" : "did not open") << ", screenshot "
                  << (session.photographed ? screenshot.getFullPathName() : juce::String ("missing")) << std::endl;
    }
    return result;
}

} // namespace kqhost
