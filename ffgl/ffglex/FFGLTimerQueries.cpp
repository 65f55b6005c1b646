/*
 * Implements the TimerQueries interface on the current GL context's query objects and hands one
 * out through MakeGLTimerQueries. Each method is a single GL query call, so the context that made
 * the names must be current when they are used.
 */
#include "ffgl/ffglex/FFGLTimerQueries.h"

#include <GL/glew.h>

namespace ffglex {

namespace {

class GLTimerQueries final : public TimerQueries {
public:
    void Create(uint32_t* names, int count) override { glGenQueries(count, names); }
    void Delete(const uint32_t* names, int count) override { glDeleteQueries(count, names); }
    void Record(uint32_t name) override { glQueryCounter(name, GL_TIMESTAMP); }
    void Begin(uint32_t name) override { glBeginQuery(GL_TIME_ELAPSED, name); }
    void End() override { glEndQuery(GL_TIME_ELAPSED); }
    bool Available(uint32_t name) override {
        GLint available = GL_FALSE;
        glGetQueryObjectiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
        return available != GL_FALSE;
    }
    uint64_t Result(uint32_t name) override {
        GLuint64 ns = 0;
        // Reading GL_QUERY_RESULT stalls until the GPU has the value, so a caller that must not
        // wait checks Available first.
        glGetQueryObjectui64v(name, GL_QUERY_RESULT, &ns);
        return ns;
    }
};

}  // namespace

std::unique_ptr<TimerQueries> MakeGLTimerQueries() { return std::make_unique<GLTimerQueries>(); }

}  // namespace ffglex
