#include "headless/ChildProcess.h"

namespace vrk::headless {

std::string LastLine(const std::string& text) {
    size_t end = text.size();
    while (end > 0) {
        while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ')) --end;
        if (end == 0) break;
        const size_t start = text.find_last_of("\r\n", end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos) return line.substr(first);
        end = from;
    }
    return {};
}

}  // namespace vrk::headless
