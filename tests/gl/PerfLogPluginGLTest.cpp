// The performance log in the plugin's own frame, through the headless host: a "perf_on"
// marker in the Documents folder switches it on for every instance, each instance appends its
// own line every 5 s, and removing the marker switches it off within 3 s. Runs in a process
// of its own, which points the Documents folder (XDG_DOCUMENTS_DIR) at a scratch folder of the
// build before the plugin's first frame.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "headless/SyntheticClip.h"
#include "tests/gl/GLTestSupport.h"

namespace fs = std::filesystem;
using namespace vrk::test;

namespace {

std::vector<std::string> Lines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t CountContaining(const std::vector<std::string>& lines, const std::string& piece) {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(piece) != std::string::npos;
    return n;
}

TEST(PerfLogPlugin, MarkerSwitchesEveryInstanceOnAndOff) {
    VRK_REQUIRE_GL();
    setenv("XDG_DOCUMENTS_DIR", VRK_PERF_DOCUMENTS, 1);
    for (const char* name : {"FX_PERF", "OneDrive", "USERPROFILE", "PUBLIC"}) unsetenv(name);
    const fs::path folder = fs::path(VRK_PERF_DOCUMENTS) / "VrkFX";
    fs::create_directories(folder);
    fs::remove(folder / "perf.log");
    { std::ofstream(folder / "perf_on") << ""; }

    struct Instance {
        uint32_t width, height;
        std::unique_ptr<PluginSession> session;
    } instances[] = {{64, 48, nullptr}, {96, 32, nullptr}};
    for (Instance& in : instances) {
        vrk::headless::HostSettings settings;
        settings.width = in.width;
        settings.height = in.height;
        in.session = PluginSession::Open("VrkLightning", settings);
        ASSERT_TRUE(in.session);
        std::string error;
        ASSERT_TRUE(in.session->host->Instantiate(&error)) << error;
        vrk::headless::SyntheticClip clip(in.width, in.height, 60.0);
        in.session->host->UploadInput(clip.Frame(10).data());
    }
    double hostTime = 0.0;
    const auto frame = [&] {
        hostTime += 1.0 / 60.0;
        for (Instance& in : instances) {
            ASSERT_TRUE(in.session->host->SetTime(hostTime));
            ASSERT_TRUE(in.session->host->ProcessFrame());
        }
    };
    // Frames for at least `span`, and one more once it is over: the plugins look at their
    // clock only in a frame, and a loaded machine may have let the last one start early.
    const auto renderFor = [&](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        frame();
    };

    // The first line of each instance is due five seconds into its log; a loaded machine may
    // take longer to get there, so render until both have written.
    const std::string small = "  Vrk Lightning        64x48    scale 100%  ";
    const std::string wide = "  Vrk Lightning        96x32    scale 100%  ";
    const auto start = std::chrono::steady_clock::now();
    renderFor(std::chrono::milliseconds(4800));
    std::vector<std::string> lines = Lines(folder / "perf.log");
    while ((CountContaining(lines, small) == 0 || CountContaining(lines, wide) == 0) &&
           std::chrono::steady_clock::now() < start + std::chrono::seconds(40)) {
        renderFor(std::chrono::milliseconds(50));
        lines = Lines(folder / "perf.log");
    }
    const bool beforeSecondLines = std::chrono::steady_clock::now() < start + std::chrono::milliseconds(9500);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    // A line each, with its own viewport; exactly one while the second ones are not yet due
    // (ten seconds into the logs, which began after `start`).
    EXPECT_GE(CountContaining(lines, small), 1u) << all;
    EXPECT_GE(CountContaining(lines, wide), 1u) << all;
    EXPECT_EQ(CountContaining(lines, small) + CountContaining(lines, wide), lines.size()) << all;
    if (beforeSecondLines) {
        EXPECT_EQ(lines.size(), 2u) << all;
    }

    // Off within 3 s of the marker going; no line after that.
    fs::remove(folder / "perf_on");
    renderFor(std::chrono::milliseconds(3200));
    const size_t afterSwitch = Lines(folder / "perf.log").size();
    renderFor(std::chrono::milliseconds(5600));
    EXPECT_EQ(Lines(folder / "perf.log").size(), afterSwitch) << "still logging after the marker was removed";

    for (Instance& in : instances) EXPECT_EQ(in.session->ViolationReport(), "");
    fs::remove(folder / "perf.log");
}

}  // namespace
