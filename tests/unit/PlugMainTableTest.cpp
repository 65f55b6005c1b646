// plugMain without a GL context: identity, the parameter table, capabilities and the defined
// answer for every kind of bad input. Runs in-process against the probe effect's registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tests/PlugMainCalls.h"
#include "tests/plugins/ProbeEffect.h"

// Every test here goes through this one entry point: the code picks the query, and the input and
// instance carry its arguments.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance);

using namespace vrk::test;

namespace {

// The defaults, input 0 and a null instance, are what the codes that need no instance receive.
FFMixed Call(FFUInt32 code, FFMixed input = U32(0), FFInstanceID instance = nullptr) {
    return plugMain(code, input, instance);
}

// Expected values for one parameter. labels is non-empty only for the option parameter, and group
// is "" for a parameter with no group.
struct ParamRow {
    const char* name;
    FFUInt32 type;
    float defaultValue;
    RangeStruct range;
    std::vector<const char*> labels;
    const char* group;
};

// Listed in parameter index order: entry i is what plugMain must report for index i, and the count
// must equal std::size of this array.
const ParamRow kProbeTable[] = {
    {"Gain", FF_TYPE_STANDARD, 0.92f, {0.0f, 2.0f}, {}, "Levels"},
    {"Probe_Page", FF_TYPE_OPTION, 0.0f, {0.0f, 1.0f}, {"Clock", "Viewport", "Tint", "Colour", "Input"}, "Probe"},
    {"Tint_R", FF_TYPE_RED, 0.25f, {0.0f, 1.0f}, {}, "Tint"},
    {"Tint_G", FF_TYPE_GREEN, 0.5f, {0.0f, 1.0f}, {}, "Tint"},
    {"Tint_B", FF_TYPE_BLUE, 0.75f, {0.0f, 1.0f}, {}, "Tint"},
    {"Hue", FF_TYPE_HUE, 0.0f, {0.0f, 1.0f}, {}, "Colour"},
    {"Saturation", FF_TYPE_SATURATION, 1.0f, {0.0f, 1.0f}, {}, "Colour"},
    {"Brightness", FF_TYPE_BRIGHTNESS, 1.0f, {0.0f, 1.0f}, {}, "Colour"},
    {"Opacity", FF_TYPE_ALPHA, 0.5f, {0.0f, 1.0f}, {}, "Colour"},
    {"Toggle", FF_TYPE_BOOLEAN, 1.0f, {0.0f, 1.0f}, {}, ""},
    {"Spectrum", FF_TYPE_BUFFER, 0.0f, {0.0f, 1.0f}, {}, ""},
};

// Code 50 into a host buffer of `size` bytes (zeroed, as hosts do); the text up to the first zero.
std::string Group(FFUInt32 index, FFUInt32 size = 64) {
    std::vector<char> buffer(size, '\0');
    // Index first, then the host buffer's address and size.
    GetStringStruct query{index, {buffer.data(), size}};
    EXPECT_EQ(Call(FF_GET_PARAM_GROUP, Ptr(&query)).UIntValue, FF_SUCCESS) << index;
    // If the buffer holds no zero at all, the whole buffer is returned.
    return std::string(buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0'));
}

}  // namespace

TEST(PlugMainTable, Identity) {
    auto* info = static_cast<const PluginInfoStruct*>(Call(FF_GET_INFO).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // The ID is compared as exactly four bytes, since the field has no terminator.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "VPRB");
    EXPECT_EQ(std::string(info->PluginName, 16), "Vrk Probe Effect");  // cut to 16, no terminator
    EXPECT_EQ(info->PluginType, FF_EFFECT);
    auto* ext = static_cast<const PluginExtendedInfoStruct*>(Call(FF_GET_EXTENDED_INFO).PointerValue);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->PluginMajorVersion, 1u);
    EXPECT_EQ(ext->PluginMinorVersion, 0u);
    EXPECT_STREQ(ext->Description, "uniform probe");
    EXPECT_EQ(ext->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(ext->FreeFrameExtendedDataBlock, nullptr);
}

TEST(PlugMainTable, ParameterTableBeforeAnyInstance) {
    // ASSERT, because the loop below indexes kProbeTable by this count.
    ASSERT_EQ(Call(FF_GET_NUM_PARAMETERS).UIntValue, std::size(kProbeTable));
    for (FFUInt32 i = 0; i < std::size(kProbeTable); ++i) {
        const ParamRow& row = kProbeTable[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AsString(Call(FF_GET_PARAMETER_NAME, U32(i))), row.name);
        EXPECT_EQ(Call(FF_GET_PARAMETER_TYPE, U32(i)).UIntValue, row.type);
        EXPECT_EQ(AsFloat(Call(FF_GET_PARAMETER_DEFAULT, U32(i))), row.defaultValue);
        // The range is prefilled with -7 so that a call which succeeds without writing anything is
        // caught.
        GetRangeStruct range{i, {-7.0f, -7.0f}};
        EXPECT_EQ(Call(FF_GET_RANGE, Ptr(&range)).UIntValue, FF_SUCCESS);
        EXPECT_EQ(range.range.min, row.range.min);
        EXPECT_EQ(range.range.max, row.range.max);
        // Non-option parameters must report 0 elements, matching their empty label lists.
        EXPECT_EQ(Call(FF_GET_NUM_PARAMETER_ELEMENTS, U32(i)).UIntValue, row.labels.size());
        for (FFUInt32 e = 0; e < row.labels.size(); ++e) {
            GetElementNameStruct nameQuery{i, e};
            EXPECT_EQ(AsString(Call(FF_GET_PARAM_ELEMENT_NAME, Ptr(&nameQuery))), row.labels[e]);
            GetElementValueStruct valueQuery{i, e};
            // Each element's default is its own index: Tint, at element 2, defaults to 2.0f.
            EXPECT_EQ(AsFloat(Call(FF_GET_PARAM_ELEMENT_DEFAULT, Ptr(&valueQuery))), float(e));
        }
        // Every parameter is expected to be visible with usage 0.
        EXPECT_EQ(Call(FF_GET_PARAM_VISIBILITY, U32(i)).UIntValue, 1u);
        EXPECT_EQ(Call(FF_GET_PARAMETER_USAGE, U32(i)).UIntValue, 0u);
        EXPECT_EQ(Group(i), row.group);
    }
}

TEST(PlugMainTable, FixedAnswers) {
    struct Case {
        const char* what;
        FFUInt32 code;
        FFUInt32 input;
        FFUInt32 expected;
    } cases[] = {
        {"set-time capability", FF_GET_PLUGIN_CAPS, FF_CAP_SET_TIME, 1},
        {"minimum inputs", FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES, 1},
        {"maximum inputs", FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES, 1},
        {"top-left orientation", FF_GET_PLUGIN_CAPS, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0},
        {"unknown capability", FF_GET_PLUGIN_CAPS, 77, 0},
        {"enable top-left orientation", FF_ENABLE_PLUGIN_CAP, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, FF_FAIL},
        {"plugin pointer query", FF_GET_PLUGIN_SHORT_NAME, 0, 0},
        {"file extension count", FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, 0, 0},
        {"separator count", FF_GET_NUM_ELEMENT_SEPARATORS, 0, 0},
        {"separator index", FF_GET_SEPARATOR_ELEMENT_INDEX, 0, FF_FAIL},
        {"initialise", FF_INITIALISE_V2, 0, FF_SUCCESS},
    };
    for (const Case& c : cases) {
        FFMixed answer = Call(c.code, U32(c.input));
        EXPECT_EQ(answer.UIntValue, c.expected) << c.what;
        // The full pointer-width member is compared as well. This catches an answer whose bits
        // beyond the 32-bit UIntValue are nonzero, which UIntValue alone would miss.
        EXPECT_EQ(answer.PointerValue, reinterpret_cast<void*>(uintptr_t(c.expected))) << c.what << ": upper half set";
    }
    GetFileExtensionStruct ext{0, 0};
    // The probe has no file parameters, so the extension query answers null.
    EXPECT_EQ(Call(FF_GET_FILE_PARAMETER_EXTENSION, Ptr(&ext)).PointerValue, nullptr);
    // Prefilled with 64x64; a failed thumbnail query must reset both sizes to zero.
    ThumbnailStruct thumb{64, 64, nullptr};
    EXPECT_EQ(Call(FF_GET_THUMBNAIL, Ptr(&thumb)).UIntValue, FF_FAIL);
    EXPECT_EQ(thumb.width, 0u);
    EXPECT_EQ(thumb.height, 0u);
}

TEST(PlugMainBadInput, EveryCodeGetsItsDefinedAnswer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int madeUp = 0;
    // Parameter 1, Probe_Page, has five labels (elements 0 to 4), so element 5 is one past the
    // end. Parameter 99 is beyond the eleven parameters.
    GetElementNameStruct badElement{1, 5};
    GetElementNameStruct badParamElement{99, 0};
    GetElementValueStruct badValue{1, 5};
    // Parameter 0 is Gain, a standard ranged parameter with no elements, so asking for its element
    // default fails.
    GetElementValueStruct rangeParamValue{0, 0};
    struct Case {
        const char* what;
        FFUInt32 code;
        FFMixed input;
        FFInstanceID instance;
        bool pointerAnswer;  // compare PointerValue with null instead of UIntValue
        FFUInt32 expected;
    } cases[] = {
        {"name, bad index", FF_GET_PARAMETER_NAME, U32(99), nullptr, true, 0},
        {"name, huge index", FF_GET_PARAMETER_NAME, U32(0xFFFFFFFF), nullptr, true, 0},
        {"default, bad index: float 0, not NaN", FF_GET_PARAMETER_DEFAULT, U32(11), nullptr, false, 0},
        {"default, huge index", FF_GET_PARAMETER_DEFAULT, U32(0xFFFFFFFF), nullptr, false, 0},
        {"type, bad index", FF_GET_PARAMETER_TYPE, U32(11), nullptr, false, FF_FAIL},
        {"element count, bad index", FF_GET_NUM_PARAMETER_ELEMENTS, U32(11), nullptr, false, FF_FAIL},
        {"visibility, bad index", FF_GET_PARAM_VISIBILITY, U32(11), nullptr, false, FF_FAIL},
        {"element name, bad element", FF_GET_PARAM_ELEMENT_NAME, Ptr(&badElement), nullptr, true, 0},
        {"element name, bad parameter", FF_GET_PARAM_ELEMENT_NAME, Ptr(&badParamElement), nullptr, true, 0},
        {"element name, null", FF_GET_PARAM_ELEMENT_NAME, Ptr(nullptr), nullptr, true, 0},
        {"element value, bad element", FF_GET_PARAM_ELEMENT_DEFAULT, Ptr(&badValue), nullptr, false, FF_FAIL},
        {"element value of a range", FF_GET_PARAM_ELEMENT_DEFAULT, Ptr(&rangeParamValue), nullptr, false, FF_FAIL},
        {"element value, null", FF_GET_PARAM_ELEMENT_DEFAULT, Ptr(nullptr), nullptr, false, FF_FAIL},
        {"range, null", FF_GET_RANGE, Ptr(nullptr), nullptr, false, FF_FAIL},
        {"thumbnail, null", FF_GET_THUMBNAIL, Ptr(nullptr), nullptr, false, FF_FAIL},
        {"group, null", FF_GET_PARAM_GROUP, Ptr(nullptr), nullptr, false, FF_FAIL},
        {"instantiate, null viewport", FF_INSTANTIATE_GL, Ptr(nullptr), nullptr, false, FF_FAIL},
        {"unknown code 1", 1, U32(0), nullptr, false, FF_FAIL},
        {"unknown code 3", 3, U32(0), nullptr, false, FF_FAIL},
        {"unknown code 1000", 1000, U32(0), nullptr, false, FF_FAIL},
        {"unknown code -1", 0xFFFFFFFF, U32(0), nullptr, false, FF_FAIL},
        {"capability NaN bits", FF_GET_PLUGIN_CAPS, FloatBits(nan), nullptr, false, 0},
    };
    // Pointer answers are checked only for null; their expected field is unused.
    for (const Case& c : cases) {
        FFMixed answer = Call(c.code, c.input, c.instance);
        if (c.pointerAnswer)
            EXPECT_EQ(answer.PointerValue, nullptr) << c.what;
        else
            EXPECT_EQ(answer.UIntValue, c.expected) << c.what;
    }

    // Every code that needs a host instance refuses a null or made-up handle, whatever the input.
    const FFUInt32 instanceCodes[] = {FF_GET_PARAMETER_DISPLAY, FF_SET_PARAMETER, FF_GET_PARAMETER, FF_GET_INPUT_STATUS,
                                      FF_PROCESS_OPENGL, FF_DEINSTANTIATE_GL, FF_SET_TIME, FF_CONNECT, FF_DISCONNECT,
                                      FF_RESIZE, FF_SET_PARAM_ELEMENT_VALUE, FF_SET_BEATINFO, FF_SET_HOSTINFO,
                                      FF_SET_SAMPLERATE, FF_GET_PARAM_EVENTS, FF_GET_PARAM_DISPLAY_NAME};
    // Each code is tried with a null handle and with a local int's address, which plugMain never
    // handed out. Each is tried with input 0 and with a null pointer input.
    for (FFUInt32 code : instanceCodes) {
        for (FFInstanceID id : {static_cast<FFInstanceID>(nullptr), static_cast<FFInstanceID>(&madeUp)}) {
            EXPECT_EQ(Call(code, U32(0), id).UIntValue, FF_FAIL) << "code " << code;
            EXPECT_EQ(Call(code, Ptr(nullptr), id).UIntValue, FF_FAIL) << "code " << code;
        }
    }
}

TEST(PlugMainBadInput, RangeOfAMissingParameterIsZeroToOne) {
    // Index 99 is past the table. The call still succeeds and must overwrite the prefilled 5..6
    // with 0..1.
    GetRangeStruct range{99, {5.0f, 6.0f}};
    EXPECT_EQ(Call(FF_GET_RANGE, Ptr(&range)).UIntValue, FF_SUCCESS);
    EXPECT_EQ(range.range.min, 0.0f);
    EXPECT_EQ(range.range.max, 1.0f);
}

TEST(PlugMainBadInput, InstantiateWithoutAContextFails) {
    // A real size and an all-zero viewport both fail, so the failure cannot come from the viewport
    // size alone.
    FFGLViewportStruct viewport{0, 0, 320, 180};
    EXPECT_EQ(Call(FF_INSTANTIATE_GL, Ptr(&viewport)).UIntValue, FF_FAIL);
    FFGLViewportStruct empty{0, 0, 0, 0};
    EXPECT_EQ(Call(FF_INSTANTIATE_GL, Ptr(&empty)).UIntValue, FF_FAIL);
}

TEST(PlugMainBadInput, GroupTextRespectsTheBufferSize) {
    // Exact-size heap buffers, so that a write past them is caught under AddressSanitizer;
    // "Levels" cut to size - 1 bytes and always ended by a zero, never copied without one.
    struct Case {
        // Buffer size in bytes, including room for the terminating zero.
        FFUInt32 size;
        const char* text;
    } cases[] = {{1, ""}, {2, "L"}, {6, "Level"}, {7, "Levels"}, {8, "Levels"}};
    for (const Case& c : cases) {
        std::unique_ptr<char[]> buffer(new char[c.size]);
        // Filled with x so that a missing terminator or a byte written past the text shows up.
        std::memset(buffer.get(), 'x', c.size);
        GetStringStruct query{0, {buffer.get(), c.size}};
        EXPECT_EQ(Call(FF_GET_PARAM_GROUP, Ptr(&query)).UIntValue, FF_SUCCESS);
        const size_t length = std::strlen(c.text);
        EXPECT_EQ(std::string(buffer.get(), length), c.text) << c.size;
        // The zero must sit right after the copied text, at most at index size - 1.
        EXPECT_EQ(buffer[length], '\0') << c.size;
    }
    // A bad index is no failure: it has no group.
    for (FFUInt32 index : {11u, 0xFFFFFFFFu}) {
        char text[8];
        std::memset(text, 'x', sizeof text);
        GetStringStruct query{index, {text, sizeof text}};
        EXPECT_EQ(Call(FF_GET_PARAM_GROUP, Ptr(&query)).UIntValue, FF_SUCCESS) << index;
        // A bad index writes an empty string, that is a zero at the first byte.
        EXPECT_EQ(text[0], '\0') << index;
    }
    char untouched = 'x';
    GetStringStruct zeroSize{0, {&untouched, 0}};
    EXPECT_EQ(Call(FF_GET_PARAM_GROUP, Ptr(&zeroSize)).UIntValue, FF_SUCCESS);
    // With size 0 nothing may be written, not even a terminator.
    EXPECT_EQ(untouched, 'x');
    GetStringStruct nullAddress{0, {nullptr, 16}};
    // A null address with a non-zero size also succeeds; only the answer is checked.
    EXPECT_EQ(Call(FF_GET_PARAM_GROUP, Ptr(&nullAddress)).UIntValue, FF_SUCCESS);
}

// After deinitialising, table queries still answer. Initialising again afterwards leaves the
// process initialised.
TEST(PlugMainTable, DeinitialiseDropsThePrototypeAndQueriesStillWork) {
    EXPECT_EQ(Call(FF_DEINITIALISE).UIntValue, FF_SUCCESS);
    EXPECT_EQ(Call(FF_GET_NUM_PARAMETERS).UIntValue, std::size(kProbeTable));
    EXPECT_EQ(Call(FF_INITIALISE_V2).UIntValue, FF_SUCCESS);
    EXPECT_EQ(AsString(Call(FF_GET_PARAMETER_NAME, U32(1))), "Probe_Page");
}

TEST(ParameterDisplay, AnyFloatFitsTheSixteenByteBuffer) {
    // The effect is built directly here, not through plugMain.
    ProbeEffect probe;
    for (float v : {0.92f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max()}) {
        // Parameter 0 (Gain) is set to values whose full decimal text is longer than fifteen
        // characters.
        probe.SetFloatParameter(0, v);
        const char* text = probe.GetParameterDisplay(0);
        ASSERT_NE(text, nullptr);
        // strnlen stops at 16, so an unterminated display cannot be read beyond the buffer.
        // Fifteen characters at most leaves room for the zero.
        EXPECT_LE(strnlen(text, 16), 15u) << v;
    }
    probe.SetFloatParameter(0, 1.5f);
    // Six decimal places: 1.5 is shown as 1.500000.
    EXPECT_STREQ(probe.GetParameterDisplay(0), "1.500000");
    probe.SetFloatParameter(0, 1e30f);
    EXPECT_STREQ(probe.GetParameterDisplay(0), "100000001504746");  // the first 15 of 38 characters
}
