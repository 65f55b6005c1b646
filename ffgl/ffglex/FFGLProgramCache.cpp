#include "ffgl/ffglex/FFGLProgramCache.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>
#include <vector>

#include "ffgl/FFGLLog.h"
#include "ffgl/ffglex/FFGLContextRegistry.h"

#ifndef GL_COMPLETION_STATUS_KHR
#define GL_COMPLETION_STATUS_KHR 0x91B1
#endif

namespace ffglex {

// Sources are kept only until their stages are compiled; after that the entry is known by two
// independent 64-bit hashes of the three texts and their lengths.
struct SourceKey {
    uint64_t a = 0, b = 0;
    size_t length = 0;
    bool operator==(const SourceKey& o) const { return a == o.a && b == o.b && length == o.length; }
};

struct ProgramEntry {
    ContextKey context;
    SourceKey key;
    std::string sources[3];  // vertex, geometry, fragment; emptied once compiled
    GLuint shaders[3] = {0, 0, 0};
    GLuint program = 0;
    ProgramState state = ProgramState::Queued;
    bool compileChecked = false;
    int references = 0;
    uint64_t requested = 0;  // order of first request
    uint64_t needed = 0;     // order of first need; 0 while nobody needs it
};

namespace {

constexpr GLenum kStages[3] = {GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER};
constexpr std::chrono::milliseconds kCompileAfterLinkWithin{20};

// What the cache knows of one context: whether its driver compiles in parallel.
struct ContextRecord {
    ContextKey context;
    bool parallel = false;
};

// Hosts may create instances from several threads; the cache is the one shared structure
// they all touch.
std::mutex g_mutex;
std::list<ProgramEntry> g_entries;  // stable addresses: instances hold pointers
std::vector<ContextRecord> g_contexts;
uint64_t g_sequence = 0;

// A build error found while the cache is locked. It is sent once the lock is released: the
// host's log function may call back into the plugin, and so into the cache.
struct BuildReport {
    const char* prefix;
    std::string log;
};
using BuildReports = std::vector<BuildReport>;

// The cache's lock for calls that may find build errors; they are logged after unlocking.
class LockReportingBuilds {
public:
    LockReportingBuilds() : lock_(g_mutex) {}
    ~LockReportingBuilds() {
        lock_.unlock();
        for (const BuildReport& r : reports_) LogMessage(r.prefix, r.log.c_str());
    }
    LockReportingBuilds(const LockReportingBuilds&) = delete;
    LockReportingBuilds& operator=(const LockReportingBuilds&) = delete;
    BuildReports& Reports() { return reports_; }

private:
    std::unique_lock<std::mutex> lock_;
    BuildReports reports_;
};

uint64_t Fnv1a(uint64_t h, std::string_view text) {
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return (h ^ 0xFFu) * 1099511628211ull;  // a separator, so moved boundaries differ
}

SourceKey KeyOf(const std::string& vertex, const std::string& geometry, const std::string& fragment) {
    SourceKey key;
    key.a = 14695981039346656037ull;
    for (const std::string* s : {&vertex, &geometry, &fragment}) key.a = Fnv1a(key.a, *s);
    const std::hash<std::string_view> hash;
    key.b = hash(vertex) * 31 + hash(geometry);
    key.b = key.b * 1000003 ^ hash(fragment);
    key.length = vertex.size() * 3 + geometry.size() * 5 + fragment.size() * 7;
    return key;
}

bool HasParallelCompile() {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name && (std::strcmp(name, "GL_KHR_parallel_shader_compile") == 0 ||
                     std::strcmp(name, "GL_ARB_parallel_shader_compile") == 0))
            return true;
    }
    return false;
}

ContextRecord* FindRecord(const ContextKey& context) {
    for (ContextRecord& r : g_contexts)
        if (r.context == context) return &r;
    return nullptr;
}

// Entries of a context that another one has replaced at its address: their names belong to
// nobody here, so they are forgotten, never deleted.
void ForgetReplaced(const ContextKey& current) {
    g_entries.remove_if([&](const ProgramEntry& e) { return current.Replaces(e.context); });
    std::erase_if(g_contexts, [&](const ContextRecord& r) { return current.Replaces(r.context); });
}

bool InUse(const ContextKey& context) {
    for (const ProgramEntry& e : g_entries)
        if (e.context == context && e.references > 0) return true;
    return false;
}

// The current context's key, checked while none of its programs is in use: it may then be a
// new context at a destroyed one's address, whose programs must all be built afresh.
ContextKey CurrentContext() {
    const ContextKey key = CurrentContextKey();
    if (!key || InUse(key)) return key;
    const ContextKey checked = CheckedContextKey();
    ForgetReplaced(checked);
    return checked;
}

ContextRecord& RecordFor(const ContextKey& context) {
    if (ContextRecord* r = FindRecord(context)) return *r;
    ContextRecord record;
    record.context = context;
    record.parallel = HasParallelCompile();
    g_contexts.push_back(record);
    return g_contexts.back();
}

std::string InfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    isProgram ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 1), '\0');
    GLsizei written = 0;
    isProgram ? glGetProgramInfoLog(object, length, &written, log.data())
              : glGetShaderInfoLog(object, length, &written, log.data());
    log.resize(size_t(written > 0 ? written : 0));
    return log;
}

const char* StagePrefix(GLenum stage) {
    switch (stage) {
        case GL_VERTEX_SHADER: return "Vertex Shader error: ";
        case GL_GEOMETRY_SHADER: return "Geometry Shader error: ";
        default: return "Fragment Shader error: ";
    }
}

void DeleteObjects(ProgramEntry& e) {
    for (GLuint& s : e.shaders) {
        if (s) glDeleteShader(s);
        s = 0;
    }
    if (e.program) glDeleteProgram(e.program);
    e.program = 0;
}

void Fail(ProgramEntry& e) {
    DeleteObjects(e);
    for (std::string& s : e.sources) std::string().swap(s);
    e.state = ProgramState::Failed;
}

void CompileStages(ProgramEntry& e) {
    for (int i = 0; i < 3; ++i) {
        if (i == 1 && e.sources[i].empty()) continue;
        e.shaders[i] = glCreateShader(kStages[i]);
        if (!e.shaders[i]) continue;  // reported as a failed stage when checked
        const char* text = e.sources[i].c_str();
        glShaderSource(e.shaders[i], 1, &text, nullptr);
        glCompileShader(e.shaders[i]);
    }
    for (std::string& s : e.sources) std::string().swap(s);
    e.state = ProgramState::Compiled;
}

bool Complete(const ContextRecord& record, GLuint object, bool isProgram) {
    if (!record.parallel) return true;
    GLint done = GL_TRUE;
    isProgram ? glGetProgramiv(object, GL_COMPLETION_STATUS_KHR, &done)
              : glGetShaderiv(object, GL_COMPLETION_STATUS_KHR, &done);
    return done != GL_FALSE;
}

// Whether every stage compiled; reports and fails the entry at the first that did not.
bool CheckStages(ProgramEntry& e, BuildReports& reports) {
    if (e.compileChecked) return true;
    for (int i = 0; i < 3; ++i) {
        if (i == 1 && !e.shaders[i]) continue;
        GLint ok = GL_FALSE;
        if (e.shaders[i]) glGetShaderiv(e.shaders[i], GL_COMPILE_STATUS, &ok);
        if (!ok) {
            std::string log = e.shaders[i] ? InfoLog(e.shaders[i], false) : std::string();
            Fail(e);
            reports.push_back({StagePrefix(kStages[i]), std::move(log)});
            return false;
        }
    }
    e.compileChecked = true;
    return true;
}

void FinishLink(ProgramEntry& e, BuildReports& reports) {
    GLint ok = GL_FALSE;
    glGetProgramiv(e.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        // Link errors carry the fragment prefix: that is where the host's user looks.
        std::string log = InfoLog(e.program, true);
        Fail(e);
        reports.push_back({StagePrefix(GL_FRAGMENT_SHADER), std::move(log)});
        return;
    }
    e.state = ProgramState::Ready;
}

void StartLink(const ContextRecord& record, ProgramEntry& e, BuildReports& reports) {
    if (!CheckStages(e, reports)) return;
    e.program = glCreateProgram();
    for (GLuint s : e.shaders)
        if (s) glAttachShader(e.program, s);
    glLinkProgram(e.program);
    // The link has taken what it needs from the stages; they go now.
    for (GLuint& s : e.shaders) {
        if (!s) continue;
        glDetachShader(e.program, s);
        glDeleteShader(s);
        s = 0;
    }
    e.state = ProgramState::Linking;
    if (Complete(record, e.program, true)) FinishLink(e, reports);
}

bool Pending(const ProgramEntry& e) {
    return e.state == ProgramState::Queued || e.state == ProgramState::Compiled || e.state == ProgramState::Linking;
}

// Needed programs in the order they were first needed, then the others in request order.
ProgramEntry* NextInLine(const ContextKey& context, const ProgramEntry* skip) {
    ProgramEntry* best = nullptr;
    auto before = [](const ProgramEntry& a, const ProgramEntry& b) {
        if ((a.needed != 0) != (b.needed != 0)) return a.needed != 0;
        return a.needed != 0 ? a.needed < b.needed : a.requested < b.requested;
    };
    for (ProgramEntry& e : g_entries) {
        if (e.context != context || &e == skip) continue;
        if (e.state != ProgramState::Queued && e.state != ProgramState::Compiled) continue;
        if (!best || before(e, *best)) best = &e;
    }
    return best;
}

// Finishes an entry now, waiting for the driver where it must.
GLuint BuildWhole(ProgramEntry& e, BuildReports& reports) {
    const ContextRecord* record = FindRecord(e.context);
    if (!record || e.context != CurrentContextKey()) return 0;
    if (e.state == ProgramState::Queued) CompileStages(e);
    if (e.state == ProgramState::Compiled) {
        ContextRecord blocking = *record;
        blocking.parallel = false;  // asking for the status waits for the driver
        StartLink(blocking, e, reports);
    }
    if (e.state == ProgramState::Linking) FinishLink(e, reports);
    return e.state == ProgramState::Ready ? e.program : 0;
}

}  // namespace

ProgramEntry* RequestProgram(const std::string& vertex, const std::string& geometry, const std::string& fragment) {
    const SourceKey key = KeyOf(vertex, geometry, fragment);
    std::lock_guard lock(g_mutex);
    const ContextKey context = CurrentContext();
    if (!context) return nullptr;
    RecordFor(context);
    for (ProgramEntry& e : g_entries) {
        // A failed program stays failed for everyone holding it: built and reported once.
        if (e.context == context && e.key == key) {
            ++e.references;
            return &e;
        }
    }
    ProgramEntry& e = g_entries.emplace_back();
    e.context = context;
    e.key = key;
    e.sources[0] = vertex;
    e.sources[1] = geometry;
    e.sources[2] = fragment;
    e.references = 1;
    e.requested = ++g_sequence;
    return &e;
}

void ReleaseProgramEntry(ProgramEntry* entry) {
    if (!entry) return;
    std::lock_guard lock(g_mutex);
    if (--entry->references > 0 || entry->state == ProgramState::Ready) return;
    // Not built (or failed): nothing worth keeping. Its objects can only go in its context.
    if (entry->context == CurrentContextKey()) DeleteObjects(*entry);
    g_entries.remove_if([entry](const ProgramEntry& e) { return &e == entry; });
}

ProgramState StateOf(const ProgramEntry* entry) {
    if (!entry) return ProgramState::Failed;
    std::lock_guard lock(g_mutex);
    return entry->state;
}

GLuint ProgramName(const ProgramEntry* entry) {
    if (!entry) return 0;
    std::lock_guard lock(g_mutex);
    return entry->state == ProgramState::Ready ? entry->program : 0;
}

void NeedProgram(ProgramEntry* entry) {
    if (!entry) return;
    std::lock_guard lock(g_mutex);
    if (entry->needed == 0 && Pending(*entry)) entry->needed = ++g_sequence;
}

GLuint BuildProgramNow(ProgramEntry* entry) {
    if (!entry) return 0;
    LockReportingBuilds lock;
    return BuildWhole(*entry, lock.Reports());
}

bool StepProgramBuilds() {
    const ContextKey context = CurrentContextKey();
    if (!context) return false;
    LockReportingBuilds lock;
    const ContextRecord* record = FindRecord(context);
    if (!record) return false;
    bool did = false;
    for (ProgramEntry& e : g_entries) {
        if (e.context == context && e.state == ProgramState::Linking && Complete(*record, e.program, true)) {
            FinishLink(e, lock.Reports());
            did = true;
        }
    }
    ProgramEntry* head = NextInLine(context, nullptr);
    if (!head) return did;
    const auto start = std::chrono::steady_clock::now();
    ProgramEntry* linked = nullptr;
    if (head->state == ProgramState::Compiled) {
        // A parallel compile still running is left for a later step.
        bool stagesDone = true;
        for (GLuint s : head->shaders)
            if (s && !head->compileChecked && !Complete(*record, s, false)) stagesDone = false;
        if (stagesDone) {
            StartLink(*record, *head, lock.Reports());
            linked = head;
            did = true;
        }
    }
    // The next one compiles now, so the next step only links; after a long link, it waits for
    // the next step, so no step pays for a long link and a compile.
    if (linked && std::chrono::steady_clock::now() - start > kCompileAfterLinkWithin) return did;
    if (ProgramEntry* next = NextInLine(context, linked); next && next->state == ProgramState::Queued) {
        CompileStages(*next);
        did = true;
    }
    return did;
}

size_t PendingProgramCount() {
    const ContextKey context = CurrentContextKey();
    std::lock_guard lock(g_mutex);
    size_t n = 0;
    for (const ProgramEntry& e : g_entries) n += e.context == context && Pending(e);
    return n;
}

GLuint AcquireProgram(const std::string& vertex, const std::string& geometry, const std::string& fragment) {
    ProgramEntry* entry = RequestProgram(vertex, geometry, fragment);
    if (!entry) return 0;
    const GLuint program = BuildProgramNow(entry);
    if (!program) ReleaseProgramEntry(entry);
    return program;
}

void ReleaseIdlePrograms() {
    std::lock_guard lock(g_mutex);
    const ContextKey current = CurrentContextKey();
    const auto here = [&](const ContextRecord& r) { return r.context.address == current.address; };
    if (!current || std::none_of(g_contexts.begin(), g_contexts.end(), here)) return;  // nothing kept here
    // Checked while nothing is in use: a replaced context's entries are forgotten here.
    const ContextKey context = CurrentContext();
    g_entries.remove_if([&](ProgramEntry& e) {
        if (e.context != context || e.references > 0) return false;
        DeleteObjects(e);
        return true;
    });
    if (!InUse(context)) {
        std::erase_if(g_contexts, [&](const ContextRecord& r) { return r.context == context; });
        ForgetCurrentContext();
    }
}

size_t CachedProgramCount() {
    const ContextKey context = CurrentContextKey();
    std::lock_guard lock(g_mutex);
    size_t n = 0;
    for (const ProgramEntry& e : g_entries) n += e.context == context;
    return n;
}

}  // namespace ffglex
