/*
 * Checks the arithmetic that sizes the editor and the decisions drawn from the browser window's
 * widths. The first three tests follow a scale from the display's area, through the saved value at
 * opening, to a zoom request; the fitting scale that the first step yields caps the result of the
 * other two. The window tests turn three widths into a web scale, a clip and a changed flag, then
 * check how the browser's data folder is named and placed. The cases share no state, so their
 * order is free.
 */
#include <KqShell/EditorSizing.h>
#include <KqShell/WindowCheck.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The editor's size at scale 1. The pixel sizes noted beside the cases are this size times the
// scale, so 1.1 stands for 990 x 616.
constexpr int W = 900, H = 560;

// The fitting scale is the smaller of 88 % of the display's width over W and 86 % of its height
// over H, but at least 0.4. For 800 x 560 the width gives 0.782 and the height 0.86, so the width
// decides.
TEST (EditorSizing, DefaultScaleFitsTheDisplaysUserArea)
{
    struct Case
    {
        int width, height;
        double expected;
    };
    const Case cases[] = {
        {1920, 1040, std::min (0.88 * 1920 / 900, 0.86 * 1040 / 560)}, // 1.597: the height decides
        {800, 560, 0.88 * 800 / 900},                                  // 0.782
        {100, 80, 0.4},                                                // a tiny display: the lower limit
    };
    for (const auto& c : cases)
        EXPECT_NEAR (kq::defaultScaleFor ({0, 0, c.width, c.height}, W, H), c.expected, 1e-12) << c.width << "x" << c.height;

    EXPECT_NEAR (kq::defaultScaleFor ({0, 0, 1920, 1040}, W, H), 1.597, 5e-4);
    EXPECT_NEAR (kq::defaultScaleFor ({0, 0, 800, 560}, W, H), 0.782, 5e-4);
    EXPECT_EQ (kq::defaultScaleFor ({0, 0, 1920, 1040}, 0, 0), 1.0); // not finite
}

TEST (EditorSizing, OpeningScaleUsesAPlausibleSavedScale)
{
    struct Case
    {
        double saved, fitting, expected;
    };
    // A saved scale counts only strictly between 0.39 and 2.01; anything else, NaN included,
    // becomes 1. The fitting scale then caps the result, which is why the rows near 2 need a
    // fitting scale of 2.5: with 1.597 the cap would hide whether the saved value was used.
    const Case cases[] = {
        {0.0, 1.597, 1.0},                                               // unset: 900 x 560
        {1.5, 1.597, 1.5},                                               // 1350 x 840
        {0.39, 1.597, 1.0},                                              // ignored
        {2.01, 1.597, 1.0},                                              // ignored
        {std::nextafter (0.39, 1.0), 1.597, std::nextafter (0.39, 1.0)}, // used, to the last bit
        {std::nextafter (2.01, 0.0), 2.5, std::nextafter (2.01, 0.0)},
        {0.4, 1.597, 0.4},   // used
        {2.0, 2.5, 2.0},     // used
        {1.5, 0.782, 0.782}, // a smaller display than the scale was saved on
        {0.0, 0.782, 0.782}, // 704 x 438
        {std::nan (""), 1.2, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (kq::initialEditorScale (c.saved, c.fitting), c.expected) << c.saved;

    EXPECT_EQ (juce::roundToInt (W * kq::initialEditorScale (0.0, 0.782)), 704);
    EXPECT_EQ (juce::roundToInt (H * kq::initialEditorScale (0.0, 0.782)), 438);
}

TEST (EditorSizing, ZoomRequestsStayWithinTheEditorsLimits)
{
    struct Case
    {
        double requested, fitting, expected;
    };
    // The request is held between 0.5 and 2, and the fitting scale has the last word, even below
    // 0.5: on a display that fits only 0.4, a request for 1 gives 0.4.
    const Case cases[] = {
        {1.25, 1.1, 1.1},  // 990 x 616
        {1.25, 1.6, 1.25}, // 1125 x 700
        {0.1, 1.6, 0.5},   // 450 x 280
        {9.0, 3.0, 2.0},   // the constrainer's upper limit, not 4
        {4.0, 5.0, 2.0},   {1.0, 0.4, 0.4},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (kq::zoomRequestScale (c.requested, c.fitting), c.expected) << c.requested;

    // A request that is not finite comes back as NaN, infinity included, rather than as a limit.
    // NaN equals nothing, itself included, so these two cannot be rows of the table above.
    EXPECT_TRUE (std::isnan (kq::zoomRequestScale (std::nan (""), 1.0)));
    EXPECT_TRUE (std::isnan (kq::zoomRequestScale (HUGE_VAL, 1.0)));
}

TEST (WindowCheck, WidthsDecideTheWebScaleOrTheClip)
{
    struct Case
    {
        const char* what;
        kq::BrowserWindowWidths widths;
        double webScale;
        double expectedWebScale, expectedClip;
        bool changed;
    };
    // At a web scale of 1 the candidate is the editor's width over the second width. 900 / 600
    // gives 1.5 and is taken; 2000 / 500 gives exactly 4 and is refused. Without a new web scale
    // the clip is editor over content, held between 0.2 and 1: 900 / 5000 would be 0.18 and
    // becomes 0.2.
    const Case cases[] = {
        {"browser at another scale", {900, 600, 600}, 1.0, 1.5, 1.0, true},
        {"1.1 % apart: only the clip", {900, 910, 910}, 1.0, 1.0, 900.0 / 910.0, false},
        {"content twice as wide", {900, 900, 1800}, 1.0, 1.0, 0.5, false},
        {"content far wider", {900, 900, 5000}, 1.0, 1.0, 0.2, false},
        {"content narrower than both", {900, 900, 400}, 1.0, 1.0, 1.0, false},
        {"candidate scale too large: clip instead", {900, 200, 200}, 1.0, 1.0, 1.0, false},
        {"candidate scale 4 or more refused", {2000, 500, 500}, 1.0, 1.0, 1.0, false},
        {"editor narrower than 50", {40, 900, 900}, 1.0, 1.0, 0.7, false},
        {"content narrower than 50", {900, 900, 49}, 1.3, 1.3, 0.7, false},
    };
    for (const auto& c : cases)
    {
        // Below 50 the clip must be left as it was. Starting those rows at 0.7 tells a kept clip
        // from one set back to 1.
        const auto clipBefore = c.widths.editor < 50 || c.widths.content < 50 ? 0.7 : 1.0;
        const auto outcome = kq::decideWindowCheck (c.widths, c.webScale, clipBefore);
        EXPECT_DOUBLE_EQ (outcome.webScale, c.expectedWebScale) << c.what;
        EXPECT_DOUBLE_EQ (outcome.clip, c.expectedClip) << c.what;
        EXPECT_EQ (outcome.webScaleChanged, c.changed) << c.what;
    }
}

TEST (WindowCheck, ARescaledCheckKeepsTheClip)
{
    // These widths alone would ask for a clip of 900 / 1800 = 0.5, so 0.8 shows that a change of
    // web scale leaves the clip untouched.
    const auto outcome = kq::decideWindowCheck ({900, 600, 1800}, 1.0, 0.8);
    EXPECT_TRUE (outcome.webScaleChanged);
    EXPECT_DOUBLE_EQ (outcome.clip, 0.8);
}

TEST (WindowCheck, DataFolderNameKeepsLettersAndDigits)
{
    struct Case
    {
        const char* path;
        int awareness;
        const char* expected;
    };
    // The extension goes first, then everything but letters and digits, and at most 40 characters
    // stay: the long name ends at N, 26 small letters plus 14 capitals. A name with nothing left
    // still gets its suffix.
    const Case cases[] = {
        {"/opt/hosts/My-Host 2.exe", 2, "MyHost2-dpi2"},
        {"/opt/hosts/Host App.exe", 2, "HostApp-dpi2"},
        {"/opt/hosts/--- ---.exe", 1, "-dpi1"},
        {"/opt/hosts/studio-host", 0, "studiohost-dpi0"},
        {"/opt/hosts/Mixer", -1, "Mixer-dpi-1"},
        {"/opt/hosts/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.exe", 2,
         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN-dpi2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (kq::webViewFolderName (juce::File (c.path), c.awareness), juce::String (c.expected)) << c.path;
}

TEST (WindowCheck, DataFolderLivesUnderTheMakersFolder)
{
    const auto folder = kq::webViewDataFolder();
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "WebView");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getFileName(), "Kelvary");
    EXPECT_TRUE (folder.getFileName().endsWith ("-dpi" + juce::String (kq::currentDpiAwareness())));
}
} // namespace
