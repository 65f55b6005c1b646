/*
 * Registers PassThroughEffect as FFGL effect VPAS, "Vrk Pass Through", for hosts to load.
 */
#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/PassThroughEffect.h"

namespace {
CFFGLPluginInfo g_passThroughInfo(CreatePluginInstance<PassThroughEffect>, "VPAS", "Vrk Pass Through", 2, 1, 1, 0,
                                  FF_EFFECT, "", "");
}  // namespace
