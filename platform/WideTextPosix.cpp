/*
 * Linux forms of the text conversions, where each wchar_t holds one UTF-32 code point.
 * Utf8ToWideStrict decodes one sequence at a time and rejects any malformed one. AnsiToWide maps
 * each byte to the code point of the same number. WideToUtf8 encodes each code point in one to
 * four bytes, replacing surrogates and values above U+10FFFF with U+FFFD.
 */
#include "platform/WideText.h"

#include <cstdint>

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 here");

namespace vrk::platform {

bool Utf8ToWideStrict(std::string_view text, std::wstring* out) {
    out->clear();
    // The output never has more units than the input has bytes, so one reservation is enough.
    out->reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out->push_back(wchar_t(lead));
            ++i;
            continue;
        }
        size_t length;
        uint32_t cp, lowest;
        // The lead byte's high bits give the length and the smallest code point that length may
        // carry; for example, 0xC3 gives length 2 and the starting bits 0x03.
        if ((lead & 0xE0) == 0xC0) {
            length = 2, cp = lead & 0x1Fu, lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0Fu, lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, cp = lead & 0x07u, lowest = 0x10000;
        } else {
            return false;  // a continuation byte or 0xF8..0xFF where a sequence should start
        }
        // A sequence cut off by the end of the text fails.
        if (n - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // Overlong forms fail here: 0xC0 0x80 decodes to 0, below the lowest value 0x80 allowed
        // for two bytes.
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out->push_back(wchar_t(cp));
        i += length;
    }
    return true;
}

std::wstring AnsiToWide(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) wide.push_back(wchar_t(static_cast<unsigned char>(c)));
    return wide;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto cp = uint32_t(w);
        // U+FFFD is then encoded by the three-byte branch.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            // For example, U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace vrk::platform
