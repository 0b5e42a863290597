// The standalone program's window (JUCE's standalone window around our processor and editor)
// under X: the web view's native window lies exactly where the editor shows it, with the
// notice strip above it fully painted; after "Mute audio input" is unticked, the strip goes,
// the window shrinks by the strip's height and the web view's window follows the editor up.
#include "TestApp.h"

#include <KqShell/ShellEditor.h>
#include <KqShell/ShellProcessor.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>
#include <iostream>
#include <optional>

/** The web view's host window: the child of the window's own X window that embeds another. */
std::optional<juce::Rectangle<int>> webViewWindowBounds (juce::ComponentPeer& peer);

/** The share of the area, in the window, that shows the colour. */
double colourShare (juce::ComponentPeer& peer, juce::Rectangle<int> area, juce::Colour colour);

namespace
{
constexpr int noticeHeight = 30;

class WindowTest final : private juce::Timer
{
public:
    std::function<void (bool)> onFinished;

    WindowTest()
    {
        window = std::make_unique<juce::StandaloneFilterWindow> (
            "Standalone window test",
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            std::make_unique<juce::StandalonePluginHolder> (nullptr, false));
        window->setVisible (true);
        started = juce::Time::getMillisecondCounter();
        startTimer (50);
    }

    ~WindowTest() override
    {
        stopTimer();
        window = nullptr;
    }

private:
    kq::ShellEditor* editor() const
    {
        auto* processor = window->getAudioProcessor();
        return processor != nullptr ? dynamic_cast<kq::ShellEditor*> (processor->getActiveEditor()) : nullptr;
    }

    void check (bool ok, const juce::String& what)
    {
        std::cout << (ok ? "  ok   " : "  FAIL ") << what << std::endl;
        if (!ok)
            ++failures;
    }

    void finish()
    {
        stopTimer();
        std::cout << (failures == 0 ? "standalone window: passed" : "standalone window: FAILED") << std::endl;
        if (onFinished)
            onFinished (failures == 0);
    }

    /** The web view's X window against where the editor shows the web view. */
    void checkWebViewWindow (const juce::String& when)
    {
        auto* e = editor();
        auto* peer = window->getPeer();
        if (e == nullptr || peer == nullptr || e->getWebView() == nullptr)
        {
            check (false, when + ": no editor, web view or window");
            return;
        }

        const auto scale = peer->getPlatformScaleFactor();
        const auto expected =
            (peer->getComponent().getLocalArea (e->getWebView(), e->getWebView()->getLocalBounds()).toDouble() * scale)
                .toNearestInt();
        const auto actual = webViewWindowBounds (*peer);
        check (actual.has_value() && *actual == expected, when + ": the web view's window is at " +
                                                              (actual ? actual->toString() : juce::String ("nowhere")) +
                                                              ", the editor shows it at " + expected.toString());
    }

    void timerCallback() override
    {
        const auto elapsed = juce::Time::getMillisecondCounter() - started;

        if (phase == Phase::waitForPage)
        {
            if (auto* e = editor(); e != nullptr && e->getBridge().isPageReady())
            {
                phase = Phase::settle;
                phaseStarted = juce::Time::getMillisecondCounter();
            }
            else if (elapsed > 30000)
            {
                check (false, "the page did not report ready");
                finish();
            }
            return;
        }

        // Painting and the embedded window's moves take a moment to reach the display.
        if (juce::Time::getMillisecondCounter() - phaseStarted < 700)
            return;

        if (phase == Phase::settle)
        {
            auto* e = editor();
            auto* peer = window->getPeer();
            const auto editorTop = peer->getComponent().getLocalPoint (e, juce::Point<int>()).y;
            const auto strip = juce::Rectangle<int> (peer->getComponent().getLocalPoint (e, juce::Point<int>()).x,
                                                     editorTop - noticeHeight, e->getWidth(), noticeHeight - 1);
            const auto share = colourShare (*peer, strip * peer->getPlatformScaleFactor(), juce::Colours::lightgoldenrodyellow);
            check (share > 0.7,
                   "the notice strip above the editor is painted: " + juce::String (share * 100.0, 1) + " % of it in its colour");
            checkWebViewWindow ("with the notice");

            heightWithNotice = window->getHeight();
            editorTopWithNotice = editorTop;
            window->pluginHolder->getMuteInputValue().setValue (false);
            phase = Phase::afterUntick;
            phaseStarted = juce::Time::getMillisecondCounter();
            return;
        }

        auto* e = editor();
        const auto editorTop = window->getPeer()->getComponent().getLocalPoint (e, juce::Point<int>()).y;
        check (heightWithNotice - window->getHeight() == noticeHeight, "unticking \"Mute audio input\" shrinks the window by " +
                                                                           juce::String (heightWithNotice - window->getHeight()) +
                                                                           " px");
        check (editorTopWithNotice - editorTop == noticeHeight,
               "and moves the editor up by " + juce::String (editorTopWithNotice - editorTop) + " px");
        checkWebViewWindow ("without the notice");
        finish();
    }

    enum class Phase
    {
        waitForPage,
        settle,
        afterUntick
    };

    std::unique_ptr<juce::StandaloneFilterWindow> window;
    Phase phase = Phase::waitForPage;
    juce::uint32 started = 0, phaseStarted = 0;
    int failures = 0, heightWithNotice = 0, editorTopWithNotice = 0;
};
} // namespace

int main (int argc, char* argv[]) { return kqtest::runTestApp<WindowTest> ("Standalone window test", argc, argv); }
