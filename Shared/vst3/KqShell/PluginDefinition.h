#pragma once

#include <KqFx/Engine.h>
#include <KqFx/ParamSpec.h>

#include <functional>
#include <memory>
#include <vector>

namespace kq
{

/** Everything product-specific that a product built on the shell declares.

    The shell reads the editor size, the host parameters, the bypass switch, the
    bus and MIDI flags, the stored page files and the engine factory from here
    and from nowhere else.
*/
struct PluginDefinition
{
    int width = 900;
    int height = 660;

    /** The host parameters in order; also the order of the values handed to the engine. */
    std::vector<ParamSpec> params;

    /** The bool parameter the host sees as its bypass switch. */
    juce::String bypassId{"bypass"};

    /** The engine fades its own bypass, so the shell's cross-fade stays at rest. */
    bool engineHandlesBypass = false;
    bool hasSidechain = false;
    bool wantsMidi = false;
    bool outputOnly = false;
    bool noAudio = false;

    // The stored page files, as JUCE's binary-data generator lays them out.
    const char* const* resourceNames = nullptr;
    int resourceCount = 0;
    const char* (*getResource) (const char* resourceName, int& size) = nullptr;
    const char* (*getOriginalFilename) (const char* resourceName) = nullptr;

    std::function<std::unique_ptr<Engine>()> createEngine;
};

/** The product's definition: supplied by each product built on the shell, equal on every call. */
PluginDefinition makeDefinition();

} // namespace kq
