// Two triangles over clip space with uv (0,0) at the bottom-left: position at attribute 0,
// uv at attribute 1, as the effect vertex shader reads them.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class FFGLScreenQuad {
public:
    FFGLScreenQuad() = default;
    FFGLScreenQuad(const FFGLScreenQuad&) = delete;
    FFGLScreenQuad& operator=(const FFGLScreenQuad&) = delete;
    ~FFGLScreenQuad() = default;  // released by Release, never here

    bool Initialise();
    void Draw() const;
    void Release();
    bool IsReady() const { return vao_ != 0; }

private:
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
};

}  // namespace ffglex
