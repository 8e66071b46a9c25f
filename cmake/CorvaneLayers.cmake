# Each folder is a subsystem library, and a library sees its own headers and those of the
# libraries it links, nothing else: an include against the order of the layers fails to build.
#
#     corvane_library(NAME name DIR folder SOURCES ... [DEPS ...] [WIDGETS])
#
# The library's headers are reached as "folder/header.h" through a directory of its own under the
# build tree (layers/NAME) that holds one link per header it lists: only those, so a core folder's
# ui/ subfolder stays out of sight of the core library even though it lies inside its folder. A
# library without WIDGETS links Qt Core only, so a widget header cannot creep into the model either.
function(corvane_library)
    cmake_parse_arguments(L "WIDGETS" "NAME;DIR" "SOURCES;DEPS" ${ARGN})
    add_library(${L_NAME} STATIC ${L_SOURCES})
    set(root ${CMAKE_BINARY_DIR}/layers/${L_NAME})
    # Made again at each configure, so a header taken out of the list is gone from sight too.
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${L_DIR})
    foreach(source ${L_SOURCES})
        if(NOT source MATCHES "\\.h$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
                   OUTPUT_VARIABLE header)
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/${L_DIR} ${header})
        if(relative MATCHES "^\\.\\.")
            message(FATAL_ERROR "${L_NAME}: the header ${source} lies outside its folder ${L_DIR}")
        endif()
        get_filename_component(link_dir ${root}/${L_DIR}/${relative} DIRECTORY)
        file(MAKE_DIRECTORY ${link_dir})
        file(CREATE_LINK ${header} ${root}/${L_DIR}/${relative} SYMBOLIC)
    endforeach()
    target_include_directories(${L_NAME} PUBLIC ${root})
    target_link_libraries(${L_NAME} PUBLIC ${L_DEPS} Qt6::Core)
    if(L_WIDGETS)
        target_link_libraries(${L_NAME} PUBLIC Qt6::Gui Qt6::Widgets)
    endif()
    set_property(GLOBAL APPEND PROPERTY CORVANE_LIBRARIES ${L_NAME})
    if(NOT L_WIDGETS)
        set_property(GLOBAL APPEND PROPERTY CORVANE_CORE_LIBRARIES ${L_NAME})
    endif()
endfunction()
