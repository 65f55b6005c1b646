// The host's own copy of its input into its framebuffer, with no plugin: one full-screen draw
// sampling the input at uv * maxUV. The baseline a plugin's frame time is compared against.
#pragma once

#include "headless/InputTexture.h"

#include <string>

namespace vrk::headless {

class InputCopyPass {
public:
    InputCopyPass() = default;  // no GL until Create
    InputCopyPass(const InputCopyPass&) = delete;
    InputCopyPass& operator=(const InputCopyPass&) = delete;

    bool Create(std::string* error);
    void Release();
    // Draws into the bound draw framebuffer over the current viewport; restores program 0,
    // vertex array 0 and texture unit 0 empty afterwards.
    void Draw(const InputTexture& input);

private:
    uint32_t program_ = 0;
    uint32_t vertexArray_ = 0;
    int maxUvLocation_ = -1;
};

}  // namespace vrk::headless
