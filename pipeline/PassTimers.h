// Opt-in GPU time per pass (FX_PASS_TIMES): eight back-to-back intervals per frame, their
// means printed to standard error every 30 frames. Process-wide; does nothing when off.
#pragma once

// Pass indices, in frame order.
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

void BeginPassTimer(int pass);
void EndFrameTimers();
