/*
 * Reduces an analysis field to its 4 x 4 cell sums on the GPU. Draw checks the input, readies the
 * program and a cols x rows GL_R32F target, then draws one quad with the field bound. Release
 * frees both, and the next Draw makes them again.
 */
#include "blob/BlobCellSums.h"

#include "blob/BlobDetector.h"
#include "glsl/blob_cell_sums.h"
#include "pipeline/PassSupport.h"

bool BlobCellSums::Draw(const ffglex::FFGLScreenQuad& quad, GLuint fieldTexture, int width, int height, int channel) {
    // A 480 x 270 field gives 120 x 67 cells; the last two texel rows belong to no cell.
    const int cols = BlobDetector::CellColumns(width), rows = BlobDetector::CellRows(height);
    if (!fieldTexture || cols == 0 || rows == 0 || (channel != 0 && channel != 3)) return false;
    if (!pipeline::ReadyOnNeed(program_, vrk::glsl::blob_cell_sums)) return false;
    // One float a cell, the format the sums are read back in, so the copy converts nothing.
    if (!target_.IsReady() || target_.GetWidth() != cols || target_.GetHeight() != rows)
        if (!pipeline::Remake(target_, cols, rows, GL_R32F)) return false;
    {
        pipeline::TargetScope scope(target_);
        ffglex::ScopedShaderBinding use(program_.GetGLID());
        program_.Set("field", int(pipeline::kUnitInput));
        program_.Set("alpha", channel == 3 ? 1 : 0);
        pipeline::BindUnit(pipeline::kUnitInput, fieldTexture);
        quad.Draw();
    }
    pipeline::UnbindUnits({pipeline::kUnitInput});
    return true;
}

void BlobCellSums::Release() {
    program_.FreeGLResources();
    target_.Release();
}
