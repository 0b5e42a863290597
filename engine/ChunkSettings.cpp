/*
 * Copies the parameter table's defaults into a fixed array by index; unmatched entries stay 0.
 */
#include "ChunkSettings.h"

namespace rendax
{

std::array<float, setting::count> settingDefaults()
{
    std::array<float, setting::count> values{};
    const auto specs = makeParams();
    for (size_t i = 0; i < values.size() && i < specs.size(); ++i)
        values[i] = specs[i].defaultValue;
    return values;
}

} // namespace rendax
