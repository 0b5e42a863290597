# The product-neutral shell: processor, host parameters, Lite engine and (editor.cmake) the
# editor. An interface library whose sources are compiled into each product's shared code, as
# JUCE's own modules are: the shell reads the product's plug-in definitions that juce_add_plugin
# puts there (the name), and JUCE's GUI and processor modules come with it.
add_library(kq_shell INTERFACE)
target_sources(kq_shell INTERFACE
    ${CMAKE_CURRENT_LIST_DIR}/HostParameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LiteEngine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParamMap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellProcessing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellProcessorEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellState.cpp)
# Included as <KqShell/...>.
get_filename_component(_kq_shell_include "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
target_include_directories(kq_shell INTERFACE "${_kq_shell_include}")
target_link_libraries(kq_shell INTERFACE
    kq_fx
    juce::juce_audio_utils)
