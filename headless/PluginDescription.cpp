/*
 * Turns FFGL plugin type codes and parameter type codes into the words a host prints, and works
 * out from a plugin type how many input textures it is driven with. Codes it does not list get the
 * name "unknown" and, for inputs, a count of one.
 */
#include "headless/PluginDescription.h"

#include "ffgl/FFGLAbi.h"

namespace vrk::headless {

const char* PluginTypeName(uint32_t type) {
    switch (type) {
        case FF_EFFECT: return "effect";
        case FF_SOURCE: return "source";
        case FF_MIXER: return "mixer";
        default: return "unknown";
    }
}

uint32_t InputCountOf(uint32_t type) {
    switch (type) {
        case FF_SOURCE: return 0;
        case FF_MIXER: return 2;
        default: return 1;
    }
}

std::string InputCountText(uint32_t type) {
    const uint32_t inputs = InputCountOf(type);
    // Picks the wording by count: a mixer gives 2 and so "2 inputs", a source gives 0 and so "no
    // input".
    return inputs == 0 ? "no input" : inputs == 1 ? "1 input" : std::to_string(inputs) + " inputs";
}

// A source type yields "source, no input"; an unlisted type yields "unknown, 1 input".
std::string DrivenAsText(uint32_t type) { return std::string(PluginTypeName(type)) + ", " + InputCountText(type); }

const char* ParameterTypeName(uint32_t type) {
    switch (type) {
        case FF_TYPE_BOOLEAN: return "boolean";
        case FF_TYPE_EVENT: return "event";
        case FF_TYPE_RED: return "red";
        case FF_TYPE_GREEN: return "green";
        case FF_TYPE_BLUE: return "blue";
        case FF_TYPE_XPOS: return "x position";
        case FF_TYPE_YPOS: return "y position";
        case FF_TYPE_STANDARD: return "standard";
        case FF_TYPE_OPTION: return "option";
        case FF_TYPE_BUFFER: return "buffer";
        case FF_TYPE_INTEGER: return "integer";
        case FF_TYPE_FILE: return "file";
        case FF_TYPE_TEXT: return "text";
        case FF_TYPE_HUE: return "hue";
        case FF_TYPE_SATURATION: return "saturation";
        case FF_TYPE_BRIGHTNESS: return "brightness";
        case FF_TYPE_ALPHA: return "alpha";
        default: return "unknown";
    }
}

// Only text and file parameters carry their default in defaultText rather than defaultValue.
bool IsTextParameterType(uint32_t type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

}  // namespace vrk::headless
