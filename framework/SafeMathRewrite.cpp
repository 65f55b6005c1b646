/*
 * Renames calls of a fixed set of GLSL built-ins to their fx twins by plain text search, one name
 * at a time over the whole text, so a match inside a comment is renamed too.
 */
#include "framework/SafeMathRewrite.h"

namespace {

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

void ReplaceCalls(std::string& text, std::string_view name, std::string_view replacement) {
    if (name.empty()) return;
    size_t pos = text.find(name);
    while (pos != std::string::npos) {
        // Rejects identifiers that merely end in the name, and member calls: 'isqrt(', 'my_sqrt('
        // and 'v.sqrt(' all stay as they are.
        const bool boundary = pos == 0 || !(IsAsciiLetterOrDigit(text[pos - 1]) || text[pos - 1] == '.' || text[pos - 1] == '_');
        size_t i = pos + name.size();
        bool call = false;
        if (boundary && i < text.size()) {
            // Blanks and tabs may stand before the parenthesis; a newline may not.
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            call = i < text.size() && text[i] == '(';
        }
        if (boundary && call) {
            text.replace(pos, name.size(), replacement);
            // Leaves pos on the replacement's last character so the next search starts just past
            // it; for 'sqrt(x)' becoming 'fxSqrt(x)', pos becomes 5 and the search resumes at 6.
            pos += replacement.size() - 1;
        }
        pos = text.find(name, pos + 1);
    }
}

std::string SafeMathRewrite(std::string text) {
    static constexpr std::string_view kRenames[][2] = {
        {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"}, {"pow", "fxPow"},
        {"atan", "fxAtan"},             {"log2", "fxLog2"},           {"log", "fxLog"},
    };
    for (const auto& [name, replacement] : kRenames) ReplaceCalls(text, name, replacement);
    return text;
}
