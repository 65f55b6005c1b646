/*
 * Implements the timestamp-query interface on the current GL context, with one GL call per method
 * on query names owned by the caller. All calls need the context that made those names to be
 * current.
 */
#include <GL/glew.h>

#include "diagnostics/TimestampQueries.h"

namespace vrk::diagnostics {

namespace {
class GLTimestampQueries final : public TimestampQueries {
public:
    void Create(uint32_t* names, int count) override { glGenQueries(count, names); }
    void Delete(const uint32_t* names, int count) override { glDeleteQueries(count, names); }
    void Record(uint32_t name) override { glQueryCounter(name, GL_TIMESTAMP); }
    bool Available(uint32_t name) override {
        GLint available = GL_FALSE;
        // Asking for availability does not stall, whereas reading GL_QUERY_RESULT before it is
        // ready would wait, which is why callers check first.
        glGetQueryObjectiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
        return available != GL_FALSE;
    }
    uint64_t Result(uint32_t name) override {
        GLuint64 ns = 0;
        glGetQueryObjectui64v(name, GL_QUERY_RESULT, &ns);
        return ns;
    }
};
}  // namespace

std::unique_ptr<TimestampQueries> MakeGLTimestampQueries() { return std::make_unique<GLTimestampQueries>(); }

}  // namespace vrk::diagnostics
