// What the standalone window test reads from the X server itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The web view's host window: the child of the window's own X window that embeds another. */
std::optional<juce::Rectangle<int>> webViewWindowBounds (juce::ComponentPeer& peer)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (x.xQueryTree (display, (::Window) peer.getNativeHandle(), &root, &parent, &children, &count) == 0)
        return std::nullopt;

    std::optional<juce::Rectangle<int>> found;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        ::Window* inner = nullptr;
        unsigned int innerCount = 0;
        if (x.xQueryTree (display, children[i], &root, &parent, &inner, &innerCount) != 0 && innerCount > 0)
        {
            XWindowAttributes a{};
            if (x.xGetWindowAttributes (display, children[i], &a) != 0)
                found = juce::Rectangle<int> (a.x, a.y, a.width, a.height);
        }
        if (inner != nullptr)
            x.xFree (inner);
    }
    if (children != nullptr)
        x.xFree (children);
    return found;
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
