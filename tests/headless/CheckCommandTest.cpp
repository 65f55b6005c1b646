// vrkhost check on the test plugins: a conforming one passes, each fault is named and fails.
#include "CommandFixture.h"

namespace vrk::headless::cli {
namespace {

using CheckCommandTest = CommandFixture;

TEST_F(CheckCommandTest, ConformingPluginPassesEveryRule) {
    ASSERT_EQ(Run({"check", VRK_FAKE_PLUGIN, "--size", "32x16", "--frames", "2"}), 0) << out_.str() << err_.str();
    const std::string out = out_.str();
    EXPECT_EQ(out.find("\n  FAIL  "), std::string::npos) << out;
    for (const char* part :
         {"ok    unique id \"VTST\"", "ok    API version 2.1", "capability (10) input 5 -> 0x00000001",
          "ok    unknown code 9999 answers FF_FAIL", "ok    #2 \"Leak\" option, 22 options",
          "ok    resize (23) to 16x8", "100 instantiate / process / deinstantiate cycles",
          "ok    live GL objects: ", "ok    resident memory: ", "ok    heap in use: ", "ms per frame at 32x16 (mean of 2",
          "ok    no call left GL state changed", "conforms\n"})
        EXPECT_NE(out.find(part), std::string::npos) << "missing " << part << " in\n" << out;
}

struct FaultCase {
    const char* name;
    const char* plugin;
    std::vector<const char*> failLines;  // parts of "FAIL" lines the report must have
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CheckFaultTest : public CommandFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CheckFaultTest, EachFaultIsNamedAndTheExitIsNonZero) {
    EXPECT_EQ(Run({"check", GetParam().plugin, "--size", "32x16", "--frames", "1"}), 1);
    const std::string out = out_.str();
    for (const char* part : GetParam().failLines)
        EXPECT_NE(out.find(std::string("FAIL  ") + part), std::string::npos) << "missing " << part << " in\n" << out;
    EXPECT_NE(out.find("does not conform: "), std::string::npos) << out;
    EXPECT_NE(LastErrorLine().find("rule(s) of the FFGL 2.1 host contract"), std::string::npos) << err_.str();
}

// Residency need not grow when leaked blocks land on pages already resident; the heap in use does.
INSTANTIATE_TEST_SUITE_P(
    Plugins, CheckFaultTest,
    ::testing::Values(FaultCase{"Leaky",
                                VRK_FAKE_PLUGIN_LEAKY,
                                {"#1 \"Fill_Red\" standard; default 1.5 outside 0..1",
                                 "live GL objects: ", "heap in use: "}},
                      FaultCase{"Faulty",
                                VRK_FAKE_PLUGIN_FAULTY,
                                {"plugin refused to instantiate at 32x16 (code 18 failed)",
                                 "call convention broken: display name (51): wrote past maxToWrite"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(CheckCommandTest, MissingLibraryIsOneLine) {
    EXPECT_EQ(Run({"check", "/nonexistent/fx.so"}), 1);
    EXPECT_EQ(err_.str(), "error: plugin file not found: /nonexistent/fx.so\n");
}

}  // namespace
}  // namespace vrk::headless::cli
