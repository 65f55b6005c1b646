// The non-GL half of a thousand instance lives: the effect made, every parameter automated, its
// programs' sources assembled, then destroyed; and plugMain's initialise, table walk, refused
// instantiate and deinitialise. Under AddressSanitizer, LeakSanitizer reports anything they
// leak; in a plain build the heap in use must not grow between the middle and the end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "effects/lightning/VELT_Lightning.h"
#include "tests/PlugMainCalls.h"

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance);

using namespace vrk::test;

namespace {

constexpr int kCycles = 1000;
constexpr size_t kHeapSlackBytes = 4096;  // a leak of 8 bytes a life shows

// Bytes the C heap holds for the program; 0 where that cannot be read (sanitizer allocators
// keep their own books, and there LeakSanitizer does the checking).
size_t HeapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && !defined(__SANITIZE_ADDRESS__)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

void EffectLife(int k) {
    VELT_Lightning fx;
    const float values[] = {0.0f, 1.0f, 0.37f, -5.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(), 40.0f};
    for (FFUInt32 p = 0; p < fx.GetNumParams(); ++p) fx.SetFloatParameter(p, values[(p + k) % std::size(values)]);
    ASSERT_FALSE(fx.BuildFragmentSource(fx.GetFragmentCode()).empty());
    ASSERT_FALSE(fx.BuildFragmentSource(fx.PreSource()).empty());
}

void HostLife(int) {
    ASSERT_EQ(plugMain(FF_INITIALISE_V2, U32(0), nullptr).UIntValue, FF_SUCCESS);
    const FFUInt32 count = plugMain(FF_GET_NUM_PARAMETERS, U32(0), nullptr).UIntValue;
    for (FFUInt32 i = 0; i <= count; ++i) plugMain(FF_GET_PARAMETER_NAME, U32(i), nullptr);
    FFGLViewportStruct viewport{0, 0, 64, 36};
    EXPECT_EQ(plugMain(FF_INSTANTIATE_GL, Ptr(&viewport), nullptr).UIntValue, FF_FAIL);  // no context here
    ASSERT_EQ(plugMain(FF_DEINITIALISE, U32(0), nullptr).UIntValue, FF_SUCCESS);
}

}  // namespace

TEST(InstanceCyclesWithoutGL, AThousandLivesLeaveTheHeapAsItWas) {
    for (const auto& [what, life] : {std::pair{"effect", &EffectLife}, std::pair{"host", &HostLife}}) {
        SCOPED_TRACE(what);
        ASSERT_NO_FATAL_FAILURE(life(0));  // first-use caches fill here
        size_t middle = 0;
        for (int k = 1; k < kCycles; ++k) {
            ASSERT_NO_FATAL_FAILURE(life(k));
            if (k == kCycles / 2) middle = HeapInUse();
        }
        const size_t end = HeapInUse();
        EXPECT_LE(end, middle + kHeapSlackBytes) << "heap grew from " << middle << " to " << end << " bytes";
    }
}
