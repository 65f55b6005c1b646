// The plugin's identity, registered when the library loads.
#include "effects/lightning/VELT_Lightning.h"
#include "effects/lightning/VrkLightningVersion.h"
#include "ffgl/FFGLPluginInfo.h"

namespace {
CFFGLPluginInfo g_vrkLightningInfo(CreatePluginInstance<VELT_Lightning>, "VL17", "Vrk Lightning",
                                   2, 1,  // FFGL API 2.1
                                   VRK_LIGHTNING_VERSION_MAJOR, VRK_LIGHTNING_VERSION_MINOR,  // the project's
                                   FF_EFFECT, "", "");
}  // namespace
