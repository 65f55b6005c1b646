/*
 * Uploads the built-in pictures by the driver's input count, the clip into input 0 and the bars
 * into input 1, reusing one buffer between uploads.
 */
#include "headless/cli/BuiltInInputs.h"

namespace vrk::headless::cli {

void BuiltInInputs::Upload(HostDriver& driver, uint64_t frame) {
    const uint32_t inputs = driver.InputCount();
    if (inputs >= 1) {
        clip_.RenderFrame(frame, picture_.data());
        driver.UploadInput(0, picture_.data());
    }
    if (inputs >= 2) {
        bars_.RenderFrame(frame, picture_.data());
        driver.UploadInput(1, picture_.data());
    }
}

}  // namespace vrk::headless::cli
