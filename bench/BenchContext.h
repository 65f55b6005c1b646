// The benchmarks' shared headless GL context, made current on first use.
#pragma once

#include <memory>
#include <string>

#include "headless/GLContext.h"

namespace vrk::bench {

// Null when this machine gives no context.
inline headless::GLContext* Context() {
    static std::string error;
    static std::unique_ptr<headless::GLContext> context = headless::GLContext::Create(&error);
    return context.get();
}

}  // namespace vrk::bench
