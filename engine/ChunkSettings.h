#pragma once

#include "RendaxChoices.h"
#include "RendaxParams.h"

#include <array>
#include <cmath>

namespace rendax
{

/** One chunk's staged settings as doubles, safe to compute with.

    A value that is not finite takes its default (for a choice, the default index), so
    nothing that is not a number reaches a table index or a rounding into an integer.
*/
struct ChunkSettings
{
    std::array<double, setting::count> v{};

    void read (const float* staged, const std::array<float, setting::count>& defaults) noexcept
    {
        for (size_t i = 0; i < v.size(); ++i)
        {
            const double x = staged[i];
            v[i] = std::isfinite (x) ? x : (double) defaults[i];
        }
    }

    double operator[] (int index) const noexcept { return v[(size_t) index]; }

    /** A switch is on above 0.5. */
    bool isOn (int index) const noexcept { return v[(size_t) index] > 0.5; }

    /** A choice read as the nearest index (halves to even), held within 0..last. */
    int choice (int index, int last) const noexcept
    {
        double x = v[(size_t) index];
        x = x < 0.0 ? 0.0 : (x > (double) last ? (double) last : x);
        return (int) std::nearbyint (x);
    }

    /** The same for a menu whose choices are named: held within 0..last. */
    template <typename Choice>
    Choice choice (int index, Choice last) const noexcept
    {
        return (Choice) choice (index, (int) last);
    }
};

/** The settings' defaults in index order, from the settings table. */
std::array<float, setting::count> settingDefaults();

} // namespace rendax
