set(RENDAX_ENGINE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RendaxParams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChunkSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterCircuits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterBank.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Modulation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RendaxEngine.cpp)

# The script twin of the filter never fuses a multiply and an add; neither may the engine,
# whatever instruction set a build targets. Square roots need not set errno (their values are
# the same), which lets the lane loops that take them run in vectors.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_source_files_properties(${RENDAX_ENGINE_SOURCES} PROPERTIES COMPILE_OPTIONS "-ffp-contract=off;-fno-math-errno")
endif()
