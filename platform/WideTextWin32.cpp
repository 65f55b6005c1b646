/*
 * Windows forms of the conversions, in UTF-16, built on MultiByteToWideChar and
 * WideCharToMultiByte. Each conversion first asks for the output length, sizes the output to it,
 * then converts again and checks that the count matches.
 */
#include "platform/WideText.h"

#include <windows.h>

#include <climits>

namespace vrk::platform {

namespace {
bool ToWide(UINT codePage, DWORD flags, std::string_view text, std::wstring* out) {
    out->clear();
    if (text.empty()) return true;
    // The API takes int lengths, so longer text cannot be passed and fails.
    if (text.size() > size_t(INT_MAX)) return false;
    const int n = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
    // With MB_ERR_INVALID_CHARS, an invalid UTF-8 sequence makes the length query return 0, so
    // strict decoding fails here.
    if (n <= 0) return false;
    out->resize(size_t(n));
    return MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), out->data(), n) == n;
}
}  // namespace

bool Utf8ToWideStrict(std::string_view text, std::wstring* out) {
    return ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, text, out);
}

std::wstring AnsiToWide(std::string_view text) {
    std::wstring wide;
    // Any failure yields empty text rather than partial output.
    if (!ToWide(CP_ACP, 0, text, &wide)) wide.clear();
    return wide;
}

std::string WideToUtf8(std::wstring_view text) {
    // Empty, oversized or failing input all return an empty string.
    if (text.empty() || text.size() > size_t(INT_MAX)) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr) != n)
        return {};
    return out;
}

}  // namespace vrk::platform
