# This product's definition, Lite map and engine factory, in the plug-in's shared code.
target_sources(OrvaleLite PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Plugin.cpp)

# Included as <vst3/Source/...>.
get_filename_component(_plugin_include "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
target_include_directories(OrvaleLite PUBLIC "${_plugin_include}")
