// The wall time of each call into a plugin as its host sees it: from the call into plugMain to
// its answer, with none of the host's own work (state set-up, state checks) inside. Hand Entry()
// to the HostDriver in place of the plugin's plugMain; every call then goes through the timer.
//
// plugMain is a plain function pointer with no room for a context, so each timer takes one of a
// few process-wide slots, each with an entry of its own. With every slot taken, Entry() is the
// plugin's own plugMain and calls go untimed (IsTiming() false). The timer must outlive every
// call made through its entry.
#pragma once

#include "ffgl/FFGLAbi.h"

#include <cstdint>

namespace vrk::headless {

struct TimedCall {
    FFUInt32 code = 0;
    double milliseconds = 0.0;
};

class PlugMainTimer {
public:
    // Seconds on a steady clock; tests pass their own to make call times exact.
    using Clock = double (*)();
    static constexpr int kSlots = 4;

    explicit PlugMainTimer(FFPlugMainFunc plugMain, Clock clock = nullptr);
    ~PlugMainTimer();
    PlugMainTimer(const PlugMainTimer&) = delete;
    PlugMainTimer& operator=(const PlugMainTimer&) = delete;

    FFPlugMainFunc Entry() const { return entry_; }
    bool IsTiming() const { return slot_ >= 0; }
    // The latest call that returned; code 0 and 0 ms before the first.
    TimedCall Last() const { return last_; }
    uint64_t Calls() const { return calls_; }

    // For the slot entries only.
    FFMixed TimeCall(FFUInt32 code, FFMixed input, FFInstanceID instance);

private:
    FFPlugMainFunc plugMain_;
    Clock clock_;
    int slot_ = -1;
    FFPlugMainFunc entry_;
    TimedCall last_;
    uint64_t calls_ = 0;
};

}  // namespace vrk::headless
