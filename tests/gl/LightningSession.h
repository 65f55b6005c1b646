// The real plugin (or another lightning effect a test names), registered in this test process,
// driven through its plugMain by the headless host, with its frame clock under the test's
// control.
#pragma once

#include <GL/glew.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "blob/BlobFX.h"
#include "effects/lightning/VELT_Lightning.h"
#include "ffgl/FFGLPluginInfo.h"
#include "headless/HostDriver.h"

namespace vrk::test {

class LightningSession {
public:
    // Null (with the reason in *whyNot) when no GL context can be had. The factory makes a
    // lightning effect (a BlobFX); sessions of different effects can be open side by side.
    static std::unique_ptr<LightningSession> Open(uint32_t width, uint32_t height, std::string* whyNot,
                                                  FFGLFactoryFunc factory = CreatePluginInstance<VELT_Lightning>);
    ~LightningSession();

    headless::HostDriver& Host() { return *host_; }
    BlobFX& Effect() { return *effect_; }
    uint32_t Width() const { return host_->Output().Width(); }
    uint32_t Height() const { return host_->Output().Height(); }

    // Sets a parameter by name; fails the test for an unknown name.
    void Set(const std::string& name, float value);
    // The instance's clock then reads `seconds` since the instance was made.
    void SetTime(double seconds);
    // Uploads a picture (RGBA8, bottom row first) or a transparent one, and processes frames.
    void Process(const std::vector<uint8_t>& picture, int frames = 1);
    void ProcessTransparent(int frames = 1);

    std::vector<float> Output() { return host_->Output().ReadRgbaFloat(); }
    // The output pixel under a point given in P space (x in picture heights, y up).
    std::array<float, 4> AtP(const std::vector<float>& out, float px, float py) const;
    // The jag rows of the table the pre pass wrote this frame: 512 x 18 floats, red channel.
    std::vector<float> JagTable();
    std::string Violations() const;

private:
    // The effect plugMain makes: registered for this session's instance.
    std::unique_ptr<CFFGLPluginInfo> registration_;
    std::unique_ptr<headless::HostDriver> host_;
    BlobFX* effect_ = nullptr;
};

}  // namespace vrk::test
