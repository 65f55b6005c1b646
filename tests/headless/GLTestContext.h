// Base for tests that need GL: each test gets its own headless context, or is skipped with the
// reason when the machine cannot make one.
#pragma once

#include "headless/GLContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vrk::headless::testing {

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        context_ = GLContext::Create(&error);
        if (!context_) GTEST_SKIP() << "no GL context: " << error;
    }
    void TearDown() override {
        if (context_) {
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "test left a GL error";
        }
    }

    std::unique_ptr<GLContext> context_;
};

}  // namespace vrk::headless::testing
