// Loading plugin libraries: each way it can fail gives one line that says why.
#include "headless/PluginLibrary.h"

#include <gtest/gtest.h>

namespace vrk::headless {
namespace {

struct LoadCase {
    const char* name;
    const char* path;
    const char* errorPart;  // null: loads
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class PluginLibraryTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(PluginLibraryTest, LoadsOrSaysWhyNot) {
    const LoadCase& c = GetParam();
    std::string error;
    const std::unique_ptr<PluginLibrary> library = PluginLibrary::Load(c.path, &error);
    if (c.errorPart == nullptr) {
        ASSERT_TRUE(library) << error;
        EXPECT_NE(library->PlugMain(), nullptr);
        EXPECT_EQ(library->Path(), c.path);
    } else {
        EXPECT_FALSE(library);
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << "the error names the file: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginLibraryTest,
    ::testing::Values(LoadCase{"Plugin", VRK_FAKE_PLUGIN, nullptr},
                      LoadCase{"Missing", "/nonexistent/plugin.so", "plugin file not found"},
                      LoadCase{"Folder", VRK_TEST_SOURCE_DIR, "plugin file not found"},
                      // A text file: the loader refuses it and its reason is passed on.
                      LoadCase{"NotALibrary", VRK_TEST_SOURCE_DIR "/CMakeLists.txt", "cannot load plugin"},
                      LoadCase{"NoPlugMain", VRK_FAKE_NO_ENTRY, "exports no plugMain"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrk::headless
