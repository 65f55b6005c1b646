// The process-wide pool of reduced-size 8-bit targets, keyed by GL context and size, so that
// instances rendering at one size in one context hold a single target between them. Each
// one clears, draws and uses it within its own render call.
//
// No lock: rendering and GL clean-up calls of all instances come one at a time.
#pragma once

#include <cstddef>

#include "ffgl/ffglex/FFGLContextRegistry.h"
#include "pipeline/RenderTarget.h"

namespace pipeline {

struct PooledTarget {
    ffglex::ContextKey context;  // the GL context current when it was made
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA8;
    int references = 1;
    RenderTarget target;
};

// Points `ref` at an existing GL_RGBA8 target of width x height in the current context,
// sharing a pool entry when one fits; false (and `ref` empty) when none can be made.
bool AcquirePooled(PooledTarget*& ref, int width, int height);
// Drops the reference; the last one releases the target and removes the entry.
void ReleasePooled(PooledTarget*& ref);

// The entries in pool order, for inspection.
size_t PoolEntryCount();
const PooledTarget* PoolEntry(size_t i);

}  // namespace pipeline
