// The heap bytes one plugin library holds, counted exactly. The process's heap in use mixes the
// GL driver's allocations (Mesa, LLVM) with the plugin's and swings by megabytes from one
// reading to the next, more than a small leak adds; this count holds only the plugin's own.
//
// The executable that links PluginHeapCensus.cpp replaces the global operator new and delete,
// and the plugin (which links libstdc++ dynamically) allocates through them. A block counts
// when its caller is the tracked library: either the return address lies in its code, or the
// allocation comes from libstdc++ code (an out-of-line container or stream) whose first caller
// outside libstdc++ is the tracked library. A header in front of every block records whether it
// counted, so its release is matched exactly. Blocks the plugin allocates with malloc, and the
// driver memory its GL objects hold, are outside the count (GLObjectCensus counts the objects).
// Linux only: it finds code by its loaded segments.
#pragma once

#include <cstdint>

namespace vrk::test {

struct PluginHeap {
    int64_t bytes = 0;   // requested bytes of counted blocks not yet released
    int64_t blocks = 0;  // how many such blocks
    uint64_t allocations = 0;  // counted allocations since tracking began, released or not
};

class PluginHeapCensus {
public:
    // Starts counting, from zero, the blocks allocated by the library whose code holds
    // `codeAddress` (its plugMain, say). Blocks counted for an earlier library no longer count.
    // False when that address is in no loaded library.
    static bool Track(const void* codeAddress);
    static void Stop();
    static PluginHeap Now();
};

}  // namespace vrk::test
