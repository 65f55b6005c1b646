// GPU time queries of the current GL context: the one place the plugin makes, issues, reads
// and deletes them, for the pass timers (back-to-back intervals) and the performance log
// (timestamps, read once available). Behind a small interface so that what is built on it
// can be driven without a GPU.
#pragma once

#include <cstdint>
#include <memory>

namespace ffglex {

class TimerQueries {
public:
    virtual ~TimerQueries() = default;
    // Makes `count` query names in the current context.
    virtual void Create(uint32_t* names, int count) = 0;
    virtual void Delete(const uint32_t* names, int count) = 0;
    // Records the GPU time at which everything issued so far has been executed.
    virtual void Record(uint32_t name) = 0;
    // Times what is issued from Begin to End; one interval is open at a time.
    virtual void Begin(uint32_t name) = 0;
    virtual void End() = 0;
    // Whether the result can be read without waiting.
    virtual bool Available(uint32_t name) = 0;
    // Nanoseconds: a timestamp, or an interval's length. Waits for the GPU when the result is
    // not available yet.
    virtual uint64_t Result(uint32_t name) = 0;
};

// The current context's GL queries (GL_TIMESTAMP and GL_TIME_ELAPSED).
std::unique_ptr<TimerQueries> MakeGLTimerQueries();

}  // namespace ffglex
