# The page's 15 stored files: assembled flat in <build>/page (the folder also
# opens in a browser) and compiled into the program as binary data.
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/web/page-files.json" _kq_page_json)
string(JSON _kq_page_count LENGTH "${_kq_page_json}")
math(EXPR _kq_page_last "${_kq_page_count} - 1")

set(KQ_PAGE_DIR "${CMAKE_BINARY_DIR}/page")
set(KQ_PAGE_FILES)
foreach(_i RANGE ${_kq_page_last})
    string(JSON _name MEMBER "${_kq_page_json}" ${_i})
    string(JSON _from GET "${_kq_page_json}" "${_name}")
    set(_src "${CMAKE_CURRENT_SOURCE_DIR}/${_from}")
    set(_dst "${KQ_PAGE_DIR}/${_name}")
    add_custom_command(OUTPUT "${_dst}"
        COMMAND ${CMAKE_COMMAND} -E copy "${_src}" "${_dst}"
        DEPENDS "${_src}"
        COMMENT "Page file ${_name}"
        VERBATIM)
    list(APPEND KQ_PAGE_FILES "${_dst}")
endforeach()

add_custom_target(OrvalePageFolder DEPENDS ${KQ_PAGE_FILES})

juce_add_binary_data(OrvalePage
    HEADER_NAME OrvalePage.h
    NAMESPACE BinaryData
    SOURCES ${KQ_PAGE_FILES})
add_dependencies(OrvalePage OrvalePageFolder)
set_target_properties(OrvalePage PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
