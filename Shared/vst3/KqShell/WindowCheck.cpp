/*
 * Turns measured window widths into a web view scale or a clip, and names the data folder for the
 * web view. One check corrects only one of the two: a scale change returns at once with the old
 * clip. The clip is worked out only when the scale stays.
 */
#include "WindowCheck.h"

#include <cmath>

namespace kq
{

WindowCheckOutcome decideWindowCheck (const BrowserWindowWidths& widths, double webScale, double clip)
{
    WindowCheckOutcome outcome{webScale, clip, false};

    // Also keeps both divisions below away from zero.
    if (widths.editor < 50 || widths.host < 50 || widths.content < 50)
        return outcome;

    const auto r = (double) widths.editor / widths.host;
    const auto candidate = r * webScale;

    // Editor 1500 over host 1000 at scale 1.0 gives 1.5, which is taken; at scale 3.0 it gives
    // 4.5, so only the clip is set.
    if (std::abs (r - 1.0) > 0.015 && candidate > 0.4 && candidate < 4.0)
    {
        outcome.webScale = candidate;
        outcome.webScaleChanged = true;
        return outcome;
    }

    const auto visible = (double) std::min (widths.host, widths.editor) / widths.content;
    outcome.clip = juce::jlimit (0.2, 1.0, visible);
    return outcome;
}

juce::String webViewFolderName (const juce::File& executable, int awareness)
{
    const auto name = executable.getFileNameWithoutExtension()
                          .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                          .substring (0, 40);

    return name + "-dpi" + juce::String (awareness);
}

juce::File webViewDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kelvary")
        .getChildFile ("WebView")
        .getChildFile (
            webViewFolderName (juce::File::getSpecialLocation (juce::File::hostApplicationPath), currentDpiAwareness()));
}

} // namespace kq
