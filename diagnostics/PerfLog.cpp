#include "diagnostics/PerfLog.h"

// Logging is not wired up yet: every call does nothing.
void PerfLog::FrameBegin() {}
void PerfLog::FrameEnd(uint32_t, uint32_t, float) {}
void PerfLog::Release() {}
