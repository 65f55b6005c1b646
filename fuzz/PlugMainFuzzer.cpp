// libFuzzer target: arbitrary sequences of plugMain calls without a GL context. Codes,
// indices, floats (NaN, infinities, huge), structure contents, buffer sizes and instance
// handles all come from the fuzzer's bytes. Host buffers are exact-size heap allocations, so
// AddressSanitizer catches any write past what the host gave.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "ffgl/FFGLAbi.h"
#include "fuzz/FuzzValues.h"

// Resolved against the plugin's export at link time; the target calls it directly, with no host in
// between.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance);

namespace {

using vrk::fuzz::AnyFloat;
using vrk::fuzz::AnyIndex;

// Function codes picked for most calls; MakeInput gives the ones in its switch a structure and the
// rest a plain number.
constexpr FFUInt32 kCodes[] = {0,  2,  4,  5,  6,  7,  8,  9,  10, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 31, 32,
                               33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};

// Storage for one call's input: every block is allocated at exactly its size.
struct CallInput {
    // Each allocation lives until the CallInput is destroyed after its plugMain call.
    std::vector<std::unique_ptr<char[]>> blocks;
    template <class T>
    T* Make() {
        // Exactly sizeof(T) bytes, so AddressSanitizer flags any access past the structure, and
        // zeroed so fields the caller leaves unset read as 0 or null.
        blocks.emplace_back(new char[sizeof(T)]);
        std::memset(blocks.back().get(), 0, sizeof(T));
        return reinterpret_cast<T*>(blocks.back().get());
    }
    char* Buffer(size_t n) {
        // A zero-byte request still yields a one-byte block; the size the host states is set
        // separately by the caller.
        blocks.emplace_back(new char[n == 0 ? 1 : n]);
        return blocks.back().get();
    }
};

FFMixed MakeInput(FFUInt32 code, FuzzedDataProvider& in, CallInput& storage) {
    // One input in ten is a null pointer, whatever the code expects.
    if (in.ConsumeIntegralInRange<int>(0, 9) == 0) return FFAnswerPtr(nullptr);
    switch (code) {
        case 8: {
            auto* s = storage.Make<SetParameterStruct>();
            s->ParameterNumber = AnyIndex(in);
            s->NewParameterValue = FFAnswerFloat(AnyFloat(in));
            return FFAnswerPtr(s);
        }
        case 18:
        case 23: {
            auto* v = storage.Make<FFGLViewportStruct>();
            *v = {in.ConsumeIntegral<FFUInt32>(), in.ConsumeIntegral<FFUInt32>(), in.ConsumeIntegralInRange<FFUInt32>(0, 5000),
                  in.ConsumeIntegralInRange<FFUInt32>(0, 5000)};
            return FFAnswerPtr(v);
        }
        case 17: {
            auto* p = storage.Make<ProcessOpenGLStruct>();
            p->numInputTextures = in.ConsumeIntegralInRange<FFUInt32>(0, 3);
            // Claims up to three input textures while the list itself is null.
            p->inputTextures = nullptr;
            return FFAnswerPtr(p);
        }
        case 20: {
            auto* t = storage.Make<double>();
            *t = vrk::fuzz::AnyTime(in);
            return FFAnswerPtr(t);
        }
        case 35:
        case 36:
        case 48: {
            auto* q = storage.Make<GetElementNameStruct>();
            *q = {AnyIndex(in), AnyIndex(in)};
            return FFAnswerPtr(q);
        }
        case 37: {
            auto* s = storage.Make<SetElementValueStruct>();
            s->ParameterNumber = AnyIndex(in);
            s->ElementNumber = AnyIndex(in);
            s->NewParameterValue = FFAnswerFloat(AnyFloat(in));
            return FFAnswerPtr(s);
        }
        case 38: {
            auto* b = storage.Make<SetBeatinfoStruct>();
            *b = {AnyFloat(in), AnyFloat(in)};
            return FFAnswerPtr(b);
        }
        case 39: {
            auto* h = storage.Make<SetHostinfoStruct>();
            *h = {nullptr, nullptr};
            return FFAnswerPtr(h);
        }
        case 41: {
            auto* r = storage.Make<GetRangeStruct>();
            r->parameterNumber = AnyIndex(in);
            return FFAnswerPtr(r);
        }
        case 42: {
            auto* t = storage.Make<ThumbnailStruct>();
            *t = {in.ConsumeIntegral<FFUInt32>(), in.ConsumeIntegral<FFUInt32>(), nullptr};
            return FFAnswerPtr(t);
        }
        case 44: {
            auto* e = storage.Make<GetFileExtensionStruct>();
            *e = {AnyIndex(in), AnyIndex(in)};
            return FFAnswerPtr(e);
        }
        case 46: {
            auto* e = storage.Make<GetParamEventsStruct>();
            // Any event count, with no event array behind it.
            e->numEvents = in.ConsumeIntegral<FFUInt32>();
            e->events = nullptr;
            return FFAnswerPtr(e);
        }
        case 50:
        case 51: {
            auto* q = storage.Make<GetStringStruct>();
            const size_t size = in.ConsumeIntegralInRange<size_t>(0, 40);
            q->parameterNumber = AnyIndex(in);
            // Half the time the address is null while maxToWrite still states the size.
            q->stringBuffer.address = in.ConsumeBool() ? storage.Buffer(size) : nullptr;
            // The host's stated size never exceeds what it allocated.
            q->stringBuffer.maxToWrite = FFUInt32(size);
            return FFAnswerPtr(q);
        }
        // The remaining codes take a plain number: 0..20 for codes 10 and 49, otherwise an index
        // from AnyIndex.
        default: return FFAnswerU32(code == 10 || code == 49 ? in.ConsumeIntegralInRange<FFUInt32>(0, 20) : AnyIndex(in));
    }
}

// Counts calls across every input of the run, not per input.
uint64_t g_calls = 0;

}  // namespace

// The number of plugMain calls made, printed when the run ends, for the run's report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit([] { std::fprintf(stderr, "plugMain calls: %llu\n", static_cast<unsigned long long>(g_calls)); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    int madeUp = 0;
    while (in.remaining_bytes() > 0) {
        // One draw in thirteen (a 0 from 0..12) takes any 32-bit code, reaching codes outside
        // kCodes.
        const FFUInt32 code = in.ConsumeIntegralInRange<int>(0, 12) == 0 ? in.ConsumeIntegral<FFUInt32>()
                                                                        : in.PickValueInArray(kCodes);
        // A fresh CallInput per call, so every input block is freed right after the call that
        // received it.
        CallInput storage;
        const FFMixed input = MakeInput(code, in, storage);
        // The instance is null, the address of a local int the plugin never returned, or a made-up
        // address.
        FFInstanceID instance = nullptr;
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
            case 1: instance = &madeUp; break;
            // A 32-bit value shifted left by four, so the made-up handle is 16-byte aligned; 0x12
            // becomes 0x120.
            case 2: instance = reinterpret_cast<FFInstanceID>(uintptr_t(in.ConsumeIntegral<uint32_t>()) << 4); break;
            default: break;
        }
        plugMain(code, input, instance);
        ++g_calls;
    }
    return 0;
}
