// Opt-in GPU time per pass (FX_PASS_TIMES): eight back-to-back intervals per frame, their
// means printed to standard error every 30 frames. Process-wide; does nothing when off.
#pragma once

#include <string>

// The frame's timed intervals, in frame order; every pass of the frame runs in one of them.
enum PassIndex : int {
    kPassStab = 0,
    kPassFields = 1,
    kPassHist = 2,
    kPassPre = 3,
    kPassState = 4,
    kPassMain = 5,
    kPassBlit = 6,
    kPassDebris = 7,
};
inline constexpr int kPassIntervals = 8;
// Their names in the report line.
inline constexpr const char* kPassLabels[kPassIntervals] = {"stab",  "fields", "hist", "pre",
                                                            "state", "main",   "blit", "debris"};

// Query names are kept per GL context, so instances in contexts that share no objects each
// time their own frames.
void BeginPassTimer(int pass);
void EndFrameTimers();
// GL clean-up: deletes the current context's query names (made again on its next timed frame).
void ReleasePassTimers();

// For tests and tools.
// Whether FX_PASS_TIMES existed (with any value) when the library was loaded.
bool PassTimingOn();
// Whether any GL query has been made for the pass timing in this process.
bool PassTimerQueriesMade();
// The report line for the given per-frame means in milliseconds, in pass order.
std::string FormatPassTimesLine(const double meansMs[kPassIntervals]);
