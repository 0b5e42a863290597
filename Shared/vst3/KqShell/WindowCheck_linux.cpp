// X11 stand-in for the browser window check: JUCE embeds WebKitGTK's window (from its child
// process) through XEmbed, so the browser's windows are X windows below the editor's own.
#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowCheck.h"

#include <cstring>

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

namespace
{
    /** The top-level window that holds the window: the nearest one, itself included, that a
        window manager manages (it carries WM_STATE), or without one the highest below the root. */
    ::Window topLevelOf (::Display* display, ::Window window)
    {
        const auto wmState = juce::XWindowSystem::getInstance()->getAtoms().state;
        ::Window highest = window;

        for (auto w = window; w != 0;)
        {
            if (wmState != None)
            {
                juce::XWindowSystemUtilities::GetXProperty prop (display, w, wmState, 0, 1, false, wmState);
                if (prop.success && prop.actualType == wmState)
                    return w;
            }

            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (juce::X11Symbols::getInstance()->xQueryTree (display, w, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                juce::X11Symbols::getInstance()->xFree (children);
            if (parent == root)
                break;

            highest = parent;
            w = parent;
        }

        return highest;
    }

    bool minimised (::Display* display, ::Window window)
    {
        const auto& atoms = juce::XWindowSystem::getInstance()->getAtoms();
        juce::XWindowSystemUtilities::GetXProperty prop (display, window, atoms.windowState, 0, 64, false, XA_ATOM);

        if (!prop.success || prop.actualFormat != 32 || prop.actualType != XA_ATOM || prop.data == nullptr)
            return false;

        for (unsigned long i = 0; i < prop.numItems; ++i)
        {
            long atom = 0;
            std::memcpy (&atom, prop.data + i * sizeof (long), sizeof (long));
            if ((Atom) atom == atoms.windowStateHidden)
                return true;
        }

        return false;
    }

    // The top-level window is looked for again now and then: a host may move the editor's
    // window into another of its windows.
    constexpr int topLevelCheckEvery = 30;
} // namespace

bool EditorVisibility::canBeSeen (juce::Component& editor)
{
    for (auto* c = &editor; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;

    auto* peer = editor.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
        return false;

    const auto editorWindow = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;

    // Viewable only while the window and every window above it are mapped.
    XWindowAttributes attributes{};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, editorWindow, &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return false;

    if (editorWindow != (::Window) window || checks++ % topLevelCheckEvery == 0)
    {
        window = (juce::pointer_sized_uint) editorWindow;
        topLevel = (juce::pointer_sized_uint) topLevelOf (display, editorWindow);
    }

    return !minimised (display, (::Window) topLevel);
}

// X11 has no per-thread DPI awareness; JUCE scales every monitor itself, which is what a
// per-monitor-aware Windows thread does.
int currentDpiAwareness() { return 2; }

} // namespace kq

#endif
