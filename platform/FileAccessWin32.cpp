/*
 * Windows forms of the file operations, using the wide CRT calls on UTF-8 paths converted by
 * Utf8ToWide.
 */
#include "platform/FileAccess.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/WideText.h"

namespace vrk::platform {

bool PathStatusReadable(const std::string& path) {
    struct _stat64 st {};
    return _wstat64(Utf8ToWide(path).c_str(), &st) == 0;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = _wfopen(Utf8ToWide(path).c_str(), L"ab");
    if (!file) return false;
    // A short fwrite marks failure, but the file is still closed before returning.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace vrk::platform
