// PluginHeapCensus: the replaced operator new and delete, and the attribution of each block.
//   - code ranges of the tracked library and of libstdc++ (dl_iterate_phdr)
//   - attribution: return address, then an unwind for blocks libstdc++ allocates
//   - the block header and every form of operator new and delete
#include "tests/stress/PluginHeapCensus.h"

#include <dlfcn.h>
#include <link.h>
#include <unwind.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vrk::test {
namespace {

// Executable segments of one loaded object. Range bounds are atomics because other threads (the
// driver's) allocate while a test changes the tracked library.
struct CodeRanges {
    static constexpr int kMax = 4;
    std::atomic<uintptr_t> begin[kMax]{}, end[kMax]{};
    std::atomic<int> count{0};

    bool Contains(uintptr_t address) const {
        const int n = count.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i) {
            if (address >= begin[i].load(std::memory_order_relaxed) && address < end[i].load(std::memory_order_relaxed))
                return true;
        }
        return false;
    }
};

CodeRanges g_plugin, g_libstdcxx;
std::atomic<uint32_t> g_session{0};  // 0: not counting; blocks carry the session they counted in
std::atomic<int64_t> g_bytes{0}, g_blocks{0};
std::atomic<uint64_t> g_allocations{0};
thread_local bool t_unwinding = false;

struct RangeQuery {
    uintptr_t base;               // load address wanted, or
    const char* nameFragment;     // a fragment of the object's file name
    CodeRanges* out;
    bool found;
};

int CollectExecutableSegments(dl_phdr_info* info, size_t, void* data) {
    auto* query = static_cast<RangeQuery*>(data);
    const bool match = query->nameFragment != nullptr
                           ? (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, query->nameFragment) != nullptr)
                           : info->dlpi_addr == query->base;
    if (!match) return 0;
    int n = 0;
    for (int i = 0; i < info->dlpi_phnum && n < CodeRanges::kMax; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
        query->out->begin[n].store(info->dlpi_addr + segment.p_vaddr, std::memory_order_relaxed);
        query->out->end[n].store(info->dlpi_addr + segment.p_vaddr + segment.p_memsz, std::memory_order_relaxed);
        ++n;
    }
    query->out->count.store(n, std::memory_order_release);
    query->found = n > 0;
    return 1;
}

bool FindCode(uintptr_t base, const char* nameFragment, CodeRanges& out) {
    out.count.store(0, std::memory_order_release);
    RangeQuery query{base, nameFragment, &out, false};
    dl_iterate_phdr(CollectExecutableSegments, &query);
    return query.found;
}

struct Frames {
    static constexpr int kMax = 24;
    uintptr_t address[kMax];
    int count = 0;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* data) {
    auto* frames = static_cast<Frames*>(data);
    if (frames->count == Frames::kMax) return _URC_END_OF_STACK;
    frames->address[frames->count++] = _Unwind_GetIP(context);
    return _URC_NO_REASON;
}

// For a block libstdc++ allocates: is the first caller outside libstdc++ the tracked library?
// Only these blocks pay for an unwind; the driver's own std::string work mostly does not reach
// here while nothing is tracked.
bool LibstdcxxCalledFromPlugin() {
    if (t_unwinding) return false;  // the unwinder allocating: never the plugin's
    t_unwinding = true;
    Frames frames;
    _Unwind_Backtrace(CollectFrame, &frames);
    t_unwinding = false;
    int i = 0;
    while (i < frames.count && !g_libstdcxx.Contains(frames.address[i] - 1)) ++i;  // our own frames
    while (i < frames.count && g_libstdcxx.Contains(frames.address[i] - 1)) ++i;
    return i < frames.count && g_plugin.Contains(frames.address[i] - 1);
}

// The session a block made from `returnAddress` counts in; 0 when it does not count.
uint32_t CountingSession(const void* returnAddress) {
    const uint32_t session = g_session.load(std::memory_order_acquire);
    if (session == 0) return 0;
    // A return address points past the call, which may be the first byte after a range.
    const uintptr_t caller = reinterpret_cast<uintptr_t>(returnAddress) - 1;
    if (g_plugin.Contains(caller)) return session;
    if (g_libstdcxx.Contains(caller) && LibstdcxxCalledFromPlugin()) return session;
    return 0;
}

// 16 bytes in front of every block, so the default alignment of what follows is kept.
struct alignas(16) BlockHeader {
    uint64_t size;
    uint32_t offset;   // from the start of the underlying malloc block to the user pointer
    uint32_t session;  // counting session, 0 for blocks that do not count
};
static_assert(sizeof(BlockHeader) == 16);

void* Allocate(size_t size, size_t alignment, const void* returnAddress) noexcept {
    const size_t offset = alignment <= sizeof(BlockHeader) ? sizeof(BlockHeader) : alignment;
    if (size > SIZE_MAX - offset) return nullptr;
    void* base = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        base = std::malloc(size + offset);
    } else if (posix_memalign(&base, alignment, size + offset) != 0) {
        base = nullptr;
    }
    if (base == nullptr) return nullptr;
    char* user = static_cast<char*>(base) + offset;
    const uint32_t session = CountingSession(returnAddress);
    new (user - sizeof(BlockHeader)) BlockHeader{size, uint32_t(offset), session};
    if (session != 0) {
        g_bytes.fetch_add(int64_t(size), std::memory_order_relaxed);
        g_blocks.fetch_add(1, std::memory_order_relaxed);
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return user;
}

void* AllocateOrThrow(size_t size, size_t alignment, const void* returnAddress) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = Allocate(size, alignment, returnAddress)) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* AllocateOrNull(size_t size, size_t alignment, const void* returnAddress) noexcept {
    try {
        return AllocateOrThrow(size, alignment, returnAddress);
    } catch (...) {
        return nullptr;
    }
}

void Release(void* user) noexcept {
    if (user == nullptr) return;
    const auto* header = reinterpret_cast<const BlockHeader*>(static_cast<char*>(user) - sizeof(BlockHeader));
    if (header->session != 0 && header->session == g_session.load(std::memory_order_acquire)) {
        g_bytes.fetch_sub(int64_t(header->size), std::memory_order_relaxed);
        g_blocks.fetch_sub(1, std::memory_order_relaxed);
    }
    std::free(static_cast<char*>(user) - header->offset);
}

}  // namespace

bool PluginHeapCensus::Track(const void* codeAddress) {
    Stop();
    Dl_info info{};
    if (dladdr(codeAddress, &info) == 0 || info.dli_fbase == nullptr) return false;
    if (!FindCode(0, "libstdc++", g_libstdcxx)) return false;
    if (!FindCode(reinterpret_cast<uintptr_t>(info.dli_fbase), nullptr, g_plugin)) return false;
    static uint32_t sessions = 0;
    g_bytes.store(0);
    g_blocks.store(0);
    g_allocations.store(0);
    g_session.store(++sessions, std::memory_order_release);
    return true;
}

void PluginHeapCensus::Stop() { g_session.store(0, std::memory_order_release); }

PluginHeap PluginHeapCensus::Now() {
    return {g_bytes.load(std::memory_order_relaxed), g_blocks.load(std::memory_order_relaxed),
            g_allocations.load(std::memory_order_relaxed)};
}

}  // namespace vrk::test

// Every replaceable form. noinline keeps the return address the caller's: an operator new
// inlined into a function of this executable would report that function's caller instead.
#define VRK_CALLER __builtin_return_address(0)
#define VRK_REPLACED __attribute__((noinline))

using vrk::test::AllocateOrNull;
using vrk::test::AllocateOrThrow;
using vrk::test::Release;

VRK_REPLACED void* operator new(size_t n) { return AllocateOrThrow(n, 0, VRK_CALLER); }
VRK_REPLACED void* operator new[](size_t n) { return AllocateOrThrow(n, 0, VRK_CALLER); }
VRK_REPLACED void* operator new(size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n, 0, VRK_CALLER); }
VRK_REPLACED void* operator new[](size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n, 0, VRK_CALLER); }
VRK_REPLACED void* operator new(size_t n, std::align_val_t a) { return AllocateOrThrow(n, size_t(a), VRK_CALLER); }
VRK_REPLACED void* operator new[](size_t n, std::align_val_t a) { return AllocateOrThrow(n, size_t(a), VRK_CALLER); }
VRK_REPLACED void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateOrNull(n, size_t(a), VRK_CALLER);
}
VRK_REPLACED void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateOrNull(n, size_t(a), VRK_CALLER);
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
