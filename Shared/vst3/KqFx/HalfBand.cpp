/*
 * Designs the half-band low-passes of the rate converter. Each is a sinc shaped by a Kaiser
 * window, whose values come from besselI0, and then rescaled as a whole. Nothing is cached, so the
 * caller keeps the returned vectors alive while converters point into them.
 */
#include "HalfBand.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kq::fx
{

namespace
{
    /** Modified Bessel function of the first kind, order 0: its power series cut after 39 terms. */
    double besselI0 (double z) noexcept
    {
        double s = 1.0, term = 1.0;
        for (int n = 1; n <= 39; ++n)
        {
            const double q = z / (2.0 * n);
            // Turns term n - 1 into term n, (z / 2)^(2n) / (n!)^2, without computing a factorial.
            term = term * (q * q);
            s = s + term;
        }
        return s;
    }
} // namespace

std::vector<double> designHalfBand (int order, double beta)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    const int count = halfBandCoefficients (order);
    std::vector<double> c ((size_t) (count > 0 ? count : 0), 0.0);

    const double i0Beta = besselI0 (beta);
    for (int t = 0; t < count; ++t)
    {
        const int k = 2 * t + 1;
        // For an odd order the largest k equals the order, so r stays below 1 and the root is
        // real; order 71 ends at 71/72.
        const double r = (double) k / (double) (order + 1);
        const double window = besselI0 (beta * std::sqrt (1.0 - r * r)) / i0Beta;
        c[(size_t) t] = std::sin (pi * k / 2.0) / (pi * k) * window;
    }

    double sum = 0.0;
    for (const auto v : c)
        sum += v;

    const double scale = 0.25 / sum;
    for (auto& v : c)
        v *= scale;

    return c;
}

OversamplerTaps designOversamplerTaps()
{
    const auto design = [] (const HalfBandDesign& stage) { return designHalfBand (stage.order, stage.beta); };
    return {design (OVERSAMPLER_STAGES[0]), design (OVERSAMPLER_STAGES[1]), design (OVERSAMPLER_STAGES[2])};
}

} // namespace kq::fx
