#pragma once

#include <KqShell/ParamMap.h>
#include <KqShell/PluginDefinition.h>

namespace kq
{

/** The Lite's map onto the auto filter: its defaults, the settings the Lite fixes and six bindings. */
ParamMap makeLiteMap();

} // namespace kq
