#pragma once

#include <KqShell/ParamMap.h>

#include <vector>

namespace kq
{

/** The Lite's six host parameters, in order: each is the auto filter's setting of the same id,
    shown under the Lite's own name. */
std::vector<ParamSpec> makeLiteParams();

/** The Lite's map onto the auto filter: its defaults, the settings the Lite fixes and one
    binding per Lite parameter to the setting of its id. */
ParamMap makeLiteMap();

/** The auto filter's full settings for Lite values given in parameter order, as the Lite engine
    hands them on; values missing from the end of the list take the Lite's defaults. */
std::vector<float> expandLiteValues (const std::vector<float>& liteValues);

} // namespace kq
