#pragma once

#include <KqFx/ParamSpec.h>

#include <functional>
#include <vector>

namespace kq
{

/** Expands a Lite product's few values into its full engine's settings.

    The full engine's defaults come first; each binding then copies one Lite
    value, unchanged, into one full setting. Bindings and fixed settings name
    both sides by id; the ids are resolved to indices here, once, so that
    applyMap only copies.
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

    /** The ids that bindings and fixed settings name: the Lite's in its parameter order,
        the full engine's in its setting order. */
    juce::StringArray liteIds, fullIds;

    ParamMap() = default;

    /** A map from the Lite's parameters onto the full engine's settings, starting from the
        settings' defaults. */
    ParamMap (const std::vector<ParamSpec>& liteParams, const std::vector<ParamSpec>& fullSettings);

    /** Gives full setting fullId a value of its own in place of its default.
        An unknown id is a programming error: it asserts and leaves the map as it was. */
    ParamMap& fix (const juce::String& fullId, float value);

    /** Copies Lite value liteId into full setting fullId; returns the map for chaining.
        An unknown id on either side asserts and adds nothing. */
    ParamMap& addBinding (const juce::String& liteId, const juce::String& fullId);

    /** Fills full (at least defaults.size() floats) from the defaults and the bindings, in order. */
    void applyMap (const float* lite, float* full) const;
};

} // namespace kq
