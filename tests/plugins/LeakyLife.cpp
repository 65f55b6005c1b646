// Built as C++17 on purpose: there std::string's construction is not instantiated here but
// called in libstdc++ (C++20 inlines it), so the string's buffer is allocated by libstdc++ code.
#include "tests/plugins/LeakyLife.h"

#include <string>

namespace {
// Stores the leaked pointers so the compiler cannot drop an allocation whose result is unused.
void* volatile g_lastLeak = nullptr;
}  // namespace

void LeakOneLife() {
    // 511 characters and the terminator: one 512-byte buffer from libstdc++, plus the string
    // object itself from here; the rest of the KiB from here too.
    auto* text = new std::string(511, 'x');
    g_lastLeak = text;
    g_lastLeak = new char[kLeakedPerLife - 512 - sizeof(std::string)];
}
