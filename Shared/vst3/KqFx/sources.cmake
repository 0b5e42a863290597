# The frame: the engine interface, parameter descriptions, the processing frame and its
# half-band filters. An object library: a program that links it directly gets its objects
# beside the JUCE it compiles (see cmake/JuceSettings.cmake); a link through another target
# gives only the headers.
add_library(kq_fx OBJECT)
target_sources(kq_fx PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ParamSpec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Processor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HalfBand.cpp)

# Included as <KqFx/...>.
get_filename_component(_kq_fx_include "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
target_include_directories(kq_fx PUBLIC "${_kq_fx_include}")
target_link_libraries(kq_fx PUBLIC kq_juce_headers)
kq_library_properties(kq_fx)

# The script twin never fuses a multiply and an add, and the frame is on its path (the filter
# design, the mix and the gains): none of its arithmetic fuses either, whatever instruction set a
# build targets. Private, as the engine's.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(kq_fx PRIVATE -ffp-contract=off)
endif()
