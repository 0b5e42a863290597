// The browser window check on Windows: WebView2 runs in Chromium windows below the editor's.
#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_WINDOWS

#include "WindowCheck.h"

#include <windows.h>

namespace kq
{

namespace
{
    struct FoundBrowserWindows
    {
        HWND host = nullptr;    // "Chrome_WidgetWin_0"
        HWND content = nullptr; // "Chrome_WidgetWin_1"
    };

    // EnumChildWindows also visits nested children, so the browser's windows are found at any
    // depth; the first match of each class is kept.
    BOOL CALLBACK findBrowserWindows (HWND window, LPARAM param)
    {
        auto& found = *reinterpret_cast<FoundBrowserWindows*> (param);
        // Zero-filled, so if the name cannot be read it stays empty and matches neither class.
        char className[64] = {};
        GetClassNameA (window, className, 63); // at most 63 characters, the terminator included

        if (found.host == nullptr && std::strcmp (className, "Chrome_WidgetWin_0") == 0)
            found.host = window;
        if (found.content == nullptr && std::strcmp (className, "Chrome_WidgetWin_1") == 0)
            found.content = window;

        // TRUE keeps the enumeration going, even after both are found.
        return TRUE;
    }

    int widthOf (HWND window)
    {
        // If the call fails the width is 0, which decideWindowCheck turns away as below 50.
        RECT r{};
        GetWindowRect (window, &r);
        return (int) (r.right - r.left);
    }
} // namespace

std::optional<BrowserWindowWidths> measureBrowserWindows (juce::Component& editor)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return std::nullopt;

    auto editorWindow = (HWND) peer->getNativeHandle();
    FoundBrowserWindows found;
    EnumChildWindows (editorWindow, findBrowserWindows, reinterpret_cast<LPARAM> (&found));

    // One window alone is not enough, since the scale needs the host's width and the clip the
    // content's.
    if (found.host == nullptr || found.content == nullptr)
        return std::nullopt;

    return BrowserWindowWidths{widthOf (editorWindow), widthOf (found.host), widthOf (found.content)};
}

// Not asked on Windows: there the web view is never hidden.
bool EditorVisibility::canBeSeen (juce::Component&) { return true; }

// webViewFolderName puts this number in the folder name, so the result depends on the calling
// thread.
int currentDpiAwareness() { return (int) GetAwarenessFromDpiAwarenessContext (GetThreadDpiAwarenessContext()); }

} // namespace kq

#endif
