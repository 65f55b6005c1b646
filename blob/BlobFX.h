// The blob-tracking layer between the framework and an effect: once per frame it reads an
// analysis field back (never waiting for the GPU), finds the subject's regions, keeps up to
// sixteen tracks with stable ids and gives them to the effect's main program as `blobBox`,
// `blobInfo` and `blobCount`.
#pragma once

#include <vector>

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

protected:
    // The four parameters the layer reads, for the effect to declare first:
    // Blob_Source, Threshold, Max_Blobs, Blob_Smooth.
    void DeclareBlobParameters();

private:
    std::vector<float> pixels_;
    std::vector<BlobDetection> detections_;
    BlobDetector detector_;
    BlobTracker tracker_;
    BlobReadback readback_;
};
