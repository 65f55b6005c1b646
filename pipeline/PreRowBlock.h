// One row of the pre table as a uniform block of the main program. After the pre pass the row
// is copied on the GPU (a pixel-pack buffer, no CPU wait) into a uniform buffer, and the main
// program reads it as `layout( std140 ) uniform FxPreRow { vec4 fxPreRow[ N ]; }`: per-frame
// constants that a loop indexes per pixel come from uniform memory, not from a texture fetch
// whose full latency a GPU pays on every trip.
#pragma once

#include <GL/glew.h>

#include <cstdint>

namespace pipeline {

class PreRowBlock {
public:
    static constexpr const char* kBlockName = "FxPreRow";
    static constexpr GLuint kBindingPoint = 1;
    static constexpr int32_t kMaxTexels = 64;

    // Row `row`, texels 0 to texels - 1; texels outside 1 to kMaxTexels turn the block off.
    void Configure(int32_t row, int32_t texels);
    bool On() const { return texels_ > 0; }

    // Makes the buffer, zeroed. False without one.
    bool Create();
    // With the pre target's framebuffer bound: its row into the buffer. A table too small for
    // the row leaves zeros, as a missing table does.
    void CopyFrom(int32_t tableWidth, int32_t tableHeight);
    // Zeros: this frame has no table (a pass that did not run reads no stale constants).
    void Clear();

    // Points the program's block at the binding point, when it has the block: program state,
    // set once per program.
    static void PointProgram(GLuint program);
    // The buffer at the binding point for a draw; Unbind empties the binding point again.
    void Bind() const;
    void Unbind() const;
    void Release();

private:
    GLuint buffer_ = 0;
    int32_t row_ = 0, texels_ = 0;
    bool zero_ = false;  // the buffer holds zeros
};

}  // namespace pipeline
