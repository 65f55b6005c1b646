// The exported entry of the long-names plugins: every code goes to our dispatcher except the
// display name (51) and the group (50), which are copied as plugins built on the standard's SDK
// copy them: the text's bytes, at most maxToWrite, and no terminating zero (hosts zero their
// buffers first). Built with OVERRUN_BY_ONE it adds the zero after the text even when the text
// fills the buffer: the classic off-by-one, one byte past maxToWrite.
#include "ffgl/FFGLAbi.h"
#include "ffgl/FFGLDispatch.h"
#include "ffgl/FFGLLog.h"
#include "tests/plugins/LongNamesEffect.h"

#include <algorithm>
#include <cstring>

namespace {

FFMixed CopyText(const GetStringStruct* request, const std::string& (*textOf)(FFUInt32 index)) {
    if (request == nullptr) return FFAnswerU32(FF_FAIL);
    const std::string& text = textOf(request->parameterNumber);
    if (text.empty()) return FFAnswerU32(FF_FAIL);
    char* out = request->stringBuffer.address;
    if (out == nullptr || request->stringBuffer.maxToWrite == 0) return FFAnswerU32(FF_SUCCESS);
    const size_t n = std::min<size_t>(text.size(), request->stringBuffer.maxToWrite);
    std::memcpy(out, text.data(), n);
#if defined(OVERRUN_BY_ONE)
    out[n] = '\0';
#endif
    return FFAnswerU32(FF_SUCCESS);
}

}  // namespace

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance) {
    if (functionCode == FF_GET_PARAM_DISPLAY_NAME)
        return CopyText(static_cast<const GetStringStruct*>(inputValue.PointerValue), &LongNamesEffect::DisplayName);
    if (functionCode == FF_GET_PARAM_GROUP)
        return CopyText(static_cast<const GetStringStruct*>(inputValue.PointerValue), &LongNamesEffect::Group);
    return DispatchPlugMain(functionCode, inputValue, instance);
}

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFLogFunc log) { SetHostLogCallback(log); }
