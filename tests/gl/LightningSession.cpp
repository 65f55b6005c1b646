/*
 * Wraps a headless FFGL host around a lightning effect registered in this test process, so tests
 * can set parameters by name, drive time, feed frames and read back the output, single pixels, the
 * pre pass's jag rows and the host's violations. Open must succeed before any other call: it
 * registers the factory, starts the host with a float output and perturbed GL state, instantiates,
 * settles the program builds and gives the effect a clock that reads a file-wide nanosecond
 * counter. SetTime moves that counter and the host's time together. The counter is shared by every
 * session and reset by each Open, so sessions run side by side read one clock.
 */
#include "tests/gl/LightningSession.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ffgl/FFGLAbi.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/ProgramBuilds.h"

// The host driver is handed this entry point, so its calls go straight into the plugin linked into
// this test binary.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance);

namespace vrk::test {

namespace {
// One counter for all sessions; the effect's clock reads nothing else.
int64_t g_nowNs = 0;
int64_t TestNow() { return g_nowNs; }
}  // namespace

std::unique_ptr<LightningSession> LightningSession::Open(uint32_t width, uint32_t height, std::string* whyNot,
                                                         FFGLFactoryFunc factory) {
    // No context gives null without a test failure, so callers can skip instead.
    if (!TestContext(whyNot)) return nullptr;
    auto session = std::unique_ptr<LightningSession>(new LightningSession());
    session->registration_ = std::make_unique<CFFGLPluginInfo>(factory, "VL17", "Vrk Lightning", 2, 1, 1, 0, FF_EFFECT, "", "");
    session->host_ = std::make_unique<headless::HostDriver>(&plugMain);
    headless::HostSettings settings;
    settings.width = width;
    settings.height = height;
    settings.outputFormat = headless::FramebufferFormat::RGBA32F;
    settings.stateMode = headless::HostStateMode::Perturbed;  // restored exactly, not just to defaults
    std::string error;
    // Unlike a missing context, a host that will not start or instantiate fails the test.
    if (!session->host_->Start(settings, &error) || !session->host_->Instantiate(&error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    SettleProgramBuilds();
    // Unchecked cast: the factory's effect must derive from BlobFX.
    session->effect_ = static_cast<BlobFX*>(static_cast<CFFGLPlugin*>(session->host_->Instance()));
    // The clock reads 0 until the first SetTime.
    g_nowNs = 0;
    session->effect_->ReplaceFrameClock(FrameClock(&TestNow));
    return session;
}

LightningSession::~LightningSession() {
    // Also runs when Open gave up after making the host.
    if (host_) host_->Stop();
}

void LightningSession::Set(const std::string& name, float value) {
    // Exact name match, first one wins.
    for (FFUInt32 i = 0; i < effect_->GetNumParams(); ++i) {
        if (effect_->GetParamInfo(i)->name == name) {
            ASSERT_TRUE(host_->SetParameter(i, value)) << name;
            return;
        }
    }
    ADD_FAILURE() << "no parameter " << name;
}

void LightningSession::SetTime(double seconds) {
    // Rounded to whole nanoseconds: 1.5 s becomes 1500000000.
    g_nowNs = int64_t(std::llround(seconds * 1e9));
    host_->SetTime(seconds);
}

void LightningSession::Process(const std::vector<uint8_t>& picture, int frames) {
    host_->UploadInput(picture.data());
    // One upload, then the same input for each frame; the first failing frame ends the loop.
    for (int i = 0; i < frames; ++i) ASSERT_TRUE(host_->ProcessFrame());
}

void LightningSession::ProcessTransparent(int frames) {
    // Sized from the current output, so it follows a resize.
    Process(std::vector<uint8_t>(size_t(Width()) * Height() * 4, 0), frames);
}

std::array<float, 4> LightningSession::AtP(const std::vector<float>& out, float px, float py) const {
    // Both coordinates scale by the height, since P space measures x in picture heights: at 320 x
    // 180, (1.0, 0.5) gives x 180, y 90, value index (90 * 320 + 180) * 4; row 0 is the bottom
    // row.
    const int x = int(std::floor(px * float(Height())));
    const int y = int(std::floor(py * float(Height())));
    if (x < 0 || y < 0 || x >= int(Width()) || y >= int(Height())) {
        ADD_FAILURE() << "point off the picture: " << px << "," << py;
        return {0, 0, 0, 0};
    }
    const size_t i = (size_t(y) * Width() + size_t(x)) * 4;
    return {out[i], out[i + 1], out[i + 2], out[i + 3]};
}

std::vector<float> LightningSession::JagTable() {
    glBindTexture(GL_TEXTURE_2D, effect_->PreTableTexture());
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // The jag rows come first; the shipped table has a row of bolt constants after them.
    EXPECT_EQ(w, 512);
    EXPECT_GE(h, 18);
    // Prefilled with -1, so a table of the wrong size comes back as -1 rather than stale data.
    std::vector<float> rgba(size_t(512) * size_t(std::max(h, 18)) * 4, -1.0f);
    if (w == 512 && h >= 18) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<float> red(512 * 18);
    // The rows are contiguous, so the first 512 * 18 texels are the jag rows; only red is kept.
    for (size_t i = 0; i < red.size(); ++i) red[i] = rgba[i * 4];
    return red;
}

std::string LightningSession::Violations() const {
    std::string report;
    // One line per violation; empty when there are none, which the tests compare against "".
    for (const auto& v : host_->Violations()) report += v.ToString() + "\n";
    return report;
}

}  // namespace vrk::test
