# Notes for the steps of configuring JUCE that look stuck or alarming the first time.
if(NOT EXISTS "${CMAKE_BINARY_DIR}/juce/tools/JUCEToolsExport.cmake")
    message(STATUS "JUCE builds its helper tool juceaide first: about a minute, once per build folder")
endif()

# JUCE looks for libcurl on Linux and reports it missing; this product does without it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KQ_LIBCURL QUIET libcurl)
if(NOT KQ_LIBCURL_FOUND)
    message(STATUS "JUCE's check for libcurl below may say 'not found': expected, nothing here uses it (JUCE_USE_CURL=0)")
endif()
