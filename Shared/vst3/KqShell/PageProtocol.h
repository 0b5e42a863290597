#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kq
{

class ShellProcessor;

/** The native end of the page protocol: the page's messages on "kq" and the state object on
    "kqState". The editor owns one and wires it to its web view and its size. */
class PageBridge
{
public:
    explicit PageBridge (ShellProcessor& processor);

    /** The listener on "kq": "ready", "set", "grab", "ui", "msg" and "zoom"; anything else,
        or a value of a type its message does not take, is ignored. */
    void handlePageMessage (const juce::var& message);

    /** Sends the state object once the page is ready; full adds ui, sr and standalone. */
    void pushState (bool full);

    /** The state object as it would be sent now (reads and resets the peaks). */
    juce::var makeState (bool full);

    /** Ends every change gesture that the page opened and did not close. */
    void endOpenGestures();

    bool isPageReady() const noexcept { return pageReady; }
    double getClip() const noexcept { return clip; }
    void setClip (double newClip) noexcept { clip = newClip; }
    const juce::StringArray& getGrabbedIds() const noexcept { return grabbedIds; }

    /** Sends a state object to the page. */
    std::function<void (const juce::var&)> emitState;
    /** The scale that fits the editor's display. */
    std::function<double()> fittingScale;
    /** Resizes the editor. */
    std::function<void (int width, int height)> resizeEditor;

private:
    void setParameter (const juce::String& id, const juce::var& value);
    void grab (const juce::String& id, bool on);
    void zoom (double requested);

    ShellProcessor& processor;
    juce::StringArray grabbedIds;
    bool pageReady = false;
    double clip = 1.0;
};

} // namespace kq
