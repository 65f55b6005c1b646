// An FXBase effect whose whole set-up comes from a description, so tests can build the
// framework's cases (own Motion_Sens or not, 3D, scope kinds, pre/state/history, broken text)
// without one class per case.
#pragma once

#include <string>
#include <vector>

#include "framework/FXBase.h"

struct TestFXConfig {
    std::string effectText = "void main()\n{\n\tfragColor = texture( inputTexture, i_uv );\n}\n";
    std::vector<std::string> ownParams;  // range parameters declared before SetupEffect
    bool motionAnalysis = false;
    bool make3D = false;
    int autoDebrisMaterial = 0;
    int scopeKind = 0;
    bool pre = false;
    bool state = false;
    int history = 0;
    bool preAfterSetup = false;  // switched on too late: no source is assembled for it
    bool stateAfterSetup = false;
    std::vector<std::pair<std::string, std::string>> mainSwitches;  // define, parameter (declared too)
};

// The factory's configuration for the in-process test registration.
extern TestFXConfig g_testFXConfig;

class TestFXEffect : public FXBase {
public:
    explicit TestFXEffect(const TestFXConfig& config = g_testFXConfig);
    ffglex::FFGLShader& MainProgram() { return shader; }
    ffglex::FFGLScreenQuad& Quad() { return quad; }
};
