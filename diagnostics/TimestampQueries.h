// GPU timestamps for the performance log, behind a small interface so that the log's ring
// logic can be driven without a GPU.
#pragma once

#include <cstdint>
#include <memory>

namespace vrk::diagnostics {

class TimestampQueries {
public:
    virtual ~TimestampQueries() = default;
    // Makes `count` query names in the current context.
    virtual void Create(uint32_t* names, int count) = 0;
    virtual void Delete(const uint32_t* names, int count) = 0;
    // Records the GPU time at which everything issued so far has been executed.
    virtual void Record(uint32_t name) = 0;
    // Whether the result of a recorded query can be read without waiting.
    virtual bool Available(uint32_t name) = 0;
    // Nanoseconds; only called once Available answered true.
    virtual uint64_t Result(uint32_t name) = 0;
};

// Timestamp queries of the current GL context (glQueryCounter with GL_TIMESTAMP).
std::unique_ptr<TimestampQueries> MakeGLTimestampQueries();

}  // namespace vrk::diagnostics
