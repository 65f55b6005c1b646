// PluginLibrary on Windows: LoadLibraryW / GetProcAddress.
#include "headless/PluginLibrary.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <system_error>

namespace vrk::headless {
namespace {

// Reads GetLastError first, so it must be called straight after the failing call. The system
// message is converted from UTF-16 to UTF-8 in two passes, one to size it and one to fill it. Its
// trailing line breaks and spaces are trimmed and the numeric code is appended, or the code is
// given alone when there is no message.
std::string LastErrorText() {
    const DWORD code = GetLastError();
    wchar_t* wide = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
    std::string text;
    if (length > 0) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
        LocalFree(wide);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text + " (error " + std::to_string(code) + ")";
}

// `argumentBytes`: what a 32-bit __stdcall export's decoration adds to its name.
FARPROC FindExport(HMODULE module, const std::string& name, int argumentBytes) {
    // For "plugMain" with 12 bytes, 32-bit builds try "plugMain", then "_plugMain@12", then
    // "plugMain@12"; 64-bit builds try only the plain name.
    if (FARPROC p = GetProcAddress(module, name.c_str())) return p;
#if !defined(_WIN64)
    // 32-bit __stdcall exports are decorated unless the plugin ships a .def file.
    const std::string decorated = name + "@" + std::to_string(argumentBytes);
    if (FARPROC p = GetProcAddress(module, ("_" + decorated).c_str())) return p;
    if (FARPROC p = GetProcAddress(module, decorated.c_str())) return p;
#else
    (void)argumentBytes;
#endif
    return nullptr;
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
    std::error_code ec;
    // u8path reads the argument as UTF-8, so non-ASCII file names reach the wide-character loader
    // intact.
    const std::filesystem::path file = std::filesystem::u8path(path);
    if (!std::filesystem::is_regular_file(file, ec)) {
        *error = "plugin file not found: " + path;
        return nullptr;
    }
    const std::wstring absolute = std::filesystem::absolute(file, ec).wstring();
    // Keep a broken plugin's dependency lookup from popping up a system dialog.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // LOAD_WITH_ALTERED_SEARCH_PATH makes the plugin's dependencies be looked up from its own
    // folder first, not the program's.
    HMODULE module = LoadLibraryExW(absolute.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The error text is read before SetErrorMode runs again, while the last error still belongs to
    // the load.
    const std::string reason = module == nullptr ? LastErrorText() : std::string();
    SetErrorMode(previousMode);
    if (module == nullptr) {
        *error = "cannot load plugin " + path + ": " + reason;
        return nullptr;
    }
    FARPROC symbol = FindExport(module, "plugMain", 12);
    if (symbol == nullptr) {
        FreeLibrary(module);
        *error = "not an FFGL plugin: " + path + " exports no plugMain";
        return nullptr;
    }
    FARPROC setLog = FindExport(module, "SetLogCallback", 4);
    // FARPROC is converted to the plugin's function pointer types through void*; a missing
    // SetLogCallback stays null.
    return std::unique_ptr<PluginLibrary>(
        new PluginLibrary(module, reinterpret_cast<FFPlugMainFunc>(reinterpret_cast<void*>(symbol)),
                          reinterpret_cast<FFSetLogCallbackFunc>(reinterpret_cast<void*>(setLog)), path));
}

PluginLibrary::~PluginLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

}  // namespace vrk::headless
