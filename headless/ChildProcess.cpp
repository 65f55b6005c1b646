/*
 * Buffers a child's standard error under one mutex. Append keeps the newest bytes and, when an
 * observer is set, splits the input into lines for it. End flushes an unterminated last line, and
 * LastLine pulls the last non-blank line from a tail.
 */
#include "headless/ChildProcess.h"
#include "headless/ChildErrorStream.h"

namespace vrk::headless {
namespace {

constexpr size_t kErrorTailBytes = 8192;

}  // namespace

void ChildErrorStream::Append(const char* data, size_t size) {
    std::lock_guard lock(mutex_);
    tail_.append(data, size);
    // Keeps the newest 8192 bytes: at 8200 bytes, the first 8 are dropped.
    if (tail_.size() > kErrorTailBytes) tail_.erase(0, tail_.size() - kErrorTailBytes);
    if (!observer_) return;
    for (const char* c = data; c != data + size; ++c) {
        // A '\r\n' pair ends the line twice; Deliver skips the empty second one.
        if (*c == '\n' || *c == '\r') Deliver();
        else line_ += *c;
    }
}

void ChildErrorStream::End() {
    std::lock_guard lock(mutex_);
    Deliver();
}

void ChildErrorStream::Deliver() {
    if (!line_.empty() && observer_) observer_(line_);
    line_.clear();
}

std::string ChildErrorStream::Tail() const {
    std::lock_guard lock(mutex_);
    return tail_;
}

// For 'error: x\n   \n' it skips the line of spaces and returns 'error: x', with any leading
// spaces trimmed as well.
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
