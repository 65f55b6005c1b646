/*
 * Registers RestoresDefaultsEffect as an FFGL effect, with empty description and about strings.
 */
#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/RestoresDefaultsEffect.h"

namespace {
CFFGLPluginInfo g_defaultsInfo(CreatePluginInstance<RestoresDefaultsEffect>, "VDEF", "Vrk Test Defaults", 2, 1, 1, 0,
                               FF_EFFECT, "", "");
}  // namespace
