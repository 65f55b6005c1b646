/*
 * Reads back the host's output framebuffer and its first input texture from GL into member
 * buffers, then compares them byte for byte. The output is read at its own size and the input
 * texture whole, padding included. Each output row is compared with the start of the matching
 * texture row.
 */
#include "headless/PlainInputProbe.h"

#include <GL/glew.h>

#include <cstring>

namespace vrk::headless {

bool PlainInputProbe::OutputIsPlainInput(HostDriver& driver) {
    HostFramebuffer& output = driver.Output();
    const InputTexture& input = driver.Input(0);
    if (driver.InputCount() == 0 || output.Format() != FramebufferFormat::RGBA8 || input.Width() != output.Width() ||
        input.Height() != output.Height())
        return false;
    // resize keeps the vectors' capacity between calls, so same-sized frames allocate only once.
    const size_t rowBytes = size_t{output.Width()} * 4;
    output_.resize(rowBytes * output.Height());
    input_.resize(size_t{input.HardwareWidth()} * input.HardwareHeight() * 4);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, output.Name());
    glReadPixels(0, 0, static_cast<GLsizei>(output.Width()), static_cast<GLsizei>(output.Height()), GL_RGBA,
                 GL_UNSIGNED_BYTE, output_.data());
    glBindTexture(GL_TEXTURE_2D, input.Handle());
    // glGetTexImage writes the whole level, HardwareWidth x HardwareHeight, which is why input_
    // has that size rather than the picture's.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, input_.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    // The picture sits in the texture's bottom-left corner, rows as long as the padded width.
    const size_t inputRowBytes = size_t{input.HardwareWidth()} * 4;
    // Take a 100-wide picture in a 128-wide texture: row 1 starts at byte 400 of the output and
    // byte 512 of the texture. Only the first 400 bytes of each texture row are compared.
    for (uint32_t y = 0; y < output.Height(); ++y)
        if (std::memcmp(output_.data() + y * rowBytes, input_.data() + y * inputRowBytes, rowBytes) != 0) return false;
    return true;
}

}  // namespace vrk::headless
