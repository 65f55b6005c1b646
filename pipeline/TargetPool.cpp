#include "pipeline/TargetPool.h"

#include <algorithm>
#include <vector>

#include "ffgl/ffglex/FFGLContextRegistry.h"

namespace pipeline {

namespace {

// Made on first use and never destroyed: entries may outlive static destruction order.
std::vector<PooledTarget*>& Pool() {
    static auto* pool = new std::vector<PooledTarget*>();
    return *pool;
}

bool Matches(const PooledTarget& e, const ffglex::ContextKey& context, int width, int height) {
    return e.context == context && e.width == width && e.height == height && e.format == GL_RGBA8 &&
           e.target.IsReady();
}

}  // namespace

bool AcquirePooled(PooledTarget*& ref, int width, int height) {
    if (ref && Matches(*ref, ffglex::CurrentContextKey(), width, height)) return true;
    ReleasePooled(ref);
    // Only here, where a target is shared or made, is the context checked: a target made in a
    // destroyed context is never shared with a new one at its address.
    const ffglex::ContextKey context = ffglex::CheckedContextKey();
    for (PooledTarget* e : Pool()) {
        if (Matches(*e, context, width, height)) {
            ++e->references;
            ref = e;
            return true;
        }
    }
    auto* entry = new PooledTarget{context, width, height, GL_RGBA8, 1, {}};
    if (!entry->target.Initialise(width, height, GL_RGBA8)) {
        entry->target.Release();
        delete entry;
        return false;
    }
    Pool().push_back(entry);
    ref = entry;
    return true;
}

void ReleasePooled(PooledTarget*& ref) {
    if (!ref) return;
    PooledTarget* entry = ref;
    ref = nullptr;
    if (--entry->references > 0) return;
    auto& pool = Pool();
    pool.erase(std::remove(pool.begin(), pool.end(), entry), pool.end());
    entry->target.Release();
    delete entry;
}

size_t PoolEntryCount() { return Pool().size(); }

const PooledTarget* PoolEntry(size_t i) { return i < Pool().size() ? Pool()[i] : nullptr; }

}  // namespace pipeline
