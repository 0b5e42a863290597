#pragma once

#include "PageProtocol.h"
#include "WindowCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace kq
{

class ShellProcessor;

/** True for the addresses of the stored page; the web view may show nothing else. */
bool isStoredPageUrl (const juce::String& url);

/** True when the platform's web view can start (on Linux: WebKitGTK is installed). */
bool webViewAvailable();

/** The editor: a resizable window holding one web view that shows the stored page. */
class ShellEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit ShellEditor (ShellProcessor& processor);
    ~ShellEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The scale at which the editor fits its display (88 % of the width or 86 % of the height). */
    double defaultScale() const;

    /** The state push to the page; nothing until the page is ready. */
    void pushState (bool full);

    juce::WebBrowserComponent* getWebView() const noexcept { return webView.get(); }
    PageBridge& getBridge() noexcept { return bridge; }
    double getWebScale() const noexcept { return webScale; }

    static constexpr juce::uint32 backgroundColour = 0xff050506;

private:
    void timerCallback() override;
    void checkBrowserWindows();
    void applyWebViewBounds();

    ShellProcessor& shellProcessor;
    PageBridge bridge;
    // Holds the web view, and is hidden while the editor can't be seen: the web view then
    // hides its page, which draws nothing. The view itself stays visible, so that a state
    // pushed just before the holder shows again reaches the page before its first frame.
    juce::Component viewHolder;
    std::unique_ptr<juce::WebBrowserComponent> webView;
    EditorVisibility visibility;
    bool viewHadFocus = false;
    int lastStateVersion = -1;
    int tick = 0;
    double webScale = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellEditor)
};

} // namespace kq
