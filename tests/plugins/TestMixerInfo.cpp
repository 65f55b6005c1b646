#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/TestMixer.h"

namespace {
CFFGLPluginInfo g_mixerInfo(CreatePluginInstance<TestMixer>, "VMIX", "Vrk Test Mixer", 2, 1, 1, 0, FF_MIXER, "", "");
}  // namespace
