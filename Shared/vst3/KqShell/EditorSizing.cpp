#include "EditorSizing.h"

#include <cmath>
#include <limits>

namespace kq
{

double defaultScaleFor (juce::Rectangle<int> userArea, int designWidth, int designHeight)
{
    const auto s = std::min (0.88 * userArea.getWidth() / designWidth, 0.86 * userArea.getHeight() / designHeight);

    if (!std::isfinite (s))
        return 1.0;

    return std::max (s, minEditorScale);
}

double initialEditorScale (double savedScale, double fittingScale)
{
    // A saved scale at or beyond the widened limits (0 means unset) counts as absent.
    if (savedScale > minEditorScale - savedScaleMargin && savedScale < maxEditorScale + savedScaleMargin)
        return std::min (fittingScale, savedScale);

    return std::min (fittingScale, 1.0);
}

double zoomRequestScale (double requested, double fittingScale)
{
    if (!std::isfinite (requested))
        return std::numeric_limits<double>::quiet_NaN();

    auto s = requested < 0.5 ? 0.5 : std::min (requested, 4.0);
    s = std::min (fittingScale, s);

    // Never a size that the constrainer, and so the next opening, would refuse.
    return juce::jlimit (minEditorScale, maxEditorScale, s);
}

} // namespace kq
