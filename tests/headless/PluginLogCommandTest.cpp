// What a plugin sends to the host's log (SetLogCallback), as vrkhost's commands show it: marked as
// the plugin's, with the call it came from, each text once with how often, in info, check and
// render; and what they say of a plugin that takes no log function.
#include "CommandFixture.h"

namespace vrk::headless::cli {
namespace {

struct LogCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<const char*> outParts;  // on stdout
    std::vector<const char*> errParts;  // on stderr
    const char* absent;                 // on neither
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class PluginLogCommandTest : public CommandFixture, public ::testing::WithParamInterface<LogCase> {};

TEST_P(PluginLogCommandTest, ShowsWhatThePluginSent) {
    const LogCase& c = GetParam();
    std::vector<std::string> args = c.args;
    if (args[0] == "render") args.insert(args.end(), {"--out", dir_.string()});
    EXPECT_EQ(Run(args), c.exitCode) << out_.str() << err_.str();
    for (const char* part : c.outParts) EXPECT_NE(out_.str().find(part), std::string::npos) << "missing " << part << " in\n" << out_.str();
    for (const char* part : c.errParts) EXPECT_NE(err_.str().find(part), std::string::npos) << "missing " << part << " in\n" << err_.str();
    if (c.absent != nullptr) {
        EXPECT_EQ((out_.str() + err_.str()).find(c.absent), std::string::npos) << out_.str() << err_.str();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PluginLogCommandTest,
    ::testing::Values(
        LogCase{"Info",
                {"info", VRK_FAKE_PLUGIN, "--size", "32x16"},
                0,
                {"\nhost log:    given (SetLogCallback)", "\nplugin log (instantiate (18)): instance made at 32x16\n"},
                {},
                nullptr},
        // A text of two lines goes on indented; the reason a plugin gives comes before the error.
        LogCase{"InfoOfARefusedInstance",
                {"info", VRK_FAKE_PLUGIN_FAULTY, "--size", "32x16"},
                1,
                {"\nplugin log (instantiate (18)): refusing the instance:\n    built to fail\n"},
                {"error: plugin refused to instantiate at 32x16 (code 18 failed)"},
                nullptr},
        LogCase{"InfoWithoutSetLogCallback",
                {"info", VRK_FAKE_PLUGIN_LEAKY, "--size", "32x16"},
                0,
                {"\nhost log:    not taken (the plugin exports no SetLogCallback)\n"},
                {},
                "plugin log"},
        // Every instance of the check says so (counted), and the show's Mode switch in a frame.
        LogCase{"Check",
                {"check", VRK_FAKE_PLUGIN, "--size", "32x16", "--frames", "1", "--cycles", "4"},
                0,
                {"\nthe host's log (what the plugin sent through SetLogCallback; information, not judged)\n",
                 "\n  plugin log (instantiate (18), ", " times): instance made at 32x16\n",
                 "): instance made at 64x32\n", "\n  plugin log (process (17), frame ", "): mode: fill\n"},
                {},
                nullptr},
        LogCase{"CheckWithoutSetLogCallback",
                {"check", VRK_FAKE_PLUGIN_LEAKY, "--size", "32x16", "--frames", "1", "--cycles", "1"},
                1,
                {"\n  the plugin exports no SetLogCallback: it cannot reach a host's log\n"},
                {},
                "plugin log"},
        // The Mode set on the command line shows in the clip's first frame.
        LogCase{"Render",
                {"render", VRK_FAKE_PLUGIN, "--frames", "3", "--size", "32x16", "--param", "Mode=Clock", "--warm-up", "0"},
                0,
                {"rendered 3 frames"},
                {"plugin log (instantiate (18)): instance made at 32x16\nplugin log (process (17), frame 1): mode: clock\n"},
                nullptr}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrk::headless::cli
