#include "platform/WideText.h"

namespace vrk::platform {

std::wstring Utf8ToWide(std::string_view text) {
    if (text.empty()) return {};
    std::wstring wide;
    if (Utf8ToWideStrict(text, &wide)) return wide;
    // Paths handed over by older code or tools in the user's code page are still usable.
    return AnsiToWide(text);
}

}  // namespace vrk::platform
