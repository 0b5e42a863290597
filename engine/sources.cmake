# The auto filter. An object library like the frame (Shared/vst3/KqFx/sources.cmake): a program
# links both directly.
add_library(rendax_engine OBJECT)
target_sources(rendax_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RendaxParams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChunkSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterCircuits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterBank.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LaneMath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Modulation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RendaxEngine.cpp)

# Included as <engine/...>.
get_filename_component(_rendax_engine_include "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
target_include_directories(rendax_engine PUBLIC "${_rendax_engine_include}")
target_link_libraries(rendax_engine PUBLIC kq_fx)
kq_library_properties(rendax_engine)

# The script twin of the filter never fuses a multiply and an add; neither may the engine,
# whatever instruction set a build targets. Square roots need not set errno (their values are
# the same), which lets the lane loops that take them run in vectors. Nor need any operation keep
# the processor's exception flags (nothing reads them; the values are the same): the lane loops
# work out both sides of a branch and select, and only then may the compiler run the selects in
# vectors instead of turning them back into branches. Private: code that only calls the engine
# keeps its own flags.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(rendax_engine PRIVATE -ffp-contract=off -fno-math-errno -fno-trapping-math)
endif()
