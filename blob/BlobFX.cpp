#include "blob/BlobFX.h"

void BlobFX::DeclareBlobParameters() {
    AddParam(ffglqs::ParamOption::Create("Blob_Source", {"Motion", "Bright", "Person"}, 2));
    AddParam(ffglqs::ParamRange::Create("Threshold", 0.5f, {0.02f, 0.98f}));
    AddParam(ffglqs::ParamRange::Create("Max_Blobs", 1.0f, {1.0f, 16.0f}));
    AddParam(ffglqs::ParamRange::Create("Blob_Smooth", 0.7f, {0.0f, 1.0f}));
}

int BlobFX::BlobSource() const {
    // An option value is its index as a float; anything but "Bright" and "Person" reads motion.
    const float rounded = ParamValue("Blob_Source", 0.0f) + 0.5f;
    int source = rounded >= 1.0f && rounded < 2.0f ? 1 : (rounded >= 2.0f && rounded < 3.0f ? 2 : 0);
    if (source == 2 && ParamValue("Scope", 1.0f) < 0.5f) source = 0;
    return source;
}

void BlobFX::RunDetection(int width, int height, int channel) {
    detector_.Detect(pixels_.data(), width, height, channel, ParamValue("Threshold", 0.5f), ParamValue("Max_Blobs", 8.0f),
                     detections_);
}

void BlobFX::OnFieldsReady() {
    const int w = FieldWidth(), h = FieldHeight();
    if (w <= 0 || h <= 0) return;
    const int source = BlobSource();

    GLint previousPack = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previousPack);
    int width = 0, height = 0, channel = 0;
    // A finished copy gives new detections; otherwise the tracker keeps matching the last ones.
    if (readback_.Collect(pixels_, width, height, channel) == BlobReadback::Result::Ready)
        RunDetection(width, height, channel);
    tracker_.Update(detections_, ParamValue("Blob_Smooth", 0.5f));
    if (!readback_.IsPending()) {
        const GLuint field = source == 0 ? MotionFieldFramebuffer() : MaskFieldFramebuffer();
        readback_.Start(field, w, h, source == 1 ? 3 : 0);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(previousPack));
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
    FXBase::ReleaseGL();
}
