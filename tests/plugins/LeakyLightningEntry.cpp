// The lightning plugin's entry with a leak: every instance created loses kLeakedPerLife bytes.
// The leak test runs its own measurement on it and must see the leak.
#include "ffgl/FFGLAbi.h"
#include "ffgl/FFGLDispatch.h"
#include "ffgl/FFGLLog.h"
#include "tests/plugins/LeakyLife.h"

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance) {
    const FFMixed answer = DispatchPlugMain(functionCode, inputValue, instance);
    if (functionCode == FF_INSTANTIATE_GL && answer.PointerValue != nullptr && answer.UIntValue != FF_FAIL)
        LeakOneLife();
    return answer;
}

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFLogFunc log) { SetHostLogCallback(log); }
