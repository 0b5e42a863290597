#pragma once

// The product's definition (makeDefinition, declared by the shell) and its Lite map.
#include "LiteMap.h"

#include <KqShell/PluginDefinition.h>
