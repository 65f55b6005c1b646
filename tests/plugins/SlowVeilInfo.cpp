/*
 * Registers SlowVeilEffect as an FFGL effect with empty description and about strings.
 */
#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/SlowVeilEffect.h"

namespace {
CFFGLPluginInfo g_slowVeilInfo(CreatePluginInstance<SlowVeilEffect>, "VSLW", "Vrk Slow Veil", 2, 1, 1, 0, FF_EFFECT,
                               "", "");
}  // namespace
