// The performance log's GPU timing on a real context: timestamp queries in a ring, results
// taken only once available, and the query objects freed by the GL clean-up.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "diagnostics/PerfLog.h"
#include "ffgl/ffglex/FFGLFBO.h"
#include "tests/gl/GLTestSupport.h"

namespace fs = std::filesystem;
using namespace vrk::diagnostics;

namespace {

// Counts the GL calls of the real queries and says whether a result was read before the
// driver reported it available (which would stall the CPU).
class WatchedQueries final : public ffglex::TimerQueries {
public:
    int resultsRead = 0, readsBeforeAvailable = 0;
    uint32_t lastNames[8] = {};

    void Create(uint32_t* names, int count) override {
        gl_->Create(names, count);
        std::copy(names, names + count, lastNames);
    }
    void Delete(const uint32_t* names, int count) override { gl_->Delete(names, count); }
    void Begin(uint32_t) override { ADD_FAILURE() << "the log records timestamps only"; }
    void End() override { ADD_FAILURE() << "the log records timestamps only"; }
    void Record(uint32_t name) override {
        gl_->Record(name);
        available_[Index(name)] = false;
    }
    bool Available(uint32_t name) override { return available_[Index(name)] = gl_->Available(name); }
    uint64_t Result(uint32_t name) override {
        // A slot's start is read after its end was seen available.
        const int i = Index(name);
        if (!available_[i] && !available_[i | 1]) ++readsBeforeAvailable;
        ++resultsRead;
        return gl_->Result(name);
    }

private:
    int Index(uint32_t name) const {
        for (int i = 0; i < 8; ++i)
            if (lastNames[i] == name) return i;
        ADD_FAILURE() << "unknown query " << name;
        return 0;
    }
    std::unique_ptr<ffglex::TimerQueries> gl_ = ffglex::MakeGLTimerQueries();
    bool available_[8] = {};
};

TEST(PerfLogGL, TimesTheGpuWithoutWaitingAndFreesItsQueries) {
    VRK_REQUIRE_GL();
    std::string pattern = (fs::temp_directory_path() / "vrk-perf-gl-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;

    PerfSources sources;
    sources.variable = [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "FX_PERF") return std::string("1");
        return std::nullopt;
    };
    sources.documentsFolder = [&] { return dir.string(); };
    sources.separator = "/";
    PerfSwitch perfSwitch(sources);
    fs::create_directories(dir / "VrkFX");

    double now = 0.0;
    PerfLog::Setup setup;
    setup.perfSwitch = &perfSwitch;
    setup.steadySeconds = [&] { return now; };
    auto watched = std::make_unique<WatchedQueries>();
    WatchedQueries* queries = watched.get();
    setup.queries = std::move(watched);
    PerfLog log(std::move(setup));

    // Some GPU work per frame, into a target of its own.
    ffglex::FFGLFBO target;
    ASSERT_TRUE(target.Initialise(256, 256, GL_RGBA8));
    glBindFramebuffer(GL_FRAMEBUFFER, target.GetGLID());
    glViewport(0, 0, 256, 256);

    for (int frame = 0; frame <= 20; ++frame) {
        now = 0.25 * frame;
        log.FrameBegin();
        for (int i = 0; i < 20; ++i) {
            glClearColor(float(i) / 20.0f, 0.5f, 0.25f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        now += 0.002;
        log.FrameEnd(256, 256, 1.0f);
        glFinish();  // the test lets results arrive; the log itself never waits
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GT(queries->resultsRead, 0);
    EXPECT_EQ(queries->readsBeforeAvailable, 0);

    std::ifstream in(dir / "VrkFX" / "perf.log");
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << "no line after 5 s";
    // 21 frames in 5.002 s, and a measured GPU time: not the -1.00 of a window without samples.
    const std::regex shape(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  .{16}    256x256   scale 100%    4\.2 fps  gpu +\d+\.\d\d ms \(max +\d+\.\d\d\)  cpu  2\.00 ms \(max  2\.00\))");
    EXPECT_TRUE(std::regex_match(line, shape)) << line;

    // The GL clean-up frees the query objects; the next logged frame makes new ones. (A name
    // is a query object once something was recorded into it.)
    const std::vector<uint32_t> used(std::begin(queries->lastNames), std::end(queries->lastNames));
    for (uint32_t name : used) ASSERT_TRUE(glIsQuery(name)) << name;
    log.Release();
    for (uint32_t name : used) EXPECT_FALSE(glIsQuery(name)) << name;
    now = 6.0;
    log.FrameBegin();
    now = 6.001;
    log.FrameEnd(256, 256, 1.0f);
    glFinish();
    // The first slot of the new ring took a start and an end.
    EXPECT_TRUE(glIsQuery(queries->lastNames[0]));
    EXPECT_TRUE(glIsQuery(queries->lastNames[1]));
    log.Release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    target.Release();
    fs::remove_all(dir);
}

}  // namespace
