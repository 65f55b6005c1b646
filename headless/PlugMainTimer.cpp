/*
 * Times plugin calls by giving each PlugMainTimer one of four process-wide slots. SlotEntry<N> is
 * a distinct function per slot, so a bare function pointer still finds its timer through g_slots.
 * The constructor claims the first free slot under g_slotMutex, and the destructor frees it.
 */
#include "headless/PlugMainTimer.h"

#include <chrono>
#include <mutex>

namespace vrk::headless {
namespace {

// Serialises slot claims in the constructor and releases in the destructor.
std::mutex g_slotMutex;
PlugMainTimer* g_slots[PlugMainTimer::kSlots] = {};

template <int Slot>
FFMixed FFGL_CALL SlotEntry(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    return g_slots[Slot]->TimeCall(code, input, instance);
}

// Entry s reaches g_slots[s]; the list must hold one SlotEntry per slot, kSlots in all.
constexpr FFPlugMainFunc kSlotEntries[PlugMainTimer::kSlots] = {SlotEntry<0>, SlotEntry<1>, SlotEntry<2>, SlotEntry<3>};

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// entry_ starts as the plugin's own plugMain. With all four slots taken it stays that, and slot_
// stays -1.
PlugMainTimer::PlugMainTimer(FFPlugMainFunc plugMain, Clock clock)
    : plugMain_(plugMain), clock_(clock != nullptr ? clock : SteadySeconds), entry_(plugMain) {
    const std::lock_guard<std::mutex> lock(g_slotMutex);
    for (int s = 0; s < kSlots; ++s) {
        if (g_slots[s] == nullptr) {
            g_slots[s] = this;
            slot_ = s;
            entry_ = kSlotEntries[s];
            return;
        }
    }
}

PlugMainTimer::~PlugMainTimer() {
    if (slot_ < 0) return;
    const std::lock_guard<std::mutex> lock(g_slotMutex);
    g_slots[slot_] = nullptr;
}

FFMixed PlugMainTimer::TimeCall(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    const double start = clock_();
    const FFMixed answer = plugMain_(code, input, instance);
    // The clock gives seconds, scaled to milliseconds: a call from 2.000 s to 2.0035 s records 3.5
    // ms. last_ and calls_ change only after plugMain returns.
    last_ = {code, (clock_() - start) * 1000.0};
    ++calls_;
    return answer;
}

}  // namespace vrk::headless
