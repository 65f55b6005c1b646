#include "pipeline/PassTimers.h"

// Timing is not wired up yet: both calls do nothing.
void BeginPassTimer(int) {}
void EndFrameTimers() {}
