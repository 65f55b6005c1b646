/*
 * Reads resident size from /proc/self/statm and heap use from glibc's mallinfo2, and gives 0 when
 * either is unavailable.
 */
#include "headless/ProcessMemory.h"

#include <cstdio>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vrk::headless {

uint64_t ResidentBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    if (read != 2) return 0;
    // statm counts pages, so the resident count is scaled by the page size.
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

uint64_t HeapInUseBytes() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

}  // namespace vrk::headless
