#include "ffgl/FFGLPluginInfo.h"
#include "tests/plugins/LongNamesEffect.h"

namespace {
// Sixteen characters: the record's whole name field, without a terminating zero.
CFFGLPluginInfo g_longNamesInfo(CreatePluginInstance<LongNamesEffect>, "VLNG", "Vrk Long Strings", 2, 1, 1, 0,
                                FF_EFFECT, "", "");
}  // namespace
