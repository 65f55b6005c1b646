# vrk_add_ffgl_plugin(<name> SOURCES <registration and effect sources> LIBS <static libs>)
# A loadable FFGL plugin: the exported entry points, one registration unit that fills the
# plugin-info record at load, and the static libraries it is built from.
function(vrk_add_ffgl_plugin name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE vrk_ffgl_entry ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/plugins"
                                             RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/plugins")
    if(WIN32)
        target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
    else()
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()
