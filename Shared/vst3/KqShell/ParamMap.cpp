#include "ParamMap.h"

#include <algorithm>

namespace kq
{

ParamMap& ParamMap::addBinding (int liteIndex, int fullIndex)
{
    bindings.push_back ({liteIndex, [fullIndex] (float value, float* full) { full[fullIndex] = value; }});
    return *this;
}

void ParamMap::applyMap (const float* lite, float* full) const
{
    std::copy (defaults.begin(), defaults.end(), full);

    for (const auto& binding : bindings)
        binding.write (lite[binding.liteIndex], full);
}

} // namespace kq
