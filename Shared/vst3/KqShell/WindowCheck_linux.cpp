// X11 stand-in for the browser window check: JUCE embeds WebKitGTK's window (from its child
// process) through XEmbed, so the browser's windows are X windows below the editor's own.
#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowCheck.h"

namespace kq
{

namespace
{
    struct ChildWindows
    {
        ::Window* windows = nullptr;
        unsigned int count = 0;

        ChildWindows (::Display* display, ::Window parent)
        {
            ::Window root = 0, parentOut = 0;
            if (juce::X11Symbols::getInstance()->xQueryTree (display, parent, &root, &parentOut, &windows, &count) == 0)
            {
                windows = nullptr;
                count = 0;
            }
        }

        ~ChildWindows()
        {
            if (windows != nullptr)
                juce::X11Symbols::getInstance()->xFree (windows);
        }

        ChildWindows (const ChildWindows&) = delete;
        ChildWindows& operator= (const ChildWindows&) = delete;
    };

    int widthOf (::Display* display, ::Window window)
    {
        XWindowAttributes attributes{};
        if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
            return 0;
        return attributes.width;
    }
} // namespace

std::optional<BrowserWindowWidths> measureBrowserWindows (juce::Component& editor)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return std::nullopt;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return std::nullopt;

    const auto editorWindow = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;

    // The XEmbed host window is the editor's child that holds the browser's own window.
    ChildWindows children (display, editorWindow);
    for (unsigned int i = 0; i < children.count; ++i)
    {
        ChildWindows embedded (display, children.windows[i]);
        if (embedded.count == 0)
            continue;

        return BrowserWindowWidths{widthOf (display, editorWindow), widthOf (display, children.windows[i]),
                                   widthOf (display, embedded.windows[0])};
    }

    return std::nullopt;
}

// X11 has no per-thread DPI awareness; JUCE scales every monitor itself, which is what a
// per-monitor-aware Windows thread does.
int currentDpiAwareness() { return 2; }

} // namespace kq

#endif
