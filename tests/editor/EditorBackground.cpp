// The web view before any page is drawn: the editor opens on a definition that serves no
// page, so the web view shows only what it draws of its own. From the moment its window is
// shown until WebKit has loaded a document, the web view's whole area must be the editor's
// background colour: never WebKit's white, the GTK theme's window colour or what lay there before.
#include "TestApp.h"

#include <KqShell/ShellEditor.h>
#include <KqShell/ShellProcessor.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <utility>
#include <vector>

/** The web view's host window: the child of the window's own X window that embeds another. */
std::optional<juce::Rectangle<int>> webViewWindowBounds (juce::ComponentPeer& peer);

/** True once the window embedded in the web view's host window is mapped and viewable. */
bool webViewWindowShown (juce::ComponentPeer& peer);

/** How many pixels of the area, in the window, show each colour (0xrrggbb), from one picture. */
std::map<juce::uint32, int> areaColours (juce::ComponentPeer& peer, juce::Rectangle<int> area);

namespace
{
constexpr int sampleEveryMs = 10;
constexpr int sampleForMs = 2500;
constexpr int waitForWindowMs = 30000;

class BackgroundTest final : private juce::Timer
{
public:
    std::function<void (bool)> onFinished;

    BackgroundTest()
    {
        // The page's files are left out: what the web view shows is its own drawing alone.
        auto definition = kq::makeDefinition();
        definition.resourceNames = nullptr;
        definition.resourceCount = 0;
        processor = std::make_unique<kq::ShellProcessor> (std::move (definition));

        editor.reset (dynamic_cast<kq::ShellEditor*> (processor->createEditorIfNeeded()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        started = juce::Time::getMillisecondCounter();
        startTimer (sampleEveryMs);
    }

    ~BackgroundTest() override
    {
        stopTimer();
        editor.reset();
        processor.reset();
    }

private:
    void check (bool ok, const juce::String& what)
    {
        std::cout << (ok ? "  ok   " : "  FAIL ") << what << std::endl;
        if (!ok)
            ++failures;
    }

    void finish()
    {
        stopTimer();
        std::cout << (failures == 0 ? "editor background: passed" : "editor background: FAILED") << std::endl;
        if (onFinished)
            onFinished (failures == 0);
    }

    /** One picture of the web view's window; notes the commonest colour in it that is not the background. */
    void sample()
    {
        auto* peer = editor->getPeer();
        const auto bounds = webViewWindowBounds (*peer);
        if (!bounds)
            return;

        const auto colours = areaColours (*peer, *bounds);
        if (colours.empty())
            return;

        ++samples;
        const auto backgroundRgb = background.getARGB() & 0xffffffu;
        std::optional<std::pair<juce::uint32, int>> commonestOther;
        for (const auto& [rgb, count] : colours)
            if (rgb != backgroundRgb && (!commonestOther || count > commonestOther->second))
                commonestOther = std::make_pair (rgb, count);

        if (!commonestOther)
            return;

        const auto colour = juce::Colour (0xff000000u | commonestOther->first);
        if (offColours.empty() || offColours.back().first != colour)
            offColours.emplace_back (colour, juce::Time::getMillisecondCounter() - firstShown);
    }

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounter();
        auto* peer = editor->getPeer();

        if (firstShown == 0)
        {
            if (peer != nullptr && editor->getWebView() != nullptr && webViewWindowShown (*peer))
                firstShown = now;
            else if (now - started > (juce::uint32) waitForWindowMs)
            {
                check (false, "the web view's window was shown");
                finish();
                return;
            }
        }

        if (firstShown == 0 || askedReadyState)
            return;

        sample();

        if (now - firstShown < (juce::uint32) sampleForMs)
            return;

        // A last picture once WebKit has a document loaded, so that its own drawing is seen.
        askedReadyState = true;
        editor->getWebView()->evaluateJavascript ("document.readyState",
                                                  [this] (juce::WebBrowserComponent::EvaluationResult r)
                                                  {
                                                      const auto* value = r.getResult();
                                                      check (value != nullptr && value->toString() == "complete",
                                                             "WebKit has loaded a document: " +
                                                                 (value != nullptr ? value->toString() : r.getError()->message));
                                                      sample();
                                                      report();
                                                      finish();
                                                  });
    }

    void report()
    {
        const auto colourText = [] (juce::Colour c) { return "#" + c.toDisplayString (false).toLowerCase(); };
        juce::String seen;
        for (const auto& [colour, at] : offColours)
            seen << (seen.isEmpty() ? ", but also " : ", then ") << colourText (colour) << " " << (int) at << " ms in";

        check (samples > 0 && offColours.empty(), juce::String (samples) +
                                                      " pictures of the web view, from its window's showing on, show only " +
                                                      colourText (background) + seen);
    }

    const juce::Colour background{kq::ShellEditor::backgroundColour};
    std::unique_ptr<kq::ShellProcessor> processor;
    std::unique_ptr<kq::ShellEditor> editor;
    juce::uint32 started = 0, firstShown = 0;
    bool askedReadyState = false;
    int samples = 0, failures = 0;
    // The commonest colour other than the background, each time it changes, and when.
    std::vector<std::pair<juce::Colour, juce::uint32>> offColours;
};
} // namespace

int main (int argc, char* argv[]) { return kqtest::runTestApp<BackgroundTest> ("Editor background test", argc, argv); }
