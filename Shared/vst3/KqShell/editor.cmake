# The shell's editor: a web view that shows the product's stored page.
target_sources(kq_shell INTERFACE
    ${CMAKE_CURRENT_LIST_DIR}/EditorSizing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageProtocol.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResourceProvider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowCheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowCheck_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowCheck_windows.cpp)
target_compile_definitions(kq_shell INTERFACE JUCE_WEB_BROWSER=1)
target_link_libraries(kq_shell INTERFACE juce::juce_gui_extra)
