/*
 * Registers TestSource with the framework as an FFGL source plugin.
 */
#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/TestSource.h"

namespace {
CFFGLPluginInfo g_sourceInfo(CreatePluginInstance<TestSource>, "VSRC", "Vrk Test Source", 2, 1, 1, 0, FF_SOURCE, "",
                             "");
}  // namespace
