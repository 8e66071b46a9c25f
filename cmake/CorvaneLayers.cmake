# Each folder is a subsystem library, and a library sees the headers of its own folder and of the
# libraries it links, nothing else: an include against the order of the layers fails to build.
#
#     corvane_library(NAME name DIR folder SOURCES ... [DEPS ...] [WIDGETS])
#
# The folder's headers are reached as "folder/header.h" through a directory of its own under the
# build tree that holds one link to the source folder. A library without WIDGETS links Qt Core
# only, so a widget header cannot creep into the model either.
function(corvane_library)
    cmake_parse_arguments(L "WIDGETS" "NAME;DIR" "SOURCES;DEPS" ${ARGN})
    add_library(${L_NAME} STATIC ${L_SOURCES})
    set(root ${CMAKE_BINARY_DIR}/layers/${L_DIR})
    if(NOT EXISTS ${root}/${L_DIR})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${L_DIR} ${root}/${L_DIR} SYMBOLIC)
    endif()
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
