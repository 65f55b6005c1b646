// The vrkhost commands. Each returns the process exit code: 0 on success, 1 on any failure or
// GL state violation (after one clear line on `err`).
#pragma once

#include "headless/cli/CommandLine.h"

#include <ostream>

namespace vrk::headless::cli {

struct Terminal {
    bool showProgress = false;  // draw the in-place progress line on `out`
};

int RunInfo(const CommandLine& line, std::ostream& out, std::ostream& err);
int RunRender(const CommandLine& line, std::ostream& out, std::ostream& err, Terminal terminal);
int RunBench(const CommandLine& line, std::ostream& out, std::ostream& err);
// Exit code 1 when the plugin breaks any rule it is checked against. On a terminal a progress
// line follows the instance cycles.
int RunCheck(const CommandLine& line, std::ostream& out, std::ostream& err, Terminal terminal);

}  // namespace vrk::headless::cli
