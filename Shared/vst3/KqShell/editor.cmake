set(KQEDITOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EditorSizing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageProtocol.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResourceProvider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowCheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowCheck_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowCheck_windows.cpp)
