// vrkhost: loads an FFGL 2.1 plugin and drives it headlessly, as a VJ host would.
#include "headless/HostVersion.h"
#include "headless/ProcessEnvironment.h"
#include "headless/cli/CommandLine.h"
#include "headless/cli/Commands.h"
#include "headless/cli/Terminal.h"

#include <iostream>

int main(int argc, char** argv) {
    using namespace vrk::headless::cli;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<CommandLine> line = ParseCommandLine(args, &error);
    if (!line) {
        std::cerr << "error: " << error << "\n";
        if (args.empty()) std::cerr << UsageText();
        return 2;
    }
    // A render follows the clip's time, so that it repeats and does not depend on how fast this
    // machine renders. A plugin that draws from the host's time does so anyway; Vrk Lightning does
    // only with its clock switch, which it reads once per process, so it is set before any loads.
    if (line->command == Command::Render && !line->wallClock &&
        !vrk::headless::SetProcessEnvironmentVariable("FX_DEMO_CLOCK", "1")) {
        std::cerr << "error: cannot set FX_DEMO_CLOCK in vrkhost's environment (--wall-clock renders without it)\n";
        return 1;
    }
    switch (line->command) {
        case Command::Help: std::cout << UsageText(); return 0;
        case Command::Version: std::cout << "vrkhost " << vrk::headless::HostVersion() << "\n"; return 0;
        case Command::Info: return RunInfo(*line, std::cout, std::cerr);
        case Command::Render: return RunRender(*line, std::cout, std::cerr, Terminal{StdoutIsTerminal()});
        case Command::Bench: return RunBench(*line, std::cout, std::cerr);
        case Command::Check: return RunCheck(*line, std::cout, std::cerr, Terminal{StdoutIsTerminal()});
    }
    return 2;
}
