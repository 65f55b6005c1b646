// Turns an effect's fragment text into the complete sources of its main, pre and state
// programs: a framework block, the safe-math library, then the rewritten prelude, effect text
// and framework main.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Where the generic inertia reads the body's displacement: nine taps of the physics field per
// pixel, the field the pipeline low-passed once for the frame, or whichever the uniform
// fxInertiaPre names (the general program).
enum class InertiaSource { Taps = 0, Prefiltered = 1, ByUniform = 2 };

// An effect's compile-time switch: `#define name 0` or `1`.
using EffectSwitch = std::pair<std::string, bool>;

struct MainAssemblyFlags {
    bool genericInertia = false;   // the effect names neither "bodyVel" nor "inertia"
    bool make3D = false;           // the 3D relief is compiled in (Studio_3D exists)
    bool motionReveal = false;     // the framework declared its own motion parameters
    bool brand = false;
    InertiaSource inertia = InertiaSource::ByUniform;
    std::vector<EffectSwitch> switches;
    // 0: one program does it all; 1: the effect's colour only, with the relief, reveal and
    // logo left to a second program; 2: that second program, reading the colour.
    int reliefPass = 0;
};

// True when the text mentions "bodyVel" or "inertia" anywhere (case-sensitive, comments too).
bool EffectHandlesInertia(std::string_view effectText);

std::string AssembleMainSource(std::string_view effectText, const MainAssemblyFlags& flags);
// The pass sources define every effect switch as 1: a pass draws with the effect's parts behind
// their own runtime tests.
std::string AssemblePreSource(std::string_view effectText, const std::vector<EffectSwitch>& switches = {});
std::string AssembleStateSource(std::string_view effectText, const std::vector<EffectSwitch>& switches = {});

// The framework blocks on their own, for tests.
std::string MainFrameworkBlock(const MainAssemblyFlags& flags);
