# vrk_add_ffgl_plugin(<name> [ENTRY <source>] SOURCES <registration and effect sources> LIBS <static libs>)
# A loadable FFGL plugin: the exported entry points, one registration unit that fills the
# plugin-info record at load, and the static libraries it is built from. ENTRY replaces the
# standard entry points with a source of the plugin's own (test plugins that answer a code
# differently).
function(vrk_add_ffgl_plugin name)
    cmake_parse_arguments(ARG "" "ENTRY" "SOURCES;LIBS" ${ARGN})
    if(ARG_ENTRY)
        add_library(${name} SHARED ${ARG_ENTRY} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE vrk_ffgl ${ARG_LIBS})
    else()
        add_library(${name} SHARED ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE vrk_ffgl_entry ${ARG_LIBS})
    endif()
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/plugins"
                                             RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/plugins")
    if(WIN32)
        target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
    else()
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()
