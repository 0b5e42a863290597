// What the editor window tests read from the X server itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <utility>

namespace
{
/** The web view's host window and the window it embeds, if the peer's window holds them. */
std::optional<std::pair<::Window, ::Window>> findWebViewWindows (::Display* display, ::Window peerWindow)
{
    auto& x = *juce::X11Symbols::getInstance();

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (x.xQueryTree (display, peerWindow, &root, &parent, &children, &count) == 0)
        return std::nullopt;

    std::optional<std::pair<::Window, ::Window>> found;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        ::Window* inner = nullptr;
        unsigned int innerCount = 0;
        if (x.xQueryTree (display, children[i], &root, &parent, &inner, &innerCount) != 0 && innerCount > 0)
            found = std::make_pair (children[i], inner[0]);
        if (inner != nullptr)
            x.xFree (inner);
    }
    if (children != nullptr)
        x.xFree (children);
    return found;
}
} // namespace

/** The web view's host window: the child of the window's own X window that embeds another. */
std::optional<juce::Rectangle<int>> webViewWindowBounds (juce::ComponentPeer& peer)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    const auto windows = findWebViewWindows (display, (::Window) peer.getNativeHandle());
    XWindowAttributes a{};
    if (!windows || juce::X11Symbols::getInstance()->xGetWindowAttributes (display, windows->first, &a) == 0)
        return std::nullopt;
    return juce::Rectangle<int> (a.x, a.y, a.width, a.height);
}

/** True once the window embedded in the web view's host window is mapped and viewable. */
bool webViewWindowShown (juce::ComponentPeer& peer)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    const auto windows = findWebViewWindows (display, (::Window) peer.getNativeHandle());
    XWindowAttributes a{};
    return windows && juce::X11Symbols::getInstance()->xGetWindowAttributes (display, windows->second, &a) != 0 &&
           a.map_state == IsViewable;
}

/** The share of the area, in the window, that shows the colour. */
double colourShare (juce::ComponentPeer& peer, juce::Rectangle<int> area, juce::Colour colour)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    auto* image = x.xGetImage (display, (::Window) peer.getNativeHandle(), area.getX(), area.getY(),
                               (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0.0;

    const auto wanted = colour.getARGB() & 0xffffffu;
    int matching = 0;
    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px)
            if ((XGetPixel (image, px, py) & 0xffffffu) == wanted)
                ++matching;

    XDestroyImage (image);
    return (double) matching / (double) area.getWidth() / (double) area.getHeight();
}

/** How many pixels of the area, in the window, show each colour (0xrrggbb), from one picture. */
std::map<juce::uint32, int> areaColours (juce::ComponentPeer& peer, juce::Rectangle<int> area)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    std::map<juce::uint32, int> counts;
    auto* image = x.xGetImage (display, (::Window) peer.getNativeHandle(), area.getX(), area.getY(),
                               (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return counts;

    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px)
            ++counts[(juce::uint32) (XGetPixel (image, px, py) & 0xffffffu)];

    XDestroyImage (image);
    return counts;
}

/** A plain top-level window at 0,0, mapped: a host's window, into which a plug-in's editor goes. */
juce::pointer_sized_uint createHostWindow (int width, int height)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    const auto root = x.xDefaultRootWindow (display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0;
    const auto window = x.xCreateWindow (display, root, 0, 0, (unsigned int) width, (unsigned int) height, 0, CopyFromParent,
                                         InputOutput, nullptr, CWBackPixel, &attributes);
    x.xMapWindow (display, window);
    x.xSync (display, False);
    return (juce::pointer_sized_uint) window;
}

void destroyHostWindow (juce::pointer_sized_uint window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xDestroyWindow (display, (::Window) window);
    juce::X11Symbols::getInstance()->xSync (display, False);
}

/** Maps or unmaps a window, as a host shows or hides its window. */
void setWindowMapped (juce::pointer_sized_uint window, bool mapped)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (mapped)
        x.xMapWindow (display, (::Window) window);
    else
        x.xUnmapWindow (display, (::Window) window);
    x.xSync (display, False);
}

/** Marks a window minimised or not (_NET_WM_STATE_HIDDEN), as a window manager that keeps
    minimised windows mapped does. */
void setWindowMinimised (juce::pointer_sized_uint window, bool minimised)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    const auto state = x.xInternAtom (display, "_NET_WM_STATE", False);
    long hidden = (long) x.xInternAtom (display, "_NET_WM_STATE_HIDDEN", False);
    x.xChangeProperty (display, (::Window) window, state, XA_ATOM, 32, PropModeReplace, (unsigned char*) &hidden,
                       minimised ? 1 : 0);
    x.xSync (display, False);
}
