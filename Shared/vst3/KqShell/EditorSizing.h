#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kq
{

/** The editor's size limits as multiples of its design size. */
constexpr double minEditorScale = 0.4;
constexpr double maxEditorScale = 2.0;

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
