# This product's Lite map: its six parameters taken from the engine's table and their binding
# onto the engine's settings. A library of its own, so that the benchmark runs the same map.
add_library(orvale_lite_map OBJECT ${CMAKE_CURRENT_LIST_DIR}/LiteMap.cpp)
target_link_libraries(orvale_lite_map PUBLIC kq_param_map rendax_engine)
kq_library_properties(orvale_lite_map)

# This product's definition and engine factory, in the plug-in's shared code.
target_sources(OrvaleLite PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Plugin.cpp)
target_link_libraries(OrvaleLite PUBLIC orvale_lite_map kq_param_map)

# Included as <vst3/Source/...>.
get_filename_component(_plugin_include "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
target_include_directories(OrvaleLite PUBLIC "${_plugin_include}")
target_include_directories(orvale_lite_map PUBLIC "${_plugin_include}")
