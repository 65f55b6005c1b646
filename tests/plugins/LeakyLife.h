// What the leaky lightning plugin loses per instance life, for the leak test to catch.
#pragma once

#include <cstddef>

// Allocates exactly kLeakedPerLife bytes and keeps no way to release them: part directly from
// plugin code, part from inside libstdc++ (a string built by its out-of-line code), the two ways
// a plugin's heap blocks are made.
constexpr size_t kLeakedPerLife = 1024;
void LeakOneLife();
