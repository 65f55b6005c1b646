// Small helpers for calling a plugMain directly in tests.
#pragma once

#include <cstring>
#include <string>

#include "ffgl/FFGLAbi.h"

namespace vrk::test {

inline FFMixed U32(FFUInt32 v) { return FFAnswerU32(v); }
inline FFMixed Ptr(const void* p) { return FFAnswerPtr(p); }
inline FFMixed FloatBits(float f) { return FFAnswerFloat(f); }
inline float AsFloat(FFMixed m) { return FFMixedToFloat(m); }
// A null pointer gives the marker text "<null>", so tests can compare it without dereferencing
// null.
inline std::string AsString(FFMixed m) {
    return m.PointerValue ? std::string(static_cast<const char*>(m.PointerValue)) : std::string("<null>");
}
// Reads a fixed-size char field up to its first zero byte, or all n bytes when there is none.
inline std::string Fixed(const char* bytes, size_t n) { return std::string(bytes, strnlen(bytes, n)); }

}  // namespace vrk::test
