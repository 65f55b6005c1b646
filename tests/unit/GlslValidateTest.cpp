// The prelude program, assembled as the GL tests and the framework assemble it, checked by the
// reference GLSL front end (glslangValidator). Drivers differ in what they let through; this
// catches GLSL that only a lenient driver accepts. Skipped when the tool is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/gl/GlslEval.h"

#ifndef VRK_GLSLANG_VALIDATOR
#define VRK_GLSLANG_VALIDATOR ""
#endif

namespace {

namespace fs = std::filesystem;

struct Outcome {
    bool ran = false;
    bool valid = false;
    std::string output;
};

// Writes the text to a .frag file and runs the validator on it as a fragment shader.
Outcome Validate(const std::string& validator, const std::string& text) {
    const std::string stem =
        "vrk_glsl_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const fs::path dir = fs::temp_directory_path();
    const fs::path source = dir / (stem + ".frag"), log = dir / (stem + ".log");
    Outcome outcome;
    {
        std::ofstream out(source, std::ios::binary);
        out << text;
        if (!out) return outcome;
    }
    std::string command = "\"" + validator + "\" -S frag \"" + source.string() + "\" > \"" + log.string() + "\" 2>&1";
#if defined(_WIN32)
    command = "\"" + command + "\"";  // cmd.exe strips one pair of outer quotes
#endif
    const int status = std::system(command.c_str());
    std::ifstream in(log, std::ios::binary);
    std::stringstream printed;
    printed << in.rdbuf();
    in.close();
    std::error_code ignored;
    fs::remove(source, ignored);
    fs::remove(log, ignored);
    outcome.ran = true;
    outcome.valid = status == 0;
    outcome.output = printed.str();
    return outcome;
}

}  // namespace

TEST(GlslValidate, PreludeProgramIsValidGlsl) {
    const std::string validator = VRK_GLSLANG_VALIDATOR;
    std::error_code error;
    if (validator.empty() || !fs::exists(validator, error)) GTEST_SKIP() << "glslangValidator was not found at configure time";

    struct Case {
        const char* what;
        std::string main;
        bool valid;
    } cases[] = {
        {"trivial main", "void main() { fragColor = vec4( 0.0 ); }\n", true},
        // The validator must really be judging the text: an undeclared name fails.
        {"undeclared name", "void main() { fragColor = vec4( undeclaredName ); }\n", false},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Validate(validator, vrk::test::AssemblePreludeFragment(c.main));
        ASSERT_TRUE(outcome.ran) << "could not write a temporary shader file";
        EXPECT_EQ(outcome.valid, c.valid) << c.what << ":\n" << outcome.output;
    }
}
