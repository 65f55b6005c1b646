/*
 * Registers TestBlobEffect as an FFGL effect, with empty description strings.
 */
#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/TestBlobEffect.h"

namespace {
CFFGLPluginInfo g_testBlobInfo(CreatePluginInstance<TestBlobEffect>, "VTBL", "Vrk Test Blobs", 2, 1, 1, 0, FF_EFFECT, "", "");
}  // namespace
