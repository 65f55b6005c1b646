// The host's log without GL: what our FFGL layer sends through the function a host hands to
// SetLogCallback, next to standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffgl/FFGLLog.h"
#include "tests/HostLogCapture.h"

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFLogFunc log);

using namespace vrk::test;

TEST(HostLog, EachReportReachesTheHostOnceWithItsPrefixAndNoLineEnd) {
    struct Case {
        const char* prefix;
        const char* message;
        const char* host;     // what the host's function is handed
        const char* printed;  // what standard output gets
    } cases[] = {
        {"Fragment Shader error: ", "0:3(7): error: `x' undeclared\n", "Fragment Shader error: 0:3(7): error: `x' undeclared",
         "Fragment Shader error: 0:3(7): error: `x' undeclared\n"},
        {"Vertex Shader error: ", "0:1: one\n0:2: two\n\n", "Vertex Shader error: 0:1: one\n0:2: two",
         "Vertex Shader error: 0:1: one\n0:2: two\n"},
        {"Geometry Shader error: ", "", "Geometry Shader error: ", "Geometry Shader error: \n"},
        {nullptr, nullptr, "", "\n"},
    };
    for (const Case& c : cases) {
        HostLogCapture capture;  // it writes into each text it is handed: the copy must be writable
        testing::internal::CaptureStdout();
        LogMessage(c.prefix, c.message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(capture.Texts(), std::vector<std::string>{c.host});
    }
}

namespace {
std::vector<std::string> g_received;
void Receive(char* text) { g_received.emplace_back(text); }
}  // namespace

TEST(HostLog, TheExportedEntryKeepsTheHostsFunctionUntilItIsTakenBack) {
    g_received.clear();
    testing::internal::CaptureStdout();
    LogMessage("Fragment Shader error: ", "before");
    SetLogCallback(&Receive);
    LogMessage("Fragment Shader error: ", "given");
    SetLogCallback(nullptr);
    LogMessage("Fragment Shader error: ", "taken back");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_received, std::vector<std::string>{"Fragment Shader error: given"});
    EXPECT_EQ(printed, "Fragment Shader error: before\nFragment Shader error: given\nFragment Shader error: taken back\n");
}
