set(KQFX_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ParamSpec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Processor.cpp)
