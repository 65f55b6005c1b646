// Base for tests that drive the test plugin through a HostDriver: each test gets its own GL
// context and the plugin's library; the test makes the driver (on the plugin's plugMain or on a
// wrapper of it), which is stopped after the test.
#pragma once

#include <memory>
#include <string>

#include "GLTestContext.h"
#include "headless/HostDriver.h"
#include "headless/PluginLibrary.h"

namespace vrk::headless::testing {

class FakePluginTest : public GLTest {
protected:
    // A derived SetUp goes on only when this left neither a skip nor a failure.
    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped()) return;
        std::string error;
        library_ = PluginLibrary::Load(VRK_FAKE_PLUGIN, &error);
        ASSERT_TRUE(library_) << error;
    }
    void TearDown() override {
        if (driver_) driver_->Stop();
        GLTest::TearDown();
    }
    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

    std::unique_ptr<PluginLibrary> library_;
    std::unique_ptr<HostDriver> driver_;
};

}  // namespace vrk::headless::testing
