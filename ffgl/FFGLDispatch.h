// The answers behind plugMain: every FFGL function code, for the registered plugin.
#pragma once

#include "ffgl/FFGLAbi.h"

// Never throws; a failure is the answer -1 (or null where a pointer is asked for).
FFMixed DispatchPlugMain(FFUInt32 code, FFMixed input, FFInstanceID instance) noexcept;
