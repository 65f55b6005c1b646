/*
 * Registers TestFXEffect as an FFGL effect, built from g_testFXConfig by default.
 */
#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/TestFXEffect.h"

namespace {
CFFGLPluginInfo g_testFXInfo(CreatePluginInstance<TestFXEffect>, "VTFX", "Vrk Test FX", 2, 1, 1, 0, FF_EFFECT, "", "");
}  // namespace
