#pragma once

#include <functional>
#include <vector>

namespace kq
{

/** Expands a Lite product's few values into its full engine's settings.

    The full engine's defaults come first; each binding then copies one Lite
    value, unchanged, into one full setting.
*/
struct ParamMap
{
    struct Binding
    {
        int liteIndex = 0;
        std::function<void (float value, float* full)> write;
    };

    std::vector<float> defaults;
    std::vector<Binding> bindings;

    /** Copies Lite value liteIndex into full setting fullIndex; returns the map for chaining. */
    ParamMap& addBinding (int liteIndex, int fullIndex);

    /** Fills full (at least defaults.size() floats) from the defaults and the bindings, in order. */
    void applyMap (const float* lite, float* full) const;
};

} // namespace kq
