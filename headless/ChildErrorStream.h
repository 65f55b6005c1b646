// What a child writes to its standard error, fed by the thread that reads it: the tail kept to
// explain a failure, and every complete line handed to an observer as it arrives (a tail alone
// would lose what a long run reported early).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace vrk::headless {

class ChildErrorStream {
public:
    using LineObserver = std::function<void(const std::string& line)>;

    void Observe(LineObserver observer) { observer_ = std::move(observer); }  // before the first Append
    void Append(const char* data, size_t size);
    void End();  // the child closed its standard error: a last line without a newline counts too
    std::string Tail() const;

private:
    void Deliver();
    mutable std::mutex mutex_;
    std::string tail_;
    std::string line_;
    LineObserver observer_;
};

}  // namespace vrk::headless
