#include "platform/UserFolders.h"

#include <windows.h>

#include <vector>

#include "platform/WideText.h"

namespace vrk::platform {

const char* PathSeparator() { return "\\"; }

std::optional<std::string> EnvironmentValue(const char* name) {
    const std::wstring wideName = Utf8ToWide(name);
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();  // set, but empty
    }
    std::vector<wchar_t> buffer(n);
    n = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), DWORD(buffer.size()));
    if (n >= buffer.size()) return std::nullopt;  // changed between the two calls
    return WideToUtf8(std::wstring_view(buffer.data(), n));
}

std::string DocumentsFolder() {
    // Loaded at run time so that the plugin does not link the shell; only from the system
    // folder, so a shell32.dll beside the host cannot stand in for it.
    HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell) return {};
    using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    auto getFolderPath = reinterpret_cast<GetFolderPathW>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    std::string folder;
    if (getFolderPath) {
        constexpr int kPersonalDocuments = 5;  // CSIDL_PERSONAL
        wchar_t path[MAX_PATH] = {};
        if (getFolderPath(nullptr, kPersonalDocuments, nullptr, 0, path) == S_OK) {
            path[MAX_PATH - 1] = L'\0';
            folder = WideToUtf8(path);
        }
    }
    FreeLibrary(shell);
    return folder;
}

}  // namespace vrk::platform
