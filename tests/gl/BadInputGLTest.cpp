// Bad input to a live instance: malformed frames, odd viewports, short string buffers and
// values no host should send. Each gets its defined answer, and the host's state survives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "tests/PlugMainCalls.h"
#include "tests/gl/GLTestSupport.h"

using namespace vrk::test;

namespace {

class BadInput : public testing::Test {
protected:
    void SetUp() override {
        VRK_REQUIRE_GL();
        vrk::headless::HostSettings settings;
        settings.width = 32;
        settings.height = 18;
        session_ = PluginSession::Open("VrkProbe", settings);
        ASSERT_TRUE(session_);
        std::string error;
        ASSERT_TRUE(session_->host->Instantiate(&error)) << error;
    }
    void TearDown() override {
        // SetUp's ASSERT leaves session_ null when the open fails, so the violation report is read
        // only for a session that exists.
        if (session_) {
            EXPECT_EQ(session_->ViolationReport(), "");
        }
    }
    // Sends a code to the instance made in SetUp; checks that need another handle, or none, call
    // Caller() directly.
    FFMixed Call(FFUInt32 code, FFMixed input) {
        return session_->host->Caller().Call(code, input, session_->host->Instance());
    }
    std::unique_ptr<PluginSession> session_;
};

}  // namespace

TEST_F(BadInput, MalformedFramesAreRefused) {
    // Logical size 32 x 18 inside a hardware size of 64 x 32, the same frame the host renders.
    FFGLTextureStruct texture{32, 18, 64, 32, session_->host->Input().Handle()};
    FFGLTextureStruct* one[1] = {&texture};
    FFGLTextureStruct* none[1] = {nullptr};
    ProcessOpenGLStruct noTextures{0, one, session_->host->Output().Name()};
    ProcessOpenGLStruct nullArray{1, nullptr, session_->host->Output().Name()};
    ProcessOpenGLStruct nullEntry{1, none, session_->host->Output().Name()};
    // Four malformed forms, each refused: no struct at all, a count of zero, a null texture array
    // and an array whose one entry is null.
    EXPECT_EQ(Call(FF_PROCESS_OPENGL, Ptr(nullptr)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(FF_PROCESS_OPENGL, Ptr(&noTextures)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(FF_PROCESS_OPENGL, Ptr(&nullArray)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(FF_PROCESS_OPENGL, Ptr(&nullEntry)).UIntValue, FF_FAIL);
    // A texture without a hardware size still draws.
    FFGLTextureStruct noHardwareSize{32, 18, 0, 0, session_->host->Input().Handle()};
    FFGLTextureStruct* odd[1] = {&noHardwareSize};
    ProcessOpenGLStruct oddFrame{1, odd, session_->host->Output().Name()};
    EXPECT_EQ(Call(FF_PROCESS_OPENGL, Ptr(&oddFrame)).UIntValue, FF_SUCCESS);
    // The refusals must leave the host able to render its own frame.
    EXPECT_TRUE(session_->host->ProcessFrame());
}

TEST_F(BadInput, OddViewportsAndNullPointers) {
    // Every code that reads a struct through its input pointer answers FF_FAIL for a null pointer
    // rather than reading it.
    EXPECT_EQ(Call(FF_RESIZE, Ptr(nullptr)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(FF_SET_TIME, Ptr(nullptr)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(FF_SET_BEATINFO, Ptr(nullptr)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(FF_SET_HOSTINFO, Ptr(nullptr)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(FF_SET_PARAMETER, Ptr(nullptr)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(FF_SET_PARAM_ELEMENT_VALUE, Ptr(nullptr)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(FF_GET_PARAM_EVENTS, Ptr(nullptr)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(FF_GET_PARAM_DISPLAY_NAME, Ptr(nullptr)).UIntValue, FF_FAIL);
    // Only the struct pointer must be non-null: null texts inside it are accepted.
    SetHostinfoStruct nullTexts{nullptr, nullptr};
    EXPECT_EQ(Call(FF_SET_HOSTINFO, Ptr(&nullTexts)).UIntValue, FF_SUCCESS);
    FFGLViewportStruct empty{0, 0, 0, 0};
    // A 0 x 0 viewport is accepted, and the next frame still renders.
    EXPECT_EQ(Call(FF_RESIZE, Ptr(&empty)).UIntValue, FF_SUCCESS);
    EXPECT_TRUE(session_->host->ProcessFrame());
    // An instance made for a 0 x 0 viewport works once the host resizes it.
    FFInstanceID zero = session_->host->Caller().Call(FF_INSTANTIATE_GL, Ptr(&empty)).PointerValue;
    // The answer is a pointer, so a refusal would show as null or as FF_FAIL cast to a pointer;
    // both are ruled out.
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(zero, reinterpret_cast<void*>(uintptr_t(FF_FAIL)));
    // This second instance is removed straight away; the session's own instance keeps serving the
    // calls after it.
    EXPECT_EQ(session_->host->Caller().Call(FF_DEINSTANTIATE_GL, U32(0), zero).UIntValue, FF_SUCCESS);
    // A handle that was deinstantiated is unknown from then on.
    EXPECT_EQ(session_->host->Caller().Call(FF_GET_PARAMETER, U32(0), zero).UIntValue, FF_FAIL);
    // The count of 99 comes in with a null array and goes out as 0, so nothing is written through
    // the null address.
    GetParamEventsStruct events{99, nullptr};
    EXPECT_EQ(Call(FF_GET_PARAM_EVENTS, Ptr(&events)).UIntValue, FF_SUCCESS);
    EXPECT_EQ(events.numEvents, 0u);
    // Input 0 reports a status of 1; input 1 is refused as unknown.
    EXPECT_EQ(Call(FF_GET_INPUT_STATUS, U32(0)).UIntValue, 1u);
    EXPECT_EQ(Call(FF_GET_INPUT_STATUS, U32(1)).UIntValue, FF_FAIL);
}

TEST_F(BadInput, ValuesNoHostShouldSend) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // By the table, parameter 1 stores 0 for NaN, -infinity and 1e30 but keeps 3. Parameter 0
    // keeps infinity and NaN as sent. Index 99 is refused.
    struct Case {
        FFUInt32 index;
        float sent;
        FFUInt32 answer;
        // NaN never equals itself, so a NaN here selects the isnan check below instead of
        // EXPECT_EQ.
        float stored;  // NaN: expect NaN back
    } cases[] = {
        {1, nan, FF_SUCCESS, 0.0f},       {1, -inf, FF_SUCCESS, 0.0f}, {1, 1e30f, FF_SUCCESS, 0.0f},
        {1, 3.0f, FF_SUCCESS, 3.0f},      {0, inf, FF_SUCCESS, inf},   {0, nan, FF_SUCCESS, nan},
        {99, 1.0f, FF_FAIL, 0.0f},
    };
    for (const Case& c : cases) {
        SetParameterStruct set{c.index, FloatBits(c.sent)};
        EXPECT_EQ(Call(FF_SET_PARAMETER, Ptr(&set)).UIntValue, c.answer) << c.index << " " << c.sent;
        // A refused set has nothing to read back and no frame to test.
        if (c.answer != FF_SUCCESS) continue;
        const float got = AsFloat(Call(FF_GET_PARAMETER, U32(c.index)));
        if (std::isnan(c.stored))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(got, c.stored) << c.index << " " << c.sent;
        // A frame after each stored value checks that the instance still draws with it.
        EXPECT_TRUE(session_->host->ProcessFrame());
    }
    EXPECT_EQ(Call(FF_GET_PARAMETER, U32(99)).UIntValue, 0u);  // float 0: -1 would read as NaN
    double nanTime = std::numeric_limits<double>::quiet_NaN();
    // A NaN time is accepted, and the frame after it must still succeed.
    EXPECT_EQ(Call(FF_SET_TIME, Ptr(&nanTime)).UIntValue, FF_SUCCESS);
    EXPECT_TRUE(session_->host->ProcessFrame());

    // The display text of any value fits the 16-byte buffer.
    SetParameterStruct huge{0, FloatBits(1e30f)};
    // The answer is not checked; the set only puts 1e30, a value with many digits, into parameter
    // 0 before its display text is read.
    Call(FF_SET_PARAMETER, Ptr(&huge));
    const char* display = static_cast<const char*>(Call(FF_GET_PARAMETER_DISPLAY, U32(0)).PointerValue);
    ASSERT_NE(display, nullptr);
    // strnlen stops at 16, so a length of 15 or less proves the terminator lies inside the 16
    // bytes.
    EXPECT_LE(strnlen(display, 16), 15u);
    EXPECT_EQ(Call(FF_GET_PARAMETER_DISPLAY, U32(99)).UIntValue, FF_FAIL);
}

TEST_F(BadInput, DisplayNameNeverWritesPastTheBuffer) {
    struct Case {
        FFUInt32 size;
        const char* expected;
    } cases[] = {{1, ""}, {2, "P"}, {5, "Prob"}, {11, "Probe Page"}, {64, "Probe Page"}};
    for (const Case& c : cases) {
        // With no slack past the end, an overrun is caught by whatever reports out-of-bounds
        // writes on the heap, and a missing terminator makes EXPECT_STREQ read into the trailing
        // 'x' bytes.
        std::unique_ptr<char[]> buffer(new char[c.size]);  // exact size: an overrun is caught
        std::memset(buffer.get(), 'x', c.size);
        GetStringStruct query{1, {buffer.get(), c.size}};
        EXPECT_EQ(Call(FF_GET_PARAM_DISPLAY_NAME, Ptr(&query)).UIntValue, FF_SUCCESS);
        EXPECT_STREQ(buffer.get(), c.expected) << c.size;
    }
    char untouched = 'x';
    GetStringStruct zero{1, {&untouched, 0}};
    // A buffer of size 0 succeeds without a single byte written, not even a terminator.
    EXPECT_EQ(Call(FF_GET_PARAM_DISPLAY_NAME, Ptr(&zero)).UIntValue, FF_SUCCESS);
    EXPECT_EQ(untouched, 'x');
    GetStringStruct nullAddress{1, {nullptr, 32}};
    // A null address with a nonzero size still succeeds.
    EXPECT_EQ(Call(FF_GET_PARAM_DISPLAY_NAME, Ptr(&nullAddress)).UIntValue, FF_SUCCESS);
    char small[4];
    GetStringStruct badIndex{99, {small, sizeof small}};
    // An unknown index fails before anything is written to the buffer.
    EXPECT_EQ(Call(FF_GET_PARAM_DISPLAY_NAME, Ptr(&badIndex)).UIntValue, FF_FAIL);
}

TEST_F(BadInput, ElementValuesAreStoredPerInstance) {
    SetElementValueStruct set{1, 2, FloatBits(9.5f)};
    // Element 2 of parameter 1 is set to 9.5 on this instance only.
    EXPECT_EQ(Call(FF_SET_PARAM_ELEMENT_VALUE, Ptr(&set)).UIntValue, FF_SUCCESS);
    GetElementValueStruct get{1, 2};
    EXPECT_EQ(AsFloat(Call(FF_GET_PARAM_ELEMENT_DEFAULT, Ptr(&get))), 9.5f);
    // The prototype's table, read without an instance, keeps the index.
    EXPECT_EQ(AsFloat(session_->host->Caller().Call(FF_GET_PARAM_ELEMENT_DEFAULT, Ptr(&get))), 2.0f);
    SetElementValueStruct bad{1, 5, FloatBits(1.0f)};
    // Element 5 is refused for parameter 1.
    EXPECT_EQ(Call(FF_SET_PARAM_ELEMENT_VALUE, Ptr(&bad)).UIntValue, FF_FAIL);
    SetElementValueStruct rangeParam{0, 0, FloatBits(1.0f)};
    // Parameter 0 refuses element values, even at element 0.
    EXPECT_EQ(Call(FF_SET_PARAM_ELEMENT_VALUE, Ptr(&rangeParam)).UIntValue, FF_FAIL);
}
