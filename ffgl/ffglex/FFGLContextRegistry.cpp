/*
 * Keeps a mutex-guarded list of records, one per context address, each holding a key and a marker
 * buffer. CurrentContextKey only looks up a record or adds one. CheckedContextKey also reads the
 * marker back. When the marker no longer matches, it gives the record a new serial and writes a
 * fresh marker. ForgetCurrentContext deletes the marker only if it still belongs to this context,
 * then drops the record. Every GL call made here acts on the current context while the lock is
 * held.
 */
#include "ffgl/ffglex/FFGLContextRegistry.h"

#include <GL/glew.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "platform/CurrentContext.h"

namespace ffglex {

namespace {

struct ContextRecord {
    ContextKey key;
    GLuint marker = 0;  // 0 until the context is first checked
    uint64_t nonce[2] = {0, 0};
};

std::mutex g_mutex;
std::vector<ContextRecord> g_records;
uint64_t g_serials = 0;

uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The marker's bytes go through the copy-write and copy-read bindings, which are put back.
void WriteMarker(ContextRecord& record) {
    // Seeded once from the clock, then mixed with each context's address on every write, so a
    // marker's contents depend on both time and address.
    static uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= reinterpret_cast<uintptr_t>(record.key.address);
    record.nonce[0] = SplitMix(seed);
    record.nonce[1] = SplitMix(seed);
    GLint previous = 0;
    glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &previous);
    glGenBuffers(1, &record.marker);
    glBindBuffer(GL_COPY_WRITE_BUFFER, record.marker);
    glBufferData(GL_COPY_WRITE_BUFFER, sizeof(record.nonce), record.nonce, GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, GLuint(previous));
}

bool MarkerHolds(const ContextRecord& record) {
    // glIsBuffer is false when the name means nothing in the current context. A buffer of any size
    // other than the 16 bytes written is not the marker, and its data is not read.
    if (!record.marker || !glIsBuffer(record.marker)) return false;
    GLint previous = 0;
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
    glBindBuffer(GL_COPY_READ_BUFFER, record.marker);
    GLint size = 0;
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    uint64_t read[2] = {0, 0};
    if (size == GLint(sizeof(read))) glGetBufferSubData(GL_COPY_READ_BUFFER, 0, sizeof(read), read);
    glBindBuffer(GL_COPY_READ_BUFFER, GLuint(previous));
    return size == GLint(sizeof(read)) && read[0] == record.nonce[0] && read[1] == record.nonce[1];
}

ContextRecord* Find(void* address) {
    for (ContextRecord& r : g_records)
        if (r.key.address == address) return &r;
    return nullptr;
}

ContextRecord& Known(void* address) {
    if (ContextRecord* r = Find(address)) return *r;
    ContextRecord& r = g_records.emplace_back();
    // Serials are never reused: the first address seen gets 1, and a later replacement at that
    // address takes the next count, such as 2.
    r.key = {address, ++g_serials};
    return r;
}

}  // namespace

ContextKey CurrentContextKey() {
    void* address = vrk::platform::CurrentGLContextKey();
    if (!address) return {};
    std::lock_guard lock(g_mutex);
    return Known(address).key;
}

ContextKey CheckedContextKey() {
    void* address = vrk::platform::CurrentGLContextKey();
    if (!address) return {};
    std::lock_guard lock(g_mutex);
    ContextRecord& record = Known(address);
    if (record.marker && !MarkerHolds(record)) {
        // Another context at this address: the old marker's name is not this context's to delete.
        record.key.serial = ++g_serials;
        record.marker = 0;
    }
    if (!record.marker) WriteMarker(record);
    return record.key;
}

void ForgetCurrentContext() {
    void* address = vrk::platform::CurrentGLContextKey();
    if (!address) return;
    std::lock_guard lock(g_mutex);
    for (auto it = g_records.begin(); it != g_records.end(); ++it) {
        if (it->key.address != address) continue;
        // A marker that fails the check is a name in some other context, so only one that still
        // holds is deleted.
        if (it->marker && MarkerHolds(*it)) glDeleteBuffers(1, &it->marker);
        g_records.erase(it);
        return;
    }
}

}  // namespace ffglex
