# GLSL lives in .glsl files; the build wraps each one into a C++ raw string constant so the
# library carries every shader text and nothing is read from disk at run time.
#
#   vrk_embed_glsl(TARGET <target> FILES a.glsl b.glsl ...)
#
# Each file becomes "glsl/<stem>.h" declaring `vrk::glsl::<stem>` (a const char array).
# Stems must be unique across the project.

set(VRK_GLSL_OUT "${CMAKE_BINARY_DIR}/generated")
set(VRK_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedGlslFile.cmake")

function(vrk_embed_glsl)
    cmake_parse_arguments(ARG "" "TARGET" "FILES" ${ARGN})
    set(headers "")
    foreach(src IN LISTS ARG_FILES)
        get_filename_component(abs "${src}" ABSOLUTE)
        get_filename_component(stem "${src}" NAME_WE)
        get_property(owner GLOBAL PROPERTY "VRK_GLSL_STEM_${stem}")
        if(owner AND NOT owner STREQUAL abs)
            message(FATAL_ERROR "GLSL file name '${stem}' is used twice: ${owner} and ${abs}")
        endif()
        set_property(GLOBAL PROPERTY "VRK_GLSL_STEM_${stem}" "${abs}")
        set(out "${VRK_GLSL_OUT}/glsl/${stem}.h")
        add_custom_command(
            OUTPUT "${out}"
            COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DNAME=${stem} -P "${VRK_EMBED_SCRIPT}"
            DEPENDS "${abs}" "${VRK_EMBED_SCRIPT}"
            COMMENT "Embedding ${stem}.glsl"
            VERBATIM)
        list(APPEND headers "${out}")
    endforeach()
    target_sources(${ARG_TARGET} PRIVATE ${headers})
    target_include_directories(${ARG_TARGET} PUBLIC "${VRK_GLSL_OUT}")
endfunction()
