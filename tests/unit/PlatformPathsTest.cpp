// The platform pieces under the performance log: UTF-8 to wide text with its fallback, the
// Documents folder from the environment, and the two file operations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "diagnostics/PerfSwitch.h"
#include "platform/FileAccess.h"
#include "platform/UserFolders.h"
#include "platform/WideText.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory under the system temp folder: mkdtemp replaces the trailing XXXXXX in place
// and creates the directory. If mkdtemp fails, path stays empty and the destructor removes
// nothing.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "vrk-paths-XXXXXX").string();
        // mkdtemp writes into the string's own buffer, so it needs the non-const data(). path is
        // assigned only on a non-null return.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDir() {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Sets or unsets a variable for the scope and puts the old value back.
class ScopedVariable {
public:
    // An empty optional unsets the variable, while an empty string sets it to empty. The
    // EnvironmentValue checks below depend on that difference.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // getenv's pointer may not survive the following setenv, so the old text is copied into
        // old_ before the change.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Puts back exactly the recorded state, so a variable that was unset is unset again rather
    // than left empty.
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Keeps the caller's pointer without a copy, so the name must outlive this object. Every use
    // here passes a string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// Rows marked invalid expect each byte to become the code point of the same value. For example,
// \xC4pfel gives U+00C4 followed by pfel.
TEST(Utf8ToWide, StrictUtf8ElseTheEightBitPage) {
    struct Row {
        const char* what;
        std::string in;
        std::wstring out;
        bool valid;
    } rows[] = {
        {"empty", "", L"", true},
        {"ASCII", "C:\\Users\\a", L"C:\\Users\\a", true},
        {"two-byte", "Z\xC3\xBCrich", L"Z\u00FCrich", true},
        {"three-byte", "\xE2\x82\xAC 5", L"\u20AC 5", true},
        {"four-byte", "\xF0\x9F\x98\x80", L"\U0001F600", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF", true},
        {"Latin-1 byte", "\xC4pfel", L"\u00C4pfel", false},
        {"stray continuation", "a\x80", L"a\u0080", false},
        {"overlong slash", "\xC0\xAF", L"\u00C0\u00AF", false},
        {"overlong three-byte", "\xE0\x80\xAF", L"\u00E0\u0080\u00AF", false},
        {"encoded surrogate", "\xED\xA0\x80", L"\u00ED\u00A0\u0080", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\u00F4\u0090\u0080\u0080", false},
        {"cut short", "ab\xE2\x82", L"ab\u00E2\u0082", false},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", L"\u00F8\u0088\u0080\u0080\u0080", false},
    };
    for (const Row& row : rows) {
        // Labels every failure inside this iteration with the row's name.
        SCOPED_TRACE(row.what);
        std::wstring strict;
        // Only the strict converter's return value is checked against valid; its output string is
        // not compared.
        EXPECT_EQ(vrk::platform::Utf8ToWideStrict(row.in, &strict), row.valid);
        // The diagnostics name is the platform's conversion.
        EXPECT_EQ(vrk::diagnostics::Utf8ToWide(row.in), row.out);
        // The round trip is checked only for valid rows. Fallback text encodes back to other
        // bytes: U+00C4 becomes C3 84, not the original C4.
        if (row.valid) {
            EXPECT_EQ(vrk::platform::WideToUtf8(row.out), row.in);
        }
    }
}

// XDG_DOCUMENTS_DIR counts only when it is absolute and non-empty; otherwise HOME plus /Documents
// is used. A relative or missing HOME gives an empty string.
TEST(DocumentsFolder, FromTheUserDirsSettingElseHome) {
    struct Row {
        const char* what;
        std::optional<std::string> xdg, home;
        std::string expected;
    } rows[] = {
        {"setting", "/data/docs", "/home/a", "/data/docs"},
        {"relative setting ignored", "docs", "/home/a", "/home/a/Documents"},
        {"empty setting ignored", "", "/home/a", "/home/a/Documents"},
        {"no setting", std::nullopt, "/home/a", "/home/a/Documents"},
        {"relative home", std::nullopt, "home", ""},
        {"nothing", std::nullopt, std::nullopt, ""},
    };
    for (const Row& row : rows) {
        // Both variables are set anew for each row and restored when the iteration ends, in
        // reverse order of construction.
        ScopedVariable xdg("XDG_DOCUMENTS_DIR", row.xdg);
        ScopedVariable home("HOME", row.home);
        EXPECT_EQ(vrk::platform::DocumentsFolder(), row.expected) << row.what;
    }
    EXPECT_STREQ(vrk::platform::PathSeparator(), "/");
    // Three variables that are set, set to empty and unset. EnvironmentValue must tell the empty
    // value "" apart from nullopt.
    ScopedVariable set("VRK_TEST_VALUE", "x y");
    ScopedVariable empty("VRK_TEST_EMPTY", "");
    ScopedVariable unset("VRK_TEST_UNSET", std::nullopt);
    EXPECT_EQ(vrk::platform::EnvironmentValue("VRK_TEST_VALUE"), "x y");
    EXPECT_EQ(vrk::platform::EnvironmentValue("VRK_TEST_EMPTY"), "");
    EXPECT_EQ(vrk::platform::EnvironmentValue("VRK_TEST_UNSET"), std::nullopt);
}

TEST(FileAccess, StatusAndAppendTouchOnlyThatOneFile) {
    ScratchDir dir;
    // The trailing slash lets each name be appended directly.
    const std::string base = dir.path.string() + "/";
    fs::create_directories(base + "folder");
    // The temporary stream is closed at the end of the statement, leaving an empty file named
    // marker.
    std::ofstream(base + "marker") << "";

    EXPECT_TRUE(vrk::platform::PathStatusReadable(base + "marker"));
    // A directory also gives a readable status; only the missing path gives false.
    EXPECT_TRUE(vrk::platform::PathStatusReadable(base + "folder"));
    EXPECT_FALSE(vrk::platform::PathStatusReadable(base + "missing"));

    // Appends, creating the file on first use.
    EXPECT_TRUE(vrk::platform::AppendToFile(base + "perf.log", "one\n"));
    // The second append must keep the first line. The \r\n must reach the file unchanged.
    EXPECT_TRUE(vrk::platform::AppendToFile(base + "perf.log", "two\r\n"));
    // Binary mode, so no newline translation can hide a change to the \r\n.
    std::ifstream in(base + "perf.log", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\ntwo\r\n");

    // Never creates a folder; refuses what is not a plain file, without blocking on a FIFO.
    EXPECT_FALSE(vrk::platform::AppendToFile(base + "absent/perf.log", "x\n"));
    // The failed append must not have made the parent folder as a side effect.
    EXPECT_FALSE(fs::exists(base + "absent"));
    EXPECT_FALSE(vrk::platform::AppendToFile(base + "folder", "x\n"));
    // link.log points at a target that does not exist. Refusing the link must also leave no target
    // file behind it.
    fs::create_symlink(base + "target", base + "link.log");
    EXPECT_FALSE(vrk::platform::AppendToFile(base + "link.log", "x\n"));
    EXPECT_FALSE(fs::exists(base + "target"));
    // ASSERT, because the FIFO checks that follow mean nothing if the FIFO could not be made.
    ASSERT_EQ(mkfifo((base + "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(vrk::platform::AppendToFile(base + "fifo", "x\n"));
    // A FIFO that has a reader is still no log file.
    const int reader = open((base + "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(vrk::platform::AppendToFile(base + "fifo", "x\n"));
    close(reader);
}

}  // namespace
