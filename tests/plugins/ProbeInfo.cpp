/*
 * Registers ProbeEffect as an FFGL effect through a static info object built at load time.
 */
#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/ProbeEffect.h"

namespace {
CFFGLPluginInfo g_probeInfo(CreatePluginInstance<ProbeEffect>, "VPRB", "Vrk Probe Effect Long Name", 2, 1, 1, 0,
                            FF_EFFECT, "uniform probe", "tests");
}  // namespace
