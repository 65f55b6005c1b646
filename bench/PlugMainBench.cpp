// The cost of one plugMain call per context-free code, as a host pays it while it lists and
// shows parameters. Runs against the probe effect's registration in-process.
#include <benchmark/benchmark.h>

#include "ffgl/FFGLAbi.h"

// Declared here and resolved at link time, so every timed call goes straight into the plugin entry
// point linked into this program.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance);

namespace {

FFMixed U32(FFUInt32 v) { return FFAnswerU32(v); }
FFMixed Ptr(void* p) { return FFAnswerPtr(p); }

void BM_Code(benchmark::State& state, FFUInt32 code, FFMixed input) {
    plugMain(FF_INITIALISE_V2, U32(0), nullptr);  // the prototype exists before timing
    // DoNotOptimize keeps each answer in use, so the compiler cannot drop a call whose result
    // would otherwise be ignored.
    for (auto _ : state) benchmark::DoNotOptimize(plugMain(code, input, nullptr));
}

// These are globals, not locals, because the captures below keep only their addresses, and the
// calls read them later, when the benchmarks run.
GetRangeStruct g_range{0, {}};
GetElementNameStruct g_elementName{1, 2};
GetElementValueStruct g_elementValue{1, 2};
char g_groupText[32];
// The buffer's size comes from the array itself, so it matches the 32 bytes passed alongside the
// address.
GetStringStruct g_group{0, {g_groupText, sizeof g_groupText}};

BENCHMARK_CAPTURE(BM_Code, info_0, FF_GET_INFO, U32(0));
BENCHMARK_CAPTURE(BM_Code, param_count_4, FF_GET_NUM_PARAMETERS, U32(0));
BENCHMARK_CAPTURE(BM_Code, param_name_5, FF_GET_PARAMETER_NAME, U32(1));
BENCHMARK_CAPTURE(BM_Code, param_default_6, FF_GET_PARAMETER_DEFAULT, U32(0));
BENCHMARK_CAPTURE(BM_Code, capability_10, FF_GET_PLUGIN_CAPS, U32(FF_CAP_SET_TIME));
BENCHMARK_CAPTURE(BM_Code, extended_info_13, FF_GET_EXTENDED_INFO, U32(0));
BENCHMARK_CAPTURE(BM_Code, param_type_15, FF_GET_PARAMETER_TYPE, U32(1));
BENCHMARK_CAPTURE(BM_Code, element_count_31, FF_GET_NUM_PARAMETER_ELEMENTS, U32(1));
BENCHMARK_CAPTURE(BM_Code, element_name_35, FF_GET_PARAM_ELEMENT_NAME, Ptr(&g_elementName));
BENCHMARK_CAPTURE(BM_Code, element_value_36, FF_GET_PARAM_ELEMENT_DEFAULT, Ptr(&g_elementValue));
BENCHMARK_CAPTURE(BM_Code, range_41, FF_GET_RANGE, Ptr(&g_range));
BENCHMARK_CAPTURE(BM_Code, visibility_45, FF_GET_PARAM_VISIBILITY, U32(0));
BENCHMARK_CAPTURE(BM_Code, group_50, FF_GET_PARAM_GROUP, Ptr(&g_group));
// The last two time calls that reach plugMain without a usable request: code 1000, and an instance
// code with a null instance.
BENCHMARK_CAPTURE(BM_Code, unknown_1000, 1000, U32(0));
BENCHMARK_CAPTURE(BM_Code, instance_code_no_instance_17, FF_PROCESS_OPENGL, Ptr(nullptr));

}  // namespace

BENCHMARK_MAIN();
