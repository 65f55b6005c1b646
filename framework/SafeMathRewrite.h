// Rewrites calls of numerically sensitive GLSL built-ins (pow of a negative base, sqrt of a
// negative, log of zero, atan(0, 0), normalize of a zero vector, smoothstep with equal
// edges) into calls of their guarded twins from the safe-math library. A text operation,
// not a parser: it runs once per program source at effect setup.
#pragma once

#include <string>
#include <string_view>

// Rewrites every call of `name` as a call of `replacement`, in place. A match counts when
// the character before it is not a letter, digit, '.' or '_', and the first character after
// it, past blanks and tabs only, is '('.
void ReplaceCalls(std::string& text, std::string_view name, std::string_view replacement);

// smoothstep, normalize, sqrt, pow, atan, log2 and log, in that order, to their fx twins.
std::string SafeMathRewrite(std::string text);
