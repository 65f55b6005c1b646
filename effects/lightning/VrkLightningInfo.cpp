// The plugin's identity, registered when the library loads.
#include "effects/lightning/VELT_Lightning.h"
#include "ffgl/FFGLPluginInfo.h"

namespace {
CFFGLPluginInfo g_vrkLightningInfo(CreatePluginInstance<VELT_Lightning>, "VL17", "Vrk Lightning",
                                   2, 1,  // FFGL API 2.1
                                   1, 0,  // plugin version 1.0
                                   FF_EFFECT, "", "");
}  // namespace
