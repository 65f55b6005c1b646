// Text for the platform's wide-character calls: UTF-16 on Windows, UTF-32 on Linux.
#pragma once

#include <string>
#include <string_view>

namespace vrk::platform {

// Strict UTF-8: false, with *out unspecified, on any invalid sequence (stray or missing
// continuation bytes, overlong forms, surrogates, code points above U+10FFFF).
bool Utf8ToWideStrict(std::string_view text, std::wstring* out);

// The system's 8-bit code page: the ANSI code page on Windows; on Linux, where no such page
// exists, each byte stands for the code point of the same number (Latin-1). Never fails.
std::wstring AnsiToWide(std::string_view text);

// Strict UTF-8, and the ANSI code page for text that is not valid UTF-8. Empty gives empty.
std::wstring Utf8ToWide(std::string_view text);

// Wide text to UTF-8; unpaired surrogates become U+FFFD.
std::string WideToUtf8(std::wstring_view text);

}  // namespace vrk::platform
