// The blob-tracking layer between the framework and an effect: once per frame it reads an
// analysis field's 4 x 4 cell sums back (made on the GPU, never waiting for it), finds the
// subject's regions, keeps up to sixteen tracks with stable ids and gives them to the
// effect's main program as `blobBox`, `blobInfo` and `blobCount`.
#pragma once

#include <vector>

#include "blob/BlobCellSums.h"
#include "blob/BlobDetector.h"
#include "blob/BlobReadback.h"
#include "blob/BlobTracker.h"
#include "framework/FXBase.h"

class BlobFX : public FXBase {
public:
    BlobFX() = default;

    void ReleaseGL() override;
    void OnMainUniforms(ffglex::FFGLShader& program) override;
    void OnFieldsReady() override;

    const std::vector<BlobTrack>& Tracks() const { return tracker_.Tracks(); }
    const std::vector<BlobDetection>& Detections() const { return detections_; }

    // On (the default), the GPU reduces the field to its cell sums and only those are copied
    // back; off, the whole field is copied, as it is anyway until the reduction's program is
    // built. Both give the same detections; the switch lets a comparison run both.
    void SetCellSumsOnGpu(bool on) { cellSumsOnGpu_ = on; }
    // Whether the copy in flight (or the last one started) holds the cell sums.
    bool CopyingCellSums() const { return readback_.Started().components == 1; }

protected:
    // The four parameters the layer reads, for the effect to declare first:
    // Blob_Source, Threshold, Max_Blobs, Blob_Smooth.
    void DeclareBlobParameters();

private:
    void StartCopy(int source, int width, int height);

    std::vector<float> copied_;  // the last copy: cell sums, or the whole field
    std::vector<BlobDetection> detections_;
    BlobDetector detector_;
    BlobTracker tracker_;
    BlobReadback readback_;
    BlobCellSums cellSums_;
    bool cellSumsOnGpu_ = true;
};
