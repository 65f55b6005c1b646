// The plugin loads only the GL entry points it calls. A call through a pointer it did not load
// crashes, and only where the host does not share GLEW's library with the plugin (every Windows
// host, since the DLL carries its own GLEW): on Linux the tests' own GLEW set-up fills the shared
// pointers and would hide it. So the list is held to the sources: every function the plugin's
// code calls through a GLEW pointer is loaded, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ffgl/GLLoader.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The functions glew.h reaches through a pointer: "#define glName GLEW_GET_FUN(__glewName)".
std::set<std::string> GlewPointerFunctions() {
    const std::string header = ReadFile(fs::path(VRK_GLEW_INCLUDE_DIR) / "GL" / "glew.h");
    const std::regex define(R"(#define (gl[A-Z]\w*) GLEW_GET_FUN\(__glew\w+\))");
    std::set<std::string> names;
    for (std::sregex_iterator it(header.begin(), header.end(), define), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

// Every gl... name in the code of the folders that make up the plugins, comments left out.
std::set<std::string> NamesInPluginCode() {
    const std::regex lineComment(R"(//[^\n]*)");
    const std::regex name(R"(\bgl[A-Z]\w*)");
    std::set<std::string> names;
    for (const char* folder : {"platform", "ffgl", "pipeline", "diagnostics", "debris", "framework", "blob", "effects",
                               "tests/plugins"}) {
        for (const fs::directory_entry& file : fs::recursive_directory_iterator(fs::path(VRK_SOURCE_DIR) / folder)) {
            const std::string extension = file.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            const std::string code = std::regex_replace(ReadFile(file.path()), lineComment, "");
            for (std::sregex_iterator it(code.begin(), code.end(), name), end; it != end; ++it) names.insert(it->str());
        }
    }
    return names;
}

}  // namespace

TEST(GLEntryPoints, TheLoaderResolvesExactlyThePointersThePluginCalls) {
    const std::set<std::string> pointers = GlewPointerFunctions();
    ASSERT_GT(pointers.size(), 1000u) << "glew.h not read from " << VRK_GLEW_INCLUDE_DIR;
    std::set<std::string> called;
    for (const std::string& n : NamesInPluginCode())
        if (pointers.count(n)) called.insert(n);
    ASSERT_TRUE(called.count("glCreateShader")) << "the plugin's sources not read from " << VRK_SOURCE_DIR;
    std::set<std::string> loaded;
    for (const char* n : LoadedGLEntryPointNames()) {
        EXPECT_TRUE(pointers.count(n)) << n << " is no GLEW pointer";
        EXPECT_TRUE(loaded.insert(n).second) << n << " is loaded twice";
    }
    for (const std::string& n : called) EXPECT_TRUE(loaded.count(n)) << n << " is called but not loaded";
    for (const std::string& n : loaded) EXPECT_TRUE(called.count(n)) << n << " is loaded but never called";
}
