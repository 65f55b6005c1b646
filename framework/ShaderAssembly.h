// Turns an effect's fragment text into the complete sources of its main, pre and state
// programs: a framework block, the safe-math library, then the rewritten prelude, effect text
// and framework main.
#pragma once

#include <string>
#include <string_view>

struct MainAssemblyFlags {
    bool genericInertia = false;   // the effect names neither "bodyVel" nor "inertia"
    bool make3D = false;           // the 3D relief is compiled in (Studio_3D exists)
    bool motionReveal = false;     // the framework declared its own motion parameters
    bool brand = false;
};

// True when the text mentions "bodyVel" or "inertia" anywhere (case-sensitive, comments too).
bool EffectHandlesInertia(std::string_view effectText);

std::string AssembleMainSource(std::string_view effectText, const MainAssemblyFlags& flags);
std::string AssemblePreSource(std::string_view effectText);
std::string AssembleStateSource(std::string_view effectText);

// The framework blocks on their own, for tests.
std::string MainFrameworkBlock(const MainAssemblyFlags& flags);
