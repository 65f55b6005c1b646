// The performance log's Windows side, run under Wine by scripts/test-windows.sh: UTF-8 to
// UTF-16 with the ANSI code-page fallback, the shell's Documents folder, the candidate folders
// from the environment, and a line appended through wide-path calls into a folder whose name
// is not ASCII. Prints one "ok:" or "FAIL:" line per check and exits non-zero on a failure.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics/PerfLog.h"
#include "diagnostics/PerfSwitch.h"
#include "platform/FileAccess.h"
#include "platform/UserFolders.h"
#include "platform/WideText.h"

using namespace vrk::diagnostics;

namespace {

// Tallies kept by Check; main exits 1 when failed is non-zero.
int passed = 0, failed = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    ok ? ++passed : ++failed;
}

// The reference for the fallback: what the system's ANSI code page makes of the same bytes. The
// first call, with no output buffer, returns the length, and the second fills a string of that
// length.
std::wstring Ansi(const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), w.data(), n);
    return w;
}

std::string Utf8(const std::wstring& w) { return vrk::platform::WideToUtf8(w); }

// n counts the characters without the terminator. GetTempPathW ends the path with a backslash,
// which is dropped so callers can append "\\name".
std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring t(buffer, n);
    if (!t.empty() && t.back() == L'\\') t.pop_back();
    return t;
}

// Creates each prefix that ends at a backslash, then the whole path, and accepts folders that
// already exist. Starting at 3 skips a drive root: "C:\a\b" makes "C:\a", then "C:\a\b".
bool MakeFolders(const std::wstring& path) {
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') {
            const std::wstring part = path.substr(0, i);
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        }
    }
    return true;
}

bool MakeFile(const std::wstring& path) {
    // CREATE_ALWAYS creates the file or truncates it, leaving an empty marker.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::string ReadFile(const std::wstring& path) {
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    // A file that cannot be opened reads as an empty string.
    if (!f) return {};
    std::string text;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// Deletes depth-first, skipping . and .., and removes the folder itself once it is empty.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

// Timer queries with no GPU behind them: names run 1..count and no result is ever available. The
// expected log line therefore shows gpu -1.00.
class NoGpu final : public ffglex::TimerQueries {
public:
    void Create(uint32_t* names, int count) override {
        for (int i = 0; i < count; ++i) names[i] = uint32_t(i + 1);
    }
    void Delete(const uint32_t*, int) override {}
    void Record(uint32_t) override {}
    void Begin(uint32_t) override {}
    void End() override {}
    bool Available(uint32_t) override { return false; }
    uint64_t Result(uint32_t) override { return 0; }
};

void CheckConversion() {
    struct Row {
        const char* what;
        std::string in;
        std::wstring out;
    } valid[] = {
        {"empty", "", L""},
        {"ASCII", "C:\\Users\\a", L"C:\\Users\\a"},
        {"two-byte", "Z\xC3\xBCrich", L"Z\u00FCrich"},
        {"three-byte", "\xE2\x98\x83", L"\u2603"},
        {"four-byte as a surrogate pair", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    };
    for (const Row& row : valid) Check(Utf8ToWide(row.in) == row.out, std::string("UTF-8 converted: ") + row.what);

    const std::string invalid[] = {"\xC4pfel", "caf\xE9", "a\x80", "\xC0\xAF", "\xED\xA0\x80", "ab\xE2\x82"};
    for (const std::string& text : invalid) {
        std::wstring strict;
        // The non-empty check stops a pass in which both the fallback and Ansi produced nothing.
        Check(!vrk::platform::Utf8ToWideStrict(text, &strict) && Utf8ToWide(text) == Ansi(text) &&
                  !Utf8ToWide(text).empty(),
              "invalid UTF-8 falls back to the ANSI code page (" + std::to_string(text.size()) + " bytes)");
    }
    const UINT acp = GetACP();
    std::printf("ANSI code page: %u\n", acp);
    // The byte meanings checked below hold only for code page 1252.
    if (acp == 1252) {
        Check(Utf8ToWide("\xC4pfel") == L"\u00C4pfel", "cp1252: \\xC4pfel is \u00C4pfel");
        Check(Utf8ToWide("\x80 5") == L"\u20AC 5", "cp1252: \\x80 is the euro sign");
    }
}

void CheckFoldersAndLine() {
    wchar_t shellPath[MAX_PATH] = {};
    // CSIDL_PERSONAL is the shell's Documents folder. When the shell has none, DocumentsFolder
    // must return an empty string.
    const bool shellOk = SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, shellPath) == S_OK;
    const std::string documents = vrk::platform::DocumentsFolder();
    Check(shellOk ? documents == Utf8(shellPath) && !documents.empty() : documents.empty(),
          "Documents folder from shell32 at run time: " + documents);
    Check(std::string(vrk::platform::PathSeparator()) == "\\", "backslash separator");

    // A scratch folder with a name beyond ASCII and beyond the code page.
    const std::wstring scratch = TempFolder() + L"\\vrk-Z\u00FCrich-\u2603-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring user = scratch + L"\\user", one = scratch + L"\\one", pub = scratch + L"\\pub";
    const std::wstring logFolder = user + L"\\Documents\\VrkFX";
    // The perf_on marker exists only under the user folder; the OneDrive and PUBLIC folders are
    // never created.
    Check(MakeFolders(logFolder) && MakeFile(logFolder + L"\\perf_on"), "scratch folders made by the test");
    SetEnvironmentVariableW(L"OneDrive", one.c_str());
    SetEnvironmentVariableW(L"USERPROFILE", user.c_str());
    SetEnvironmentVariableW(L"PUBLIC", pub.c_str());
    // A null value deletes FX_PERF from the environment.
    SetEnvironmentVariableW(L"FX_PERF", nullptr);

    std::vector<std::string> expected;
    if (!documents.empty()) expected.push_back(documents + "\\VrkFX\\");
    expected.push_back(Utf8(one) + "\\Documents\\VrkFX\\");
    expected.push_back(Utf8(user) + "\\Documents\\VrkFX\\");
    expected.push_back(Utf8(pub) + "\\Documents\\VrkFX\\");
    Check(CandidateFolders() == expected, "candidate folders: Documents, OneDrive, USERPROFILE, PUBLIC");

    double now = 0.0;
    PerfLog::Setup setup;
    // A fake clock: the lambda reads now by reference, so the loop below controls every timestamp.
    setup.steadySeconds = [&] { return now; };
    setup.queries = std::make_unique<NoGpu>();
    setup.name = "Vrk Lightning";
    PerfLog log(std::move(setup));
    // Eleven frames start 0.5 s apart, each ending 3 ms after it begins. That gives the cpu 3.00
    // ms in the expected line.
    for (int frame = 0; frame <= 10; ++frame) {
        now = 0.5 * frame;
        log.FrameBegin();
        now += 0.003;
        log.FrameEnd(320, 200, 1.0f);
    }
    // The log must switch on and choose the user folder, since only it holds the marker.
    Check(log.On() && log.LogFolder() == Utf8(logFolder) + "\\", "the marker in the third candidate switches on");
    const std::string text = ReadFile(logFolder + L"\\perf.log");
    const std::string tail = "  Vrk Lightning       320x200   scale 100%    2.2 fps  gpu  -1.00 ms (max   0.00)  "
                             "cpu  3.00 ms (max  3.00)\n";
    // The first 19 characters are checked only by length. The rest must equal tail exactly, so
    // exactly one line was written.
    Check(text.size() == 19 + tail.size() && text.compare(19, std::string::npos, tail) == 0,
          "one line appended through the wide path: " + text);
    RemoveTree(scratch);
}

void CheckAnsiPathFallback() {
    // The byte \xC4 stands for the intended letter only under code page 1252.
    if (GetACP() != 1252) {
        std::printf("skipped: the ANSI path check needs code page 1252\n");
        return;
    }
    // The same folder named in UTF-16 and, as older tools hand it over, in cp1252 bytes.
    const std::wstring base = TempFolder() + L"\\vrk-ansi-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring wideFolder = base + L"\\\u00C4pfel";
    Check(MakeFolders(wideFolder) && MakeFile(wideFolder + L"\\perf_on"), "ANSI scratch folder made by the test");
    // This byte string is not valid UTF-8, so the platform calls must fall back to the code page
    // to reach the folder.
    const std::string ansiFolder = Utf8(base) + "\\\xC4pfel";  // ASCII base, one cp1252 byte
    Check(vrk::platform::PathStatusReadable(ansiFolder + "\\perf_on"), "status through an ANSI path");
    Check(vrk::platform::AppendToFile(ansiFolder + "\\perf.log", "line\n") &&
              ReadFile(wideFolder + L"\\perf.log") == "line\n",
          "append through an ANSI path");
    // The failed append must not create the absent folder.
    Check(!vrk::platform::AppendToFile(Utf8(base) + "\\absent\\perf.log", "x\n") &&
              GetFileAttributesW((base + L"\\absent").c_str()) == INVALID_FILE_ATTRIBUTES,
          "no folder is created for the log");
    RemoveTree(base);
}

}  // namespace

int main() {
    CheckConversion();
    CheckFoldersAndLine();
    CheckAnsiPathFallback();
    std::printf("diagnostics: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
