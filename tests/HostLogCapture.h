// The host's side of our FFGL layer's log, in-process: a log function handed over as a host
// hands one to SetLogCallback, keeping every text it is sent. One capture at a time (the
// function carries no context); it takes the function back when it goes.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ffgl/FFGLLog.h"

namespace vrk::test {

class HostLogCapture {
public:
    HostLogCapture() {
        active_ = this;
        SetHostLogCallback(&Receive);
    }
    ~HostLogCapture() {
        SetHostLogCallback(nullptr);
        active_ = nullptr;
    }
    HostLogCapture(const HostLogCapture&) = delete;
    HostLogCapture& operator=(const HostLogCapture&) = delete;

    const std::vector<std::string>& Texts() const { return texts_; }
    void Clear() { texts_.clear(); }
    // Texts that begin with `prefix`.
    size_t CountStartingWith(std::string_view prefix) const {
        return size_t(std::count_if(texts_.begin(), texts_.end(),
                                    [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
    }
    // Run inside the log function, as a host's own work there would be.
    std::function<void()> duringLog;

private:
    static void Receive(char* text) {
        if (!active_) return;
        active_->texts_.emplace_back(text);
        // The text is the host's to write into; a plugin handing out its own constant would
        // crash here.
        std::memset(text, 0, std::strlen(text));
        if (active_->duringLog) active_->duringLog();
    }

    static inline HostLogCapture* active_ = nullptr;
    std::vector<std::string> texts_;
};

}  // namespace vrk::test
