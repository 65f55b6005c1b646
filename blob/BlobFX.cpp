#include "blob/BlobFX.h"

#include <algorithm>
#include <string>

#include "pipeline/FrameParameters.h"

namespace {

// The layer's parameters, which the effect declares first: the defaults they are declared
// with, and what the layer reads for an effect that has none of them, or a value that is no
// number. They make one group: what the bolts' start follows.
constexpr std::string_view kTrackingGroup = "Tracking";
constexpr const char* kBlobSourceLabels[] = {"Motion", "Bright", "Person"};
constexpr pipeline::FrameParam kBlobSource{"Blob_Source", kTrackingGroup, 2.0f, 0.0f, 0.0f, 1.0f, kBlobSourceLabels};
constexpr pipeline::FrameParam kThreshold{"Threshold", kTrackingGroup, 0.5f, 0.5f, 0.02f, 0.98f};
constexpr pipeline::FrameParam kMaxBlobs{"Max_Blobs", kTrackingGroup, 1.0f, 8.0f, 1.0f, 16.0f};
constexpr pipeline::FrameParam kBlobSmooth{"Blob_Smooth", kTrackingGroup, 0.7f, 0.5f};

// Read once per frame.
struct BlobParameters {
    int source = 0;  // 0 motion history, 1 brightness, 2 person mask
    float threshold = kThreshold.fallback;
    float maxBlobs = kMaxBlobs.fallback;
    float smooth = kBlobSmooth.fallback;

    static BlobParameters Read(const ffglqs::Plugin& plugin) {
        const auto read = [&](const pipeline::FrameParam& p) { return pipeline::ParamValueOr(plugin, p.name, p.fallback); };
        BlobParameters b;
        // An option value is its index as a float; anything but "Bright" and "Person" reads motion.
        const float rounded = read(kBlobSource) + 0.5f;
        b.source = rounded >= 1.0f && rounded < 2.0f ? 1 : (rounded >= 2.0f && rounded < 3.0f ? 2 : 0);
        // "Person" over a full frame reads motion.
        if (b.source == 2 && read(pipeline::kScope) < 0.5f) b.source = 0;
        b.threshold = read(kThreshold);
        b.maxBlobs = read(kMaxBlobs);
        b.smooth = read(kBlobSmooth);
        return b;
    }
};

}  // namespace

void BlobFX::DeclareBlobParameters() {
    for (const pipeline::FrameParam* p : {&kBlobSource, &kThreshold, &kMaxBlobs, &kBlobSmooth}) DeclareParam(*p);
}

void BlobFX::OnFieldsReady() {
    const int w = FieldWidth(), h = FieldHeight();
    if (w <= 0 || h <= 0) return;
    const BlobParameters params = BlobParameters::Read(*this);
    BlobReadback::Layout copy;
    // A finished copy gives new detections; otherwise the tracker keeps matching the last ones.
    if (readback_.Collect(copied_, copy) == BlobReadback::Result::Ready) {
        if (copy.components == 1)
            detector_.DetectCells(copied_.data(), copy.width, copy.height, params.threshold, params.maxBlobs,
                                  detections_);
        else
            detector_.Detect(copied_.data(), copy.width, copy.height, copy.channel, params.threshold, params.maxBlobs,
                             detections_);
    }
    tracker_.Update(detections_, params.smooth);
    if (!readback_.IsPending()) StartCopy(params.source, w, h);
}

void BlobFX::StartCopy(int source, int width, int height) {
    // "Motion" reads the motion history (r); "Bright" the mask field's luma (a), "Person" its
    // mask (r).
    const bool motion = source == 0;
    const int channel = source == 1 ? 3 : 0;
    const GLuint texture = motion ? MotionFieldTexture() : MaskFieldTexture();
    if (cellSumsOnGpu_ && cellSums_.Draw(quad, texture, width, height, channel)) {
        readback_.Start(cellSums_.Framebuffer(), {cellSums_.Columns(), cellSums_.Rows(), 1, channel});
        return;
    }
    // Over the frames that build the reduction's program, or where it cannot be had, the whole
    // field comes back and the detector adds up its cells itself, to the same sums.
    readback_.Start(motion ? MotionFieldFramebuffer() : MaskFieldFramebuffer(), {width, height, 4, channel});
}

void BlobFX::OnMainUniforms(ffglex::FFGLShader& program) {
    float boxes[BlobTracker::kMaxTracks][4] = {};
    float info[BlobTracker::kMaxTracks][4] = {};
    const auto& tracks = tracker_.Tracks();
    const size_t count = std::min(tracks.size(), BlobTracker::kMaxTracks);
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) boxes[i][c] = tracks[i].box[c];
        info[i][0] = tracks[i].alpha;
        info[i][1] = float(tracks[i].id);
        info[i][2] = tracks[i].area;
        info[i][3] = tracks[i].age;
    }
    // A program without these uniforms gets -1 and the upload is skipped.
    if (GLint l = program.FindUniform("blobBox"); l >= 0) glUniform4fv(l, GLsizei(BlobTracker::kMaxTracks), &boxes[0][0]);
    if (GLint l = program.FindUniform("blobInfo"); l >= 0) glUniform4fv(l, GLsizei(BlobTracker::kMaxTracks), &info[0][0]);
    if (GLint l = program.FindUniform("blobCount"); l >= 0) glUniform1i(l, GLint(count));
}

void BlobFX::ReleaseGL() {
    // Tracks, ids and detections outlive the GL objects: a new context continues them.
    readback_.Release();
    cellSums_.Release();
    FXBase::ReleaseGL();
}
