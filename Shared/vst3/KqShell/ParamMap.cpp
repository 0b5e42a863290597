/*
 * Resolves ids to indices while a map is being set up, so that applyMap needs no string lookups.
 * The constructor lays out defaults in the order of fullIds, fix overwrites entries in it, and
 * addBinding appends writers that run after the defaults are copied.
 */
#include "ParamMap.h"

#include <algorithm>

namespace kq
{

namespace
{
    juce::StringArray idsOf (const std::vector<ParamSpec>& specs)
    {
        juce::StringArray ids;
        for (const auto& spec : specs)
            ids.add (spec.id);
        return ids;
    }
} // namespace

ParamMap::ParamMap (const std::vector<ParamSpec>& liteParams, const std::vector<ParamSpec>& fullSettings) :
    liteIds (idsOf (liteParams)),
    fullIds (idsOf (fullSettings))
{
    defaults.reserve (fullSettings.size());
    for (const auto& setting : fullSettings)
        defaults.push_back (setting.defaultValue);
}

ParamMap& ParamMap::fix (const juce::String& fullId, float value)
{
    const auto fullIndex = fullIds.indexOf (fullId);
    jassert (fullIndex >= 0); // the full engine has no such setting

    // jassert does nothing in release builds, so this test is what keeps an unknown id from
    // writing out of bounds.
    if (fullIndex >= 0 && fullIndex < (int) defaults.size())
        defaults[(size_t) fullIndex] = value;
    return *this;
}

ParamMap& ParamMap::addBinding (const juce::String& liteId, const juce::String& fullId)
{
    const auto liteIndex = liteIds.indexOf (liteId);
    const auto fullIndex = fullIds.indexOf (fullId);
    jassert (liteIndex >= 0); // the Lite has no such parameter
    jassert (fullIndex >= 0); // the full engine has no such setting

    if (liteIndex >= 0 && fullIndex >= 0 && fullIndex < (int) defaults.size())
        bindings.push_back ({liteIndex, [fullIndex] (float value, float* full) { full[fullIndex] = value; }});
    return *this;
}

// Copying all the defaults first leaves no stale value in full. Bindings then win over fixed
// values, and of two bindings to one setting the later wins. The two arrays must not overlap.
void ParamMap::applyMap (const float* lite, float* full) const
{
    std::copy (defaults.begin(), defaults.end(), full);

    for (const auto& binding : bindings)
        binding.write (lite[binding.liteIndex], full);
}

} // namespace kq
