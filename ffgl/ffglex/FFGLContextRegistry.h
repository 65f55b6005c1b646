// Who the current GL context is, for everything the process keeps per context: the program
// cache, the shared target pool and the pass timers.
//
// A context is known by its address (the platform's context handle) and a serial number given
// when that address was first seen. A host may destroy a context without telling its plugins
// and make a new one at the same address; names made in the old context mean other objects, or
// nothing, in the new one. The check tells them apart: each context known here holds a small
// marker buffer with random contents that only it holds, and a context at a known address
// whose marker does not read back as written is a new one, which gets a new serial. What was
// kept under the old key then never matches again, and its names are forgotten, never deleted.
//
// The registry guards its own list: instances may be made on several threads while others
// render. It calls nothing outside itself while it holds its lock.
#pragma once

#include <cstdint>

namespace ffglex {

struct ContextKey {
    void* address = nullptr;  // null: no context is current
    uint64_t serial = 0;

    explicit operator bool() const { return address != nullptr; }
    bool operator==(const ContextKey&) const = default;
    // Another key at this key's address: a context that has since been replaced.
    bool Replaces(const ContextKey& older) const { return address == older.address && serial != older.serial; }
};

// The current context's key as last checked: cheap enough for every frame.
ContextKey CurrentContextKey();
// The current context's key after its marker is checked (and written on first sight): a new
// context at the address of a destroyed one gets a new key here. Reads a buffer back, so it
// belongs where something is made, not in steady frames.
ContextKey CheckedContextKey();
// Deletes the current context's marker and forgets its key: nothing of it is kept any more (the
// host's deinitialise). Its next check gives it a new key.
void ForgetCurrentContext();

}  // namespace ffglex
