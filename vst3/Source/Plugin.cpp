/*
 * Describes the plugin to the shell and hands the host its processor; parameters and engine map
 * both derive from makeLiteParams, so their order agrees.
 */
#include "Plugin.h"

#include <KqShell/LiteEngine.h>
#include <KqShell/ShellProcessor.h>
#include <OrvalePage.h>
#include <engine/RendaxEngine.h>

namespace kq
{

PluginDefinition makeDefinition()
{
    PluginDefinition d;
    d.width = 900;
    d.height = 560;

    d.params = makeLiteParams();

    // "bypass" is itself a Lite parameter, bound to the engine's setting of that id.
    d.engineHandlesBypass = true;
    d.hasSidechain = false;

    d.resourceNames = BinaryData::namedResourceList;
    d.resourceCount = BinaryData::namedResourceListSize;
    d.getResource = BinaryData::getNamedResource;
    d.getOriginalFilename = BinaryData::getNamedResourceOriginalFilename;

    // The map is built once, here; each call makes a new engine pair from it, owned by the caller.
    d.createEngine = [map = makeLiteMap()]() -> std::unique_ptr<Engine>
    { return std::make_unique<LiteEngine> (map, std::make_unique<rendax::EngineT<0>>()); };

    return d;
}

} // namespace kq

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new kq::ShellProcessor(); }
