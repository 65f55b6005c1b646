/*
 * Registers BrokenEffect, whose shader cannot compile, as effect VBRK.
 */
#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/ProbeEffect.h"

namespace {
CFFGLPluginInfo g_brokenInfo(CreatePluginInstance<BrokenEffect>, "VBRK", "Vrk Broken", 2, 1, 1, 0, FF_EFFECT, "", "");
}  // namespace
