# The product-neutral shell: processor, host parameters, Lite engine and (editor.cmake) the
# editor. An interface library whose sources are compiled into each product's shared code, as
# JUCE's own modules are: the shell reads the product's plug-in definitions that juce_add_plugin
# puts there (the name), and JUCE's GUI and processor modules come with it.
add_library(kq_shell INTERFACE)
target_sources(kq_shell INTERFACE
    ${CMAKE_CURRENT_LIST_DIR}/HostParameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JackMessages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LiteEngine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellProcessing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellProcessorEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellState.cpp)
# Included as <KqShell/...>.
get_filename_component(_kq_shell_include "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)

# The map from a Lite's values onto its full engine's settings: plain code on the frame's
# parameter descriptions, an object library like the frame's, so that the benchmark can link it.
add_library(kq_param_map OBJECT ${CMAKE_CURRENT_LIST_DIR}/ParamMap.cpp)
target_include_directories(kq_param_map PUBLIC "${_kq_shell_include}")
target_link_libraries(kq_param_map PUBLIC kq_fx)
kq_library_properties(kq_param_map)

target_include_directories(kq_shell INTERFACE "${_kq_shell_include}")
target_link_libraries(kq_shell INTERFACE
    kq_fx
    kq_param_map
    juce::juce_audio_utils)
