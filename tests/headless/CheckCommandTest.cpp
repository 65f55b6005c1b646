// vrkhost check on the test plugins: a conforming one passes, each fault is named and fails.
#include "CommandFixture.h"

#include <regex>

namespace vrk::headless::cli {
namespace {

using CheckCommandTest = CommandFixture;

// At 32x16 over 2 frames, a conforming plugin exits 0, has no FAIL line, and its report contains
// each listed fragment.
TEST_F(CheckCommandTest, ConformingPluginPassesEveryRule) {
    ASSERT_EQ(Run({"check", VRK_FAKE_PLUGIN, "--size", "32x16", "--frames", "2"}), 0) << out_.str() << err_.str();
    const std::string out = out_.str();
    // The two-space indent and the trailing spaces make sure only report lines that begin with
    // FAIL match, not the word inside other text.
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
    // Each fragment is searched for right after "FAIL  ", so it has to appear as a failed rule,
    // not in a note.
    std::vector<const char*> failLines;  // parts of "FAIL" lines the report must have
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CheckFaultTest : public CommandFixture, public ::testing::WithParamInterface<FaultCase> {};

// Every fault plugin must exit 1, show each of its expected FAIL fragments and the overall
// verdict, and end stderr with the summary line that counts the broken rules.
TEST_P(CheckFaultTest, EachFaultIsNamedAndTheExitIsNonZero) {
    EXPECT_EQ(Run({"check", GetParam().plugin, "--size", "32x16", "--frames", "1"}), 1);
    const std::string out = out_.str();
    for (const char* part : GetParam().failLines)
        EXPECT_NE(out.find(std::string("FAIL  ") + part), std::string::npos) << "missing " << part << " in\n" << out;
    EXPECT_NE(out.find("does not conform: "), std::string::npos) << out;
    // LastErrorLine removes the final newline, so this matches text on the last stderr line only.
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
                                 "call convention broken: display name (51): wrote past maxToWrite",
                                 "#2 \"Leak\" option, 22 options; group has characters that are not printable"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Host call times are information: tests hold them to their shape, never to a value. The first
// instantiation comes before every other instance the check makes; the show's GL state leaks with
// other values than the defaults (the test plugin's "Leak") are notes and the plugin conforms.
TEST_F(CheckCommandTest, HostCallTimesAreReportedAndNeverJudged) {
    // Passing --cycles 4 sets the number of lifecycle cycles; the conforming test above counts 100
    // of them.
    ASSERT_EQ(Run({"check", VRK_FAKE_PLUGIN, "--size", "32x16", "--frames", "1", "--cycles", "4"}), 0)
        << out_.str() << err_.str();
    const std::string out = out_.str();
    // Times are matched only by shape, digits, a point and digits, so no timing value can make
    // this test fail.
    const std::string ms = R"(\d+\.\d+ ms)";
    const std::string lines[] = {
        R"(\nhost call times \(wall clock of each call as the host sees it; information, not judged\)\n)",
        R"(\n  first instantiate \(18\) in this GL context: )" + ms + R"(\n)",
        R"(\n  instantiate \(18\) while the first instance is alive: )" + ms + R"(\n)",
        R"(\n  instantiate \(18\) after every instance was released: )" + ms + R"(\n)",
        R"(\nhost call times in a scripted show \(0\.5 s of frames after each step, paced at 60 fps; information, not judged\)\n)",
        R"(\n  instantiate \(18\) at 32x16, then \d+ frames?: longest call )" + ms +
            R"( \(.+\), median frame )" + ms + R"(\n)",
        R"(\n  Mode=Fill, Leak=Draw framebuffer, Fill_Red=1, then \d+ frames?: longest call )" + ms + R"( \(.+\), median frame )" + ms + R"(\n)",
        R"(\n  resize \(23\) to 64x32, then \d+ frames?: longest call )" + ms,
        R"(\n  second instance \(18\) next to the first, then \d+ frames?: longest call )" + ms,
        R"(\n  longest call of the show: [^\n]+: )" + ms + R"(\n)",
        R"(\n  note: with the show's settings: GL state violation: process \(17\): draw framebuffer \d+ \(expected \d+\))",
    };
    // The patterns have to match in the listed order. Each search starts on the last character of
    // the previous match, so a pattern's leading "\n" can reuse the newline that ended the
    // previous line.
    size_t previous = 0;
    for (const std::string& line : lines) {
        std::smatch match;
        const std::string rest = out.substr(previous);
        ASSERT_TRUE(std::regex_search(rest, match, std::regex(line))) << "missing, or out of order: " << line << "\nin\n" << out;
        // For example, if a match starts at offset 10 of rest and is 20 long, previous grows by 29
        // and lands on that match's closing newline.
        previous += match.position(0) + match.length(0) - 1;
    }
    EXPECT_LT(out.find("host call times ("), out.find("one instance through a host's calls")) << out;
    EXPECT_EQ(out.find("\n  FAIL  "), std::string::npos) << out;
}

// A plugin that refuses to instantiate gets its refusal written into both timing sections. Since
// no instance ever ran, no longest call of the show is reported.
TEST_F(CheckCommandTest, ARefusedInstanceIsNotedInTheHostCallTimes) {
    EXPECT_EQ(Run({"check", VRK_FAKE_PLUGIN_FAULTY, "--size", "32x16", "--frames", "1", "--cycles", "1"}), 1);
    const std::string out = out_.str();
    for (const char* part : {"\n  first instantiate (18): plugin refused to instantiate at 32x16 (code 18 failed)\n",
                             "\n  instantiate (18) at 32x16: plugin refused to instantiate at 32x16 (code 18 failed)\n"})
        EXPECT_NE(out.find(part), std::string::npos) << "missing " << part << " in\n" << out;
    EXPECT_EQ(out.find("longest call of the show"), std::string::npos) << out;
}

// A library path that does not exist gives exit 1 and exactly one stderr line, with no report.
TEST_F(CheckCommandTest, MissingLibraryIsOneLine) {
    EXPECT_EQ(Run({"check", "/nonexistent/fx.so"}), 1);
    EXPECT_EQ(err_.str(), "error: plugin file not found: /nonexistent/fx.so\n");
}

}  // namespace
}  // namespace vrk::headless::cli
