# The auto filter. An object library like the frame (Shared/vst3/KqFx/sources.cmake): a program
# links both directly. The sources that hold the filter bank's lane loops (FilterBank.h) are
# listed apart: the tests build them a second time, with the plain loops.
set(RENDAX_LANE_LOOP_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FilterBank.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RendaxEngine.cpp)
set(RENDAX_ENGINE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RendaxParams.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChunkSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterCircuits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LaneMath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Modulation.cpp
    ${RENDAX_LANE_LOOP_SOURCES})

# The script twin of the filter never fuses a multiply and an add; neither may the engine,
# whatever instruction set a build targets. Square roots need not set errno (their values are
# the same), which lets the lane loops that take them run in vectors. Nor need any operation keep
# the processor's exception flags (nothing reads them; the values are the same): the lane loops
# work out both sides of a branch and select, and only then may the compiler run the selects in
# vectors instead of turning them back into branches. Private: code that only calls the engine
# keeps its own flags. Code that runs the engine's lane forms itself (a test) takes them too.
set(RENDAX_ENGINE_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(RENDAX_ENGINE_OPTIONS -ffp-contract=off -fno-math-errno -fno-trapping-math)
endif()

get_filename_component(_rendax_engine_include "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)

# An object library of the given name from the given engine sources, with the engine's flags; the
# product's is rendax_engine, from all of them. The tests build the lane loops' sources again with
# the plain loops (bench/CMakeLists.txt).
function(rendax_add_engine target)
    add_library(${target} OBJECT ${ARGN})
    # Included as <engine/...>.
    target_include_directories(${target} PUBLIC "${_rendax_engine_include}")
    target_link_libraries(${target} PUBLIC kq_fx)
    target_compile_options(${target} PRIVATE ${RENDAX_ENGINE_OPTIONS})
    kq_library_properties(${target})
endfunction()

rendax_add_engine(rendax_engine ${RENDAX_ENGINE_SOURCES})
