#include "Plugin.h"

#include <KqShell/LiteEngine.h>
#include <KqShell/ShellProcessor.h>
#include <OrvalePage.h>
#include <engine/RendaxEngine.h>
#include <engine/RendaxParams.h>

namespace kq
{

ParamMap makeLiteMap()
{
    namespace s = rendax::setting;
    ParamMap map;

    for (const auto& param : rendax::makeParams())
        map.defaults.push_back (param.defaultValue);

    const auto fix = [&map] (int index, float value)
    {
        if (index < (int) map.defaults.size())
            map.defaults[(size_t) index] = value;
    };

    fix (s::type, 0.0f);    // LP
    fix (s::circuit, 0.0f); // Clean
    fix (s::slope, 1.0f);   // 24 dB
    fix (s::shape, 0.0f);   // Sine
    fix (s::sync, 1.0f);    // synced to the host
    fix (s::key, 0.0f);     // no external key

    map.addBinding (0, s::freq)
        .addBinding (1, s::res)
        .addBinding (2, s::depth)
        .addBinding (3, s::div)
        .addBinding (4, s::mix)
        .addBinding (5, s::bypass);
    return map;
}

PluginDefinition makeDefinition()
{
    PluginDefinition d;
    d.width = 900;
    d.height = 560;

    auto freq = ParamSpec ("freq", "Frequency", 20.0f, 20000.0f, 900.0f, "Hz");
    freq.scale = ScaleKind::Log;
    auto res = ParamSpec ("res", "Resonance", 0.0f, 100.0f, 35.0f, "%");
    res.scale = ScaleKind::Linear;
    auto depth = ParamSpec ("depth", "Depth", 0.0f, 5.0f, 2.0f, "oct");
    depth.scale = ScaleKind::Linear;
    const auto note =
        ParamSpec ("div", "Note", juce::StringArray{"4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8", "1/8 T", "1/16"}, 4);
    auto mix = ParamSpec ("mix", "Mix", 0.0f, 100.0f, 100.0f, "%");
    mix.scale = ScaleKind::Linear;
    const auto bypass = ParamSpec ("bypass", "Bypass");

    d.params = {freq, res, depth, note, mix, bypass};

    d.engineHandlesBypass = true;
    d.hasSidechain = false;

    d.resourceNames = BinaryData::namedResourceList;
    d.resourceCount = BinaryData::namedResourceListSize;
    d.getResource = BinaryData::getNamedResource;
    d.getOriginalFilename = BinaryData::getNamedResourceOriginalFilename;

    d.createEngine = [map = makeLiteMap()]() -> std::unique_ptr<Engine>
    { return std::make_unique<LiteEngine> (map, std::make_unique<rendax::EngineT<0>>()); };

    return d;
}

} // namespace kq

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new kq::ShellProcessor(); }
