#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kq
{

/** Widths in pixels of three windows, measured at one moment. */
struct BrowserWindowWidths
{
    int editor = 0;  // the editor's native window
    int host = 0;    // the browser's host window inside it
    int content = 0; // the browser's own content window
};

struct WindowCheckOutcome
{
    double webScale = 1.0;
    double clip = 1.0;
    bool webScaleChanged = false;
};

/** What one window check makes of the measured widths.

    A browser window whose width disagrees with the editor's by more than 1.5 % is running at
    another scale: the web view is resized by the ratio. Otherwise the share of the browser's
    content window that really shows becomes the clip, 0.2 to 1.
*/
WindowCheckOutcome decideWindowCheck (const BrowserWindowWidths& widths, double webScale, double clip);

/** Measures the browser windows inside the editor's native window, where the platform allows;
    nothing when a window is missing. */
std::optional<BrowserWindowWidths> measureBrowserWindows (juce::Component& editor);

/** Whether the editor can be seen on its display, asked of the windowing system at every check.

    On X: the editor and its parents are visible, its window is viewable (it and every window
    above it mapped, which a host's hidden or minimised window is not), and the top-level
    window that holds it is not minimised (_NET_WM_STATE_HIDDEN, for window managers that keep
    minimised windows mapped). Elsewhere: always true. */
class EditorVisibility
{
public:
    bool canBeSeen (juce::Component& editor);

private:
    juce::pointer_sized_uint window = 0;   // the editor's native window at the last check
    juce::pointer_sized_uint topLevel = 0; // the top-level window above it that a window manager manages
    int checks = 0;
};

/** The calling thread's DPI awareness as a number: -1 invalid, 0 unaware, 1 system, 2 per monitor. */
int currentDpiAwareness();

/** The web view data folder's last name: the executable's letters and digits (at most 40), then
    "-dpi" and the awareness, so each host program keeps its own. */
juce::String webViewFolderName (const juce::File& executable, int awareness);

/** <application data>/Kelvary/WebView/<host>-dpi<N>. */
juce::File webViewDataFolder();

} // namespace kq
