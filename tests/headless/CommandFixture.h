// Runs vrkhost commands in-process with captured output, each test in its own temporary folder.
// Skips where no GL context can be made (the commands make their own).
#pragma once

#include "GLTestContext.h"
#include "headless/cli/Commands.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vrk::headless::cli {

class CommandFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!GLContext::Create(&error)) GTEST_SKIP() << "no GL context: " << error;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::temp_directory_path() /
               ("vrkhost_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The exit code; 2 for a command line that does not parse (as vrkhost's main).
    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        std::string error;
        const std::optional<CommandLine> line = ParseCommandLine(args, &error);
        if (!line) {
            err_ << "error: " << error << "\n";
            return 2;
        }
        switch (line->command) {
            case Command::Info:
                return RunInfo(*line, out_, err_);
            case Command::Render:
                return RunRender(*line, out_, err_, Terminal{false});
            case Command::Bench:
                return RunBench(*line, out_, err_);
            case Command::Check:
                return RunCheck(*line, out_, err_, Terminal{false});
            case Command::Help:
            case Command::Version:
                return 0;
        }
        return 2;
    }

    // The last line on stderr, without its newline.
    std::string LastErrorLine() const {
        std::string err = err_.str();
        if (!err.empty() && err.back() == '\n') err.pop_back();
        return err.substr(err.rfind('\n') == std::string::npos ? 0 : err.rfind('\n') + 1);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
    std::ostringstream out_, err_;
};

}  // namespace vrk::headless::cli
