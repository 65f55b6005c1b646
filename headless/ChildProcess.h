// A program started with an argument vector (never through a shell), its standard input and
// output connected to this process by pipes. Its standard error is collected in the background so
// a chatty child can never block on a full pipe; the last lines explain a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vrk::headless {

class ChildProcess {
public:
    enum class Pipes { StdoutOnly, StdinOnly };

    // Called on a background thread with each line the child writes to its standard error.
    using ErrorLineObserver = std::function<void(const std::string& line)>;

    // argv[0] is looked up on PATH when it has no directory part. Null with *error set when the
    // program cannot be started; *notFound tells "no such program" apart from other causes.
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv, Pipes pipes, std::string* error,
                                               bool* notFound = nullptr, ErrorLineObserver onErrorLine = nullptr);
    ~ChildProcess();  // closes the pipes, then waits for the child (kills it first if Abort()ed)
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads exactly `size` bytes; false at end of stream or on error before that many arrived.
    bool ReadExactly(uint8_t* data, size_t size);
    // Reads until end of stream.
    std::string ReadAll();
    // False when the child stopped reading (it failed or exited).
    bool WriteAll(const uint8_t* data, size_t size);
    // Closes our end of the child's input so it sees end of stream.
    void CloseInput();
    // Waits for the child; its exit code, or -1 when it did not exit normally.
    int Wait();
    // Ends the child at once (used when the output is being thrown away).
    void Abort();
    // The tail of what the child wrote to its standard error (complete after Wait).
    std::string ErrorText() const;

    struct Impl;

private:
    explicit ChildProcess(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The last non-empty line of `text`, trimmed; empty when there is none.
std::string LastLine(const std::string& text);

}  // namespace vrk::headless
