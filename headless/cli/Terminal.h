// Whether standard output is an interactive terminal (progress lines are drawn only then).
#pragma once

namespace vrk::headless::cli {

bool StdoutIsTerminal();

}  // namespace vrk::headless::cli
