// The FFGL 2.1 binary interface: records, codes and numbers a host is compiled against.
// Layouts must match bit for bit; nothing here may depend on the GL headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
// Entry points are exported unmangled with C linkage so that hosts can find them by name.
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#if defined(_WIN64)
#define FFGL_CALL
#else
// 32-bit Windows calls with __stdcall; 64-bit Windows has a single convention, so the macro is
// empty there.
#define FFGL_CALL __stdcall
#endif
#else
// Default visibility keeps these symbols exported even when a build hides everything else by
// default.
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#define FFGL_CALL
#endif

using FFUInt32 = uint32_t;
using FFUInt64 = uint64_t;
using FFGLuint = uint32_t;  // GLuint is 32-bit on every platform a host runs on
using FFInstanceID = void*;

// One slot passed both ways through the main entry point; the function code decides whether the
// integer or the pointer member is meant.
union FFMixed {
    FFUInt32 UIntValue;
    void* PointerValue;
};

// Success is 0 and failure sets all 32 bits.
inline constexpr FFUInt32 FF_SUCCESS = 0u;
inline constexpr FFUInt32 FF_FAIL = 0xFFFFFFFFu;

// An answer holding a u32: the whole union is zeroed first so the upper half is 0 on 64-bit.
inline FFMixed FFAnswerU32(FFUInt32 v) {
    FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = v;
    return m;
}
// The const is cast away only because the union holds a plain void*.
inline FFMixed FFAnswerPtr(const void* p) {
    FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}
inline FFMixed FFAnswerFloat(float f) {
    FFUInt32 bits;
    static_assert(sizeof bits == sizeof f);
    // The float travels as its bit pattern in the integer member, copied with memcpy rather than
    // through a cast, e.g. 1.0f becomes 0x3F800000.
    std::memcpy(&bits, &f, sizeof bits);
    return FFAnswerU32(bits);
}
inline float FFMixedToFloat(FFMixed m) {
    float f;
    // The reverse of FFAnswerFloat: only the low 32-bit member is read, e.g. 0x3F000000 gives
    // 0.5f.
    std::memcpy(&f, &m.UIntValue, sizeof f);
    return f;
}

// Handed to the host by pointer for FF_GET_INFO; two u32, 4 and 16 chars and one more u32 make the
// 32 bytes checked below.
struct PluginInfoStruct {
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    char PluginUniqueID[4];  // not zero-terminated
    char PluginName[16];     // not zero-terminated
    FFUInt32 PluginType;
};

struct PluginExtendedInfoStruct {
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

// On 64-bit targets the FFMixed member is 8-aligned, so padding follows ParameterNumber and the
// value sits at offset 8, as asserted below.
struct SetParameterStruct {
    FFUInt32 ParameterNumber;
    FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct RangeStruct {
    float min;
    float max;
};

struct GetRangeStruct {
    FFUInt32 parameterNumber;
    RangeStruct range;
};

// maxToWrite counts the terminating zero; the dispatcher's WriteString copies at most maxToWrite -
// 1 text bytes.
struct StringBufferStruct {
    char* address;
    FFUInt32 maxToWrite;
};

struct GetStringStruct {
    FFUInt32 parameterNumber;
    StringBufferStruct stringBuffer;
};

struct ThumbnailStruct {
    FFUInt32 width;
    FFUInt32 height;
    void* rgbaPixelBuffer;
};

// Given by the host at instantiation and on resize.
struct FFGLViewportStruct {
    FFGLuint x;
    FFGLuint y;
    FFGLuint width;
    FFGLuint height;
};

struct FFGLTextureStruct {
    FFUInt32 Width;
    FFUInt32 Height;
    FFUInt32 HardwareWidth;
    FFUInt32 HardwareHeight;
    FFGLuint Handle;
};

// inputTextures points to numInputTextures texture pointers; HostFBO names the host's framebuffer.
struct ProcessOpenGLStruct {
    FFUInt32 numInputTextures;
    FFGLTextureStruct** inputTextures;
    FFGLuint HostFBO;
};

struct GetElementNameStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};

struct GetElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};

struct SetElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
    FFMixed NewParameterValue;
};

struct GetSeparatorIndexStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 SeparatorIndex;
};

struct GetFileExtensionStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ExtensionNumber;
};

struct ParamEventStruct {
    FFUInt32 ParameterNumber;
    FFUInt64 eventFlags;
};

struct GetParamEventsStruct {
    FFUInt32 numEvents;
    ParamEventStruct* events;
};

// The numbers are fixed by the interface; gaps are codes not listed here, and any unlisted code
// ends up in the dispatcher's default answer.
enum FFFunctionCode : FFUInt32 {
    FF_GET_INFO = 0,
    FF_DEINITIALISE = 2,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_GET_EXTENDED_INFO = 13,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAM_ELEMENT_NAME = 35,
    FF_GET_PARAM_ELEMENT_DEFAULT = 36,
    FF_SET_PARAM_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAM_VISIBILITY = 45,
    FF_GET_PARAM_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAM_GROUP = 50,
    FF_GET_PARAM_DISPLAY_NAME = 51,
};

// Only the capabilities the dispatcher answers individually are listed; any other answers 0 there.
enum FFCapability : FFUInt32 {
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

// The type also decides which FFMixed member carries a value: TEXT and FILE travel as char
// pointers, all others as float bits.
enum FFParamType : FFUInt32 {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_RED = 2,
    FF_TYPE_GREEN = 3,
    FF_TYPE_BLUE = 4,
    FF_TYPE_XPOS = 5,
    FF_TYPE_YPOS = 6,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_BUFFER = 12,
    FF_TYPE_INTEGER = 13,
    FF_TYPE_FILE = 14,
    FF_TYPE_TEXT = 100,
    FF_TYPE_HUE = 200,
    FF_TYPE_SATURATION = 201,
    FF_TYPE_BRIGHTNESS = 202,
    FF_TYPE_ALPHA = 203,
};

// Reported in PluginInfoStruct::PluginType.
enum FFPluginType : FFUInt32 { FF_EFFECT = 0, FF_SOURCE = 1, FF_MIXER = 2 };

using FFPlugMainFunc = FFMixed(FFGL_CALL*)(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance);
using FFLogFunc = void (*)(char* text);
using FFSetLogCallbackFunc = void(FFGL_CALL*)(FFLogFunc log);

#if defined(_WIN64) || defined(__x86_64__) || defined(__aarch64__)
// Checked only on 64-bit targets, where these sizes are known; 32-bit builds skip the checks.
static_assert(sizeof(FFMixed) == 8);
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8);
static_assert(sizeof(PluginInfoStruct) == 32);
#endif
