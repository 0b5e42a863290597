#include "LiteMap.h"

#include <engine/RendaxParams.h>

#include <iterator>

namespace kq
{

namespace
{
    struct LiteParam
    {
        const char* id;
        const char* name;
    };

    // Host order; a saved project's parameters follow these ids.
    constexpr LiteParam liteParams[] = {
        {"freq", "Frequency"}, {"res", "Resonance"}, {"depth", "Depth"}, {"div", "Note"}, {"mix", "Mix"}, {"bypass", "Bypass"},
    };

    ParamSpec fromEngine (const std::vector<ParamSpec>& engine, const LiteParam& lite)
    {
        for (const auto& setting : engine)
        {
            if (setting.id == lite.id)
            {
                auto spec = setting;
                spec.name = lite.name;
                return spec;
            }
        }

        // The Lite names a setting the engine does not have: still one parameter in its place,
        // so that the others keep their order.
        jassertfalse;
        return ParamSpec (lite.id, lite.name, 0.0f, 1.0f, 0.0f, {});
    }
} // namespace

std::vector<ParamSpec> makeLiteParams()
{
    const auto engine = rendax::makeParams();
    std::vector<ParamSpec> params;
    params.reserve (std::size (liteParams));
    for (const auto& lite : liteParams)
        params.push_back (fromEngine (engine, lite));
    return params;
}

ParamMap makeLiteMap()
{
    ParamMap map (makeLiteParams(), rendax::makeParams());

    map.fix ("type", 0.0f)     // LP
        .fix ("circuit", 0.0f) // Clean
        .fix ("slope", 1.0f)   // 24 dB
        .fix ("shape", 0.0f)   // Sine
        .fix ("sync", 1.0f)    // synced to the host
        .fix ("key", 0.0f);    // no external key

    // Each Lite parameter has its setting's units and choices, so its value passes unchanged.
    for (const auto& lite : liteParams)
        map.addBinding (lite.id, lite.id);
    return map;
}

std::vector<float> expandLiteValues (const std::vector<float>& liteValues)
{
    const auto params = makeLiteParams();
    jassert (liteValues.size() <= params.size());

    std::vector<float> lite;
    for (size_t i = 0; i < params.size(); ++i)
        lite.push_back (i < liteValues.size() ? liteValues[i] : params[i].defaultValue);

    const auto map = makeLiteMap();
    std::vector<float> full (map.defaults.size());
    map.applyMap (lite.data(), full.data());
    return full;
}

} // namespace kq
