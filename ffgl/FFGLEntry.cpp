// The two symbols a host resolves.
#include "ffgl/FFGLAbi.h"
#include "ffgl/FFGLDispatch.h"
#include "ffgl/FFGLLog.h"

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance) {
    return DispatchPlugMain(functionCode, inputValue, instance);
}

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFLogFunc log) { SetHostLogCallback(log); }
