#include "ShellEditor.h"

#include "EditorSizing.h"
#include "ResourceProvider.h"
#include "ShellProcessor.h"
#include "WindowCheck.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace kq
{

namespace
{
    const juce::Colour background{ShellEditor::backgroundColour};

    /** The web view, kept on the stored page: the page's messages move the host's parameters,
        so nothing else may be loaded into it or opened from it. */
    class PageView final : public juce::WebBrowserComponent
    {
    public:
        using juce::WebBrowserComponent::WebBrowserComponent;

        bool pageAboutToLoad (const juce::String& url) override { return isStoredPageUrl (url); }
        void newWindowAttemptingToLoad (const juce::String&) override {}
    };

    constexpr int windowCheckTicks = 150;
    constexpr int windowCheckEvery = 30;
    // While the editor shows, whether it can still be seen is asked every third tick: the page
    // must show again at once, but may go on drawing a little after its window has gone.
    constexpr int visibilityCheckEvery = 3;
} // namespace

bool isStoredPageUrl (const juce::String& url) { return url.startsWith (juce::WebBrowserComponent::getResourceProviderRoot()); }

bool webViewAvailable()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE opens WebKitGTK by its unversioned names at run time; without them the view stays blank.
    // The libraries stay loaded: unloading WebKit would pull the code from under the threads its
    // allocator has started, and the web view loads them again anyway.
    static const bool available = []
    {
        auto canOpen = [] (const char* name) { return dlopen (name, RTLD_LAZY | RTLD_GLOBAL) != nullptr; };
        // The same sets JUCE opens: WebKit with its JavaScript engine and HTTP library. The older
        // set is tried only when the newer WebKit is absent, so the two never share the process.
        if (!canOpen ("libgtk-3.so") || !canOpen ("libglib-2.0.so"))
            return false;
        // Once WebKit 4.1 is loaded the answer rests on its own companions; a missing one gives
        // false without trying the 4.0 set.
        if (canOpen ("libwebkit2gtk-4.1.so"))
            return canOpen ("libjavascriptcoregtk-4.1.so") && canOpen ("libsoup-3.0.so");
        return canOpen ("libwebkit2gtk-4.0.so") && canOpen ("libjavascriptcoregtk-4.0.so") && canOpen ("libsoup-2.4.so");
    }();
    return available;
#else
    return true;
#endif
}

ShellEditor::ShellEditor (ShellProcessor& p) : juce::AudioProcessorEditor (p), shellProcessor (p), bridge (p)
{
    const auto W = shellProcessor.definition.width;
    const auto H = shellProcessor.definition.height;

    const auto dataFolder = webViewDataFolder();
    dataFolder.createDirectory();

    if (webViewAvailable())
    {
        auto options = juce::WebBrowserComponent::Options{}
#if JUCE_WINDOWS
                           .withBackend (juce::WebBrowserComponent::Options::Backend::webview2)
                           .withWinWebView2Options (juce::WebBrowserComponent::Options::WinWebView2{}
                                                        .withUserDataFolder (dataFolder)
                                                        .withBackgroundColour (background))
#elif JUCE_LINUX || JUCE_BSD
                           .withLinuxWebKitOptions (juce::WebBrowserComponent::Options::LinuxWebKit{}
                                                        .withUserDataFolder (dataFolder)
                                                        .withBackgroundColour (background))
#endif
                           .withNativeIntegrationEnabled()
                           .withKeepPageLoadedWhenBrowserIsHidden()
                           .withResourceProvider ([this] (const juce::String& path)
                                                  { return provideResource (shellProcessor.definition, path); })
                           .withEventListener ("kq", [this] (const juce::var& message) { bridge.handlePageMessage (message); });

        webView = std::make_unique<PageView> (options);
        viewHolder.setInterceptsMouseClicks (false, true);
        viewHolder.addAndMakeVisible (*webView);
        addAndMakeVisible (viewHolder);

        bridge.emitState = [this] (const juce::var& state)
        {
            if (webView != nullptr)
                webView->emitEventIfBrowserIsVisible ("kqState", state);
        };
    }

    bridge.fittingScale = [this] { return defaultScale(); };
    bridge.resizeEditor = [this] (int w, int h) { setSize (w, h); };

    setResizable (true, false);
    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio ((double) W / (double) H);
        limits->setSizeLimits (smallestEditor.pixels (W), smallestEditor.pixels (H), largestEditor.pixels (W),
                               largestEditor.pixels (H));
    }

    const auto s = initialEditorScale (shellProcessor.winScale.load(), defaultScale());
    setSize (juce::roundToInt (W * s), juce::roundToInt (H * s));

    if (webView != nullptr)
        webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    startTimer (33);
}

ShellEditor::~ShellEditor()
{
    // The timer stops first so no tick uses a dying view. Gestures the page left open are ended
    // while the bridge still exists, and the view goes last, before the members its callbacks use.
    stopTimer();
    bridge.endOpenGestures();
    webView.reset();
}

void ShellEditor::paint (juce::Graphics& g)
{
    g.fillAll (background);

    if (webView == nullptr)
    {
        g.setColour (juce::Colour (0xffb3ab98));
        g.setFont (juce::FontOptions (15.0f));
        g.drawText ("The editor needs WebKitGTK (libwebkit2gtk-4.1), which is not installed on this computer.",
                    getLocalBounds().reduced (16), juce::Justification::centred, true);
    }
}

void ShellEditor::applyWebViewBounds()
{
    if (webView == nullptr)
        return;

    viewHolder.setBounds (0, 0, juce::roundToInt (getWidth() * webScale), juce::roundToInt (getHeight() * webScale));
    webView->setBounds (viewHolder.getLocalBounds());
}

void ShellEditor::resized()
{
    applyWebViewBounds();

    // A width of 50 or less is not stored, so a collapsed window does not replace the remembered
    // scale.
    if (getWidth() > 50)
        shellProcessor.winScale.store ((double) getWidth() / shellProcessor.definition.width);

    // Starts the dense run of window checks again, since the new size may change what the
    // browser's windows measure.
    tick = 0;
}

double ShellEditor::defaultScale() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;

    if (isShowing())
        display = displays.getDisplayForRect (getScreenBounds());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    if (display == nullptr)
        return 1.0;

    return defaultScaleFor (display->userArea, shellProcessor.definition.width, shellProcessor.definition.height);
}

void ShellEditor::checkBrowserWindows()
{
    if (getPeer() == nullptr || webView == nullptr)
        return;

    // No measurement leaves both the clip and webScale as they were.
    const auto widths = measureBrowserWindows (*this);
    if (!widths)
        return;

    const auto outcome = decideWindowCheck (*widths, webScale, bridge.getClip());
    bridge.setClip (outcome.clip);

    if (outcome.webScaleChanged)
    {
        webScale = outcome.webScale;
        applyWebViewBounds();
    }
}

void ShellEditor::timerCallback()
{
    if (tick < windowCheckTicks || tick % windowCheckEvery == 0)
        checkBrowserWindows();

    ++tick;

    if (webView == nullptr)
        return;

    const auto shown = viewHolder.isVisible();

    if ((!shown || tick % visibilityCheckEvery == 0) && !visibility.canBeSeen (*this))
    {
        if (shown)
        {
            // Hiding takes the keyboard focus away; the view gets it back when it shows.
            viewHadFocus = viewHolder.hasKeyboardFocus (true);
            viewHolder.setVisible (false);
        }

        // Read and dropped: the peaks held for the page then span no more than one tick when
        // it is shown again.
        bridge.makeState (false);
        return;
    }

    // Shown again, the page gets everything, a state restored meanwhile included, and gets it
    // before its view shows.
    const auto version = shellProcessor.stateVersion.load();
    const auto full = version != lastStateVersion || !shown;
    lastStateVersion = version;
    pushState (full);

    if (!shown)
    {
        viewHolder.setVisible (true);
        if (std::exchange (viewHadFocus, false))
            webView->grabKeyboardFocus();
    }
}

void ShellEditor::pushState (bool full)
{
    if (webView == nullptr)
        return;

    bridge.pushState (full);
}

} // namespace kq
