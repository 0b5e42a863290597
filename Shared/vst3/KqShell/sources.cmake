set(KQSHELL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HostParameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LiteEngine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParamMap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellProcessing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellProcessorEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellState.cpp)
