// A framework effect whose source does not compile: the host sees how an effect that cannot
// build its programs fails.
#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/TestFXEffect.h"

namespace {

TestFXConfig BrokenConfig() {
    TestFXConfig config;
    config.effectText = "void main()\n{\n\tfragColor = texture( inputTexture, i_uv ) * undefinedProbeValue;\n}\n";
    return config;
}

class BrokenFXEffect final : public TestFXEffect {
public:
    BrokenFXEffect() : TestFXEffect(BrokenConfig()) {}
};

CFFGLPluginInfo g_brokenFXInfo(CreatePluginInstance<BrokenFXEffect>, "VBFX", "Vrk Broken FX", 2, 1, 1, 0, FF_EFFECT,
                               "", "");

}  // namespace
