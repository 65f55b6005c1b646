/*
 * Builds the text of one material's program: it keeps the first (#version) line, inserts #define
 * lines for the shape, mQuant, mAdditive and each material value that is exactly zero, then
 * appends the rest of `text` unchanged. Literal and Define produce the macro lines.
 */
#include "debris/MaterialVariant.h"

#include <cstdio>
#include <cstring>

namespace debris {

namespace {

// A GLSL float literal that reads back as exactly `v` (every float is a double, and 17
// significant digits give that double back).
std::string Literal(float v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", double(v));
    std::string s = text;
    // A value printed with no point, exponent or 'n' (as in inf or nan) would read as a GLSL int,
    // so 1 becomes "1.0" while 0.5 stays as printed.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

void Define(std::string& out, const char* name, const std::string& value) {
    out += "#define ";
    out += name;
    out += ' ';
    out += value;
    out += '\n';
}

}  // namespace

std::string MaterialVariant(const char* text, const Material& m) {
    const char* firstLineEnd = std::strchr(text, '\n');
    // With no newline the whole text counts as the version line, and a newline is added so the
    // defines start on their own line.
    const size_t versionLength = firstLineEnd ? size_t(firstLineEnd - text) + 1 : std::strlen(text);
    std::string out(text, versionLength);
    if (!firstLineEnd) out += '\n';
    Define(out, "SHAPE", std::to_string(m.mShape));
    Define(out, "mQuant", Literal(m.mQuant));
    Define(out, "mAdditive", Literal(m.mAdditive));
    const struct {
        const char* name;
        float value;
    } zeroable[] = {{"mLife", m.mLife},     {"mStretch", m.mStretch}, {"mExpand", m.mExpand},
                    {"mTwinkle", m.mTwinkle}, {"mFlutA", m.mFlutA},     {"mFlutW", m.mFlutW}};
    for (const auto& value : zeroable)
        if (value.value == 0.0f) Define(out, value.name, "0.0");
    // Resets numbering so compiler messages count the lines after the version line as they stand
    // in `text`, unaffected by the inserted defines.
    out += "#line 2\n";
    out += text + versionLength;
    return out;
}

}  // namespace debris
