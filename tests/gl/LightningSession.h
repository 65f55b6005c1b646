// The real plugin, registered in this test process, driven through its plugMain by the
// headless host, with its frame clock under the test's control.
#pragma once

#include <GL/glew.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "effects/lightning/VELT_Lightning.h"
#include "headless/HostDriver.h"

namespace vrk::test {

class LightningSession {
public:
    // Null (with the reason in *whyNot) when no GL context can be had.
    static std::unique_ptr<LightningSession> Open(uint32_t width, uint32_t height, std::string* whyNot);
    ~LightningSession();

    headless::HostDriver& Host() { return *host_; }
    VELT_Lightning& Effect() { return *effect_; }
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
    // The jag table the pre pass wrote this frame: 512 x 18 floats, red channel.
    std::vector<float> JagTable();
    std::string Violations() const;

private:
    std::unique_ptr<headless::HostDriver> host_;
    VELT_Lightning* effect_ = nullptr;
};

}  // namespace vrk::test
