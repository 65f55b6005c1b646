// vrkhost: loads an FFGL 2.1 plugin and drives it headlessly, as a VJ host would.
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
    switch (line->command) {
        case Command::Help: std::cout << UsageText(); return 0;
        case Command::Info: return RunInfo(*line, std::cout, std::cerr);
        case Command::Render: return RunRender(*line, std::cout, std::cerr, Terminal{StdoutIsTerminal()});
        case Command::Bench: return RunBench(*line, std::cout, std::cerr);
        case Command::Check: return RunCheck(*line, std::cout, std::cerr, Terminal{StdoutIsTerminal()});
    }
    return 2;
}
