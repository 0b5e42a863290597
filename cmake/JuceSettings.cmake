# This product's JUCE settings, said once, and JUCE's headers for the libraries of our own code.
#
# JUCE's modules are interface libraries that carry their sources: a target that links one
# compiles the module into itself. So JUCE is compiled once per program, in the target that heads
# it (the plug-in's shared code, the benchmark, the test host). Our libraries take only JUCE's
# headers and settings, through kq_juce_headers, and their objects join the program's JUCE.

add_library(kq_juce_settings INTERFACE)
target_compile_definitions(kq_juce_settings INTERFACE
    JUCE_USE_CURL=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_FLAC=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_JACK=1)
target_link_libraries(kq_juce_settings INTERFACE
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# The module folder and the definitions every JUCE header expects (debug or release, platform);
# none of JUCE's sources.
add_library(kq_juce_headers INTERFACE)
target_include_directories(kq_juce_headers INTERFACE $<TARGET_PROPERTY:juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(kq_juce_headers INTERFACE $<TARGET_PROPERTY:juce_core,INTERFACE_COMPILE_DEFINITIONS>)
target_compile_features(kq_juce_headers INTERFACE cxx_std_17)
target_link_libraries(kq_juce_headers INTERFACE kq_juce_settings)

# Our libraries end up in the plug-in module: position-independent, nothing exported.
function(kq_library_properties target)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()
