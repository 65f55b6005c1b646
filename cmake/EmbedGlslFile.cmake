# Build-time step of vrk_embed_glsl: IN (a .glsl file) -> OUT (a header), constant NAME.
file(READ "${IN}" text)
string(FIND "${text}" ")GLSL\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${IN} contains the raw-string delimiter )GLSL\"")
endif()
file(WRITE "${OUT}.tmp"
"// Generated from ${IN}; edit the .glsl file instead.
#pragma once
namespace vrk::glsl {
inline constexpr char ${NAME}[] = R\"GLSL(${text})GLSL\";
}
")
file(RENAME "${OUT}.tmp" "${OUT}")
