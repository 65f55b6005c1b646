// vrkhost as its own process, for what only the program does: render puts the clip clock in its
// environment before any plugin loads (run with FX_DEMO_CLOCK taken out of the environment it
// inherits, so that only vrkhost's own setting counts), and --version.
#include "CommandFixture.h"
#include "headless/ChildProcess.h"
#include "headless/HostVersion.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace vrk::headless::cli {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RenderProcessTest : public CommandFixture {
protected:
    // vrkhost render of the built-in clip through Vrk Lightning into `folder`; its standard output.
    std::string RenderLightning(const std::string& folder) {
        // The fastest flicker: an effect time that followed the wall clock instead of the clip
        // would show in nearly every frame.
        const std::vector<std::string> argv{"env", "-u", "FX_DEMO_CLOCK", VRK_HOST_PROGRAM, "render",
                                            VRK_PLUGIN_VRKLIGHTNING, "--frames", "20", "--size", "160x90",
                                            "--param", "Flicker=30", "--out", Path(folder)};
        std::string error;
        const std::unique_ptr<ChildProcess> child = ChildProcess::Start(argv, ChildProcess::Pipes::StdoutOnly, &error);
        EXPECT_TRUE(child) << error;
        if (!child) return "";
        std::string out = child->ReadAll();
        EXPECT_EQ(child->Wait(), 0) << child->ErrorText();
        return out;
    }
};

TEST_F(RenderProcessTest, TwoRendersOfTheClipGiveTheSameBytes) {
    for (const char* folder : {"first", "second"}) {
        const std::string out = RenderLightning(folder);
        // Vrk Lightning shows its input while it builds its programs, so the whole warm-up runs
        // and the programs are there before the clip starts.
        EXPECT_NE(out.find(" after 60 warm-up frames, 20 PNGs"), std::string::npos) << out;
    }
    for (int frame = 1; frame <= 20; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", frame);
        const std::string first = FileBytes(dir_ / "first" / name);
        ASSERT_FALSE(first.empty()) << name;
        EXPECT_TRUE(first == FileBytes(dir_ / "second" / name)) << name << " differs between the two renders";
    }
}

TEST_F(RenderProcessTest, VersionIsTheOneTheHostTellsPlugins) {
    std::string error;
    const std::unique_ptr<ChildProcess> child =
        ChildProcess::Start({VRK_HOST_PROGRAM, "--version"}, ChildProcess::Pipes::StdoutOnly, &error);
    ASSERT_TRUE(child) << error;
    EXPECT_EQ(child->ReadAll(), std::string("vrkhost ") + HostVersion() + "\n");
    EXPECT_EQ(child->Wait(), 0) << child->ErrorText();
}

}  // namespace
}  // namespace vrk::headless::cli
