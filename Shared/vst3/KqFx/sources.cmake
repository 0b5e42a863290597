set(KQFX_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ParamSpec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Processor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HalfBand.cpp)

# Filter design feeds the engine's sound: keep its arithmetic unfused like the script twin's.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/HalfBand.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
endif()
