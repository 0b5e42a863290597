#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kq
{

/** One of the editor's size limits: a multiple of its design size, kept as a fraction so that
    the limit in pixels is a whole-number division (truncated) and the scale the same double
    wherever it is compared. */
struct EditorSizeLimit
{
    int numerator, denominator;

    constexpr double scale() const { return (double) numerator / (double) denominator; }
    constexpr int pixels (int designSize) const { return numerator * designSize / denominator; }
};

/** The editor's size limits: from 2/5 of its design size up to twice it. */
constexpr EditorSizeLimit smallestEditor{2, 5};
constexpr EditorSizeLimit largestEditor{2, 1};

constexpr double minEditorScale = smallestEditor.scale();
constexpr double maxEditorScale = largestEditor.scale();

/** A saved window scale is used only when it lies strictly inside the limits widened by this:
    between 0.39 and 2.01, the very doubles that saved projects have always been judged by. */
constexpr double savedScaleMargin = 0.01;

/** The scale at which the editor takes 88 % of the usable width or 86 % of the usable height,
    whichever is smaller; at least 0.4, and 1 when it cannot be worked out. */
double defaultScaleFor (juce::Rectangle<int> userArea, int designWidth, int designHeight);

/** The scale the editor opens at: the saved window scale when it is plausible, else 1, never
    more than what fits the display. */
double initialEditorScale (double savedScale, double fittingScale);

/** The scale a page's zoom request asks for, limited to 0.5..4, to what fits the screen and to
    the editor's own size limits; NaN when the request is not usable. */
double zoomRequestScale (double requested, double fittingScale);

} // namespace kq
