/*
 * Resident memory is the process working set from GetProcessMemoryInfo; heap use is not measured
 * here and reads 0.
 */
#include "headless/ProcessMemory.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>

namespace vrk::headless {

uint64_t ResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
}

uint64_t HeapInUseBytes() { return 0; }

}  // namespace vrk::headless
