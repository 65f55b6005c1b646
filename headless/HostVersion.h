// vrkhost's own version (headless/CMakeLists.txt sets it): what `vrkhost --version` prints and
// the version a plugin is told in host info (39).
#pragma once

namespace vrk::headless {

const char* HostVersion();

}  // namespace vrk::headless
