// Programs built once per GL context and source set, shared by every instance that asks for
// the same sources, and built a step at a time so that no host call stalls the output.
//
// A request never builds: it queues the program. Each StepProgramBuilds call does a bounded
// amount of work for the current context (at most one link, and one compile unless the link
// was long), needed programs first. Where the driver compiles in parallel (GL_COMPLETION_STATUS_KHR answers false right
// after a link), the cache polls and never waits.
//
// Built programs outlive their last user: a host that makes an instance per clip would
// otherwise rebuild everything each time. They are deleted by ReleaseIdlePrograms (the host's
// deinitialise, with the context current). A context the host destroyed without that leaves
// its entries behind; a new context that reuses its address gets a key of its own from the
// context registry (checked whenever none of the context's programs is in use), and is never
// handed the old names.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <string>

namespace ffglex {

struct ProgramEntry;

enum class ProgramState { Queued, Compiled, Linking, Ready, Failed };

// The entry for these sources in the current context, queued when new; one more reference.
// Null when no context is current. Empty geometry source: no geometry stage.
ProgramEntry* RequestProgram(const std::string& vertex, const std::string& geometry, const std::string& fragment);
// Drops one reference. A built program stays for the next user; one not yet built is dropped.
void ReleaseProgramEntry(ProgramEntry* entry);

ProgramState StateOf(const ProgramEntry* entry);
// The linked program; 0 until ready.
GLuint ProgramName(const ProgramEntry* entry);
// Puts an unbuilt program ahead of those nobody needs yet (first needed, first built).
void NeedProgram(ProgramEntry* entry);
// Builds the program now, whole. Returns its name, or 0 when it failed.
GLuint BuildProgramNow(ProgramEntry* entry);

// One bounded step for the current context: finishes parallel links that completed, links the
// first program in line whose stages are compiled, and compiles the stages of the next.
// Build errors are logged once, with their stage prefix, once the cache's lock is released (the
// host's log function may call back into the plugin). Returns whether anything was done.
bool StepProgramBuilds();
// Programs of the current context not built yet (queued, compiled or linking).
size_t PendingProgramCount();

// Compiles and links (or reuses) the program now: RequestProgram and BuildProgramNow.
// Returns 0 on failure or when no context is current.
GLuint AcquireProgram(const std::string& vertex, const std::string& geometry, const std::string& fragment);

// Deletes the current context's programs that nobody uses, and its marker.
void ReleaseIdlePrograms();

// Programs held for the current context, built or not (for leak checks).
size_t CachedProgramCount();

}  // namespace ffglex
