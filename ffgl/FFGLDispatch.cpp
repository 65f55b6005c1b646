/*
 * Turns each call on the host's main entry point into work on plugin objects. DispatchPlugMain
 * offers the code to DispatchGlobal first, which answers from the plugin info or from a prototype
 * instance made on first need that holds the parameter tables without GL. Every other code needs
 * the handle to match an instance in the registry, which is searched under a mutex before
 * DispatchInstance acts on it. Instantiate builds an instance, gives it the prototype's defaults,
 * checks the GL context, registers it and runs InitGL; Deinstantiate undoes this. FF_DEINITIALISE
 * drops the prototype and the idle programs.
 */
#include "ffgl/FFGLDispatch.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "ffgl/FFGLPlugin.h"
#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/GLLoader.h"
#include "ffgl/ffglex/FFGLProgramCache.h"
#include "platform/CurrentContext.h"

// Sections: process-wide state (prototype, live instances) · table queries · instance life ·
// the code switch.

namespace {

// Built once through FFAnswerU32, so on 64-bit the upper half of each answer is zero.
const FFMixed kFail = FFAnswerU32(FF_FAIL);
const FFMixed kSuccess = FFAnswerU32(FF_SUCCESS);
const FFMixed kNull = FFAnswerPtr(nullptr);

// ---- process-wide state -----------------------------------------------------------------

// The prototype answers parameter queries without GL; it is made on first need.
CFFGLPlugin* g_prototype = nullptr;

// Live instances, so that a stale or made-up handle is refused instead of dereferenced.
std::mutex g_instancesMutex;
// Only instances handed to the host are stored; the prototype is never added, so a handle equal to
// it is refused by LiveInstance.
std::vector<CFFGLPlugin*> g_instances;

CFFGLPlugin* NewInstance() {
    CFFGLPluginInfo* info = CurrentPluginInfo();
    // Without registered info or a factory there is nothing to build, and callers get null.
    if (!info || !info->GetFactory()) return nullptr;
    CFFGLPlugin* instance = nullptr;
    if (info->GetFactory()(&instance) != FF_SUCCESS) {
        // Whatever the failed factory may have produced is deleted rather than kept.
        delete instance;
        return nullptr;
    }
    return instance;
}

CFFGLPlugin* Prototype() {
    // A failed creation leaves null, so the next call tries again.
    if (!g_prototype) g_prototype = NewInstance();
    return g_prototype;
}

CFFGLPlugin* LiveInstance(FFInstanceID id) {
    if (!id) return nullptr;
    std::lock_guard lock(g_instancesMutex);
    // The handle is only compared by value against the registry and is never dereferenced unless
    // it is found.
    auto it = std::find(g_instances.begin(), g_instances.end(), static_cast<CFFGLPlugin*>(id));
    return it == g_instances.end() ? nullptr : *it;
}

// Codes that read the host instance when one is passed and the prototype otherwise.
CFFGLPlugin* InstanceOrPrototype(FFInstanceID id) {
    if (CFFGLPlugin* live = LiveInstance(id)) return live;
    // A null or unknown handle falls back to the prototype, so element and visibility queries
    // still answer before any instantiation.
    return Prototype();
}

const FFGLParamInfo* PrototypeParam(FFUInt32 index) {
    CFFGLPlugin* p = Prototype();
    return p ? p->GetParamInfo(index) : nullptr;
}

bool IsTextType(FFUInt32 type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

// Copies at most maxToWrite - 1 bytes and a terminating zero; a null address or size 0
// writes nothing.
void WriteString(const StringBufferStruct& buffer, const std::string& text) {
    if (!buffer.address || buffer.maxToWrite == 0) return;
    // e.g. the text "Colour" with maxToWrite 4 copies "Col" and a zero; the size-0 case returns
    // above, so the subtraction cannot wrap.
    const size_t n = std::min<size_t>(text.size(), size_t(buffer.maxToWrite) - 1);
    std::memcpy(buffer.address, text.data(), n);
    buffer.address[n] = '\0';
}

// ---- table queries ----------------------------------------------------------------------

// A float answer of -1 would reach a host that reads float bits as NaN: a bad index answers 0.
const FFMixed kFloatZero = FFAnswerFloat(0.0f);

FFMixed ParameterDefault(FFUInt32 index) {
    CFFGLPlugin* prototype = Prototype();
    if (!prototype) return kFail;
    const FFGLParamInfo* p = prototype->GetParamInfo(index);
    if (!p) return kFloatZero;
    // The answer points into the prototype's own string, which lives until FF_DEINITIALISE deletes
    // the prototype.
    if (IsTextType(p->type)) return FFAnswerPtr(p->defaultText.c_str());
    return FFAnswerFloat(p->defaultValue);
}

FFMixed Capability(FFUInt32 cap) {
    CFFGLPlugin* p = Prototype();
    if (!p) return kFail;
    switch (cap) {
        case FF_CAP_SET_TIME: return FFAnswerU32(p->IsTimeSupported() ? 1 : 0);
        case FF_CAP_MINIMUM_INPUT_FRAMES: return FFAnswerU32(p->GetMinInputs());
        case FF_CAP_MAXIMUM_INPUT_FRAMES: return FFAnswerU32(p->GetMaxInputs());
        case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION: return FFAnswerU32(p->IsTopLeftTextureOrientationSupported() ? 1 : 0);
        // Unknown capabilities answer 0 rather than failing.
        default: return FFAnswerU32(0);
    }
}

FFMixed ElementCount(FFUInt32 index, FFInstanceID id) {
    CFFGLPlugin* p = InstanceOrPrototype(id);
    const FFGLParamInfo* info = p ? p->GetParamInfo(index) : nullptr;
    if (!info) return kFail;
    // An unknown index fails; a known parameter that is not an option reports 0 elements.
    return FFAnswerU32(info->type == FF_TYPE_OPTION ? FFUInt32(info->elements.size()) : 0);
}

const FFGLParamElement* Element(FFInstanceID id, FFUInt32 param, FFUInt32 element) {
    CFFGLPlugin* p = InstanceOrPrototype(id);
    const FFGLParamInfo* info = p ? p->GetParamInfo(param) : nullptr;
    // e.g. a parameter with 2 elements gives null for element 2.
    if (!info || element >= info->elements.size()) return nullptr;
    return &info->elements[element];
}

FFMixed Range(GetRangeStruct* query) {
    if (!query) return kFail;
    const FFGLParamInfo* p = PrototypeParam(query->parameterNumber);
    // A bad parameter index still succeeds, with the range 0 to 1 filled in.
    query->range = p ? p->range : RangeStruct{0.0f, 1.0f};
    return kSuccess;
}

// ---- instance life ----------------------------------------------------------------------

void DestroyInstance(CFFGLPlugin* instance) {
    {
        std::lock_guard lock(g_instancesMutex);
        // The pointer leaves the registry under the lock before delete, so LiveInstance can no
        // longer return it once it is freed.
        g_instances.erase(std::remove(g_instances.begin(), g_instances.end(), instance), g_instances.end());
    }
    delete instance;
}

FFMixed Instantiate(const FFGLViewportStruct* viewport) {
    if (!viewport) return kFail;
    CFFGLPlugin* prototype = Prototype();
    if (!prototype) return kFail;
    CFFGLPlugin* instance = NewInstance();
    if (!instance) return kFail;
    // Each parameter gets the prototype's default through the new instance's own setters; a
    // refusal drops the instance before it is registered or touches GL.
    for (FFUInt32 i = 0; i < prototype->GetNumParams(); ++i) {
        const FFGLParamInfo* p = prototype->GetParamInfo(i);
        const FFUInt32 r = IsTextType(p->type) ? instance->SetTextParameter(i, p->defaultText.c_str())
                                               : instance->SetFloatParameter(i, p->defaultValue);
        if (r != FF_SUCCESS) {
            delete instance;
            return kFail;
        }
    }
    // A plugin may build its programs over its frames, so an instance that could never draw is
    // refused here. Without a current context, or in one too old, the load is not tried: a
    // host's premature call must not spoil it for its later, proper calls.
    if (!vrk::platform::CurrentGLContextKey() || !CurrentContextRunsGL41() || !LoadGLEntryPointsOnce()) {
        delete instance;
        return kFail;
    }
    {
        std::lock_guard lock(g_instancesMutex);
        // Registered before InitGL; if InitGL fails, DeInitGL and DestroyInstance remove and
        // delete it, so no failed handle stays live.
        g_instances.push_back(instance);
    }
    if (instance->InitGL(viewport) != FF_SUCCESS) {
        instance->DeInitGL();
        DestroyInstance(instance);
        return kFail;
    }
    return FFAnswerPtr(instance);
}

FFMixed Deinstantiate(CFFGLPlugin* instance) {
    // Disconnects only what Process or FF_CONNECT connected.
    if (instance->IsConnected()) {
        instance->SetConnected(false);
        instance->Disconnect();
    }
    instance->DeInitGL();
    DestroyInstance(instance);
    return kSuccess;
}

FFMixed Process(CFFGLPlugin* instance, ProcessOpenGLStruct* frame) {
    // The effect reads its first input; a frame without one cannot be drawn.
    if (!frame || frame->numInputTextures < instance->GetMinInputs() || !frame->inputTextures) return kFail;
    // e.g. with a minimum of 1, a frame whose first texture pointer is null fails.
    for (FFUInt32 i = 0; i < instance->GetMinInputs(); ++i)
        if (!frame->inputTextures[i]) return kFail;
    // The first processed frame connects the instance if the host never sent FF_CONNECT.
    if (!instance->IsConnected()) {
        instance->SetConnected(true);
        instance->Connect();
    }
    return FFAnswerU32(instance->ProcessOpenGL(frame));
}

// ---- the code switch --------------------------------------------------------------------

// Codes answered from the plugin info or the prototype; no host instance needed.
bool DispatchGlobal(FFUInt32 code, FFMixed input, FFInstanceID id, FFMixed* answer) {
    // Read for every code; it means something only for codes that pass an integer.
    const FFUInt32 u = input.UIntValue;
    switch (code) {
        case FF_GET_INFO: {
            CFFGLPluginInfo* info = CurrentPluginInfo();
            *answer = info ? FFAnswerPtr(info->GetPluginInfo()) : kNull;
            return true;
        }
        case FF_DEINITIALISE:
            if (!CurrentPluginInfo()) {
                *answer = kFail;
                return true;
            }
            // The prototype is deleted and cleared, so a later query builds a new one.
            delete g_prototype;
            g_prototype = nullptr;
            // Programs are kept past their last instance for the next one; the host is done
            // with the plugin now. (Those of a context that is not current die with it.)
            ffglex::ReleaseIdlePrograms();
            *answer = kSuccess;
            return true;
        case FF_GET_NUM_PARAMETERS: {
            CFFGLPlugin* p = Prototype();
            *answer = FFAnswerU32(p ? p->GetNumParams() : 0);
            return true;
        }
        case FF_GET_PARAMETER_NAME: {
            const FFGLParamInfo* p = PrototypeParam(u);
            *answer = p ? FFAnswerPtr(p->name.c_str()) : kNull;
            return true;
        }
        case FF_GET_PARAMETER_DEFAULT: *answer = ParameterDefault(u); return true;
        case FF_GET_PLUGIN_CAPS: *answer = Capability(u); return true;
        case FF_GET_EXTENDED_INFO: {
            CFFGLPluginInfo* info = CurrentPluginInfo();
            *answer = info ? FFAnswerPtr(info->GetPluginExtendedInfo()) : kNull;
            return true;
        }
        case FF_GET_PARAMETER_TYPE: {
            const FFGLParamInfo* p = PrototypeParam(u);
            *answer = p ? FFAnswerU32(p->type) : kFail;
            return true;
        }
        // Answered here because no instance exists yet; the answer is the new handle.
        case FF_INSTANTIATE_GL: *answer = Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue)); return true;
        case FF_GET_NUM_PARAMETER_ELEMENTS: *answer = ElementCount(u, id); return true;
        case FF_GET_PARAMETER_USAGE:
        case FF_GET_PLUGIN_SHORT_NAME:
        case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
        case FF_GET_NUM_ELEMENT_SEPARATORS: *answer = FFAnswerU32(0); return true;
        // Succeeds only if the prototype can be built, so a factory failure shows up when the
        // plugin is initialised.
        case FF_INITIALISE_V2: *answer = Prototype() ? kSuccess : kFail; return true;
        case FF_GET_PARAM_ELEMENT_NAME: {
            auto* q = static_cast<GetElementNameStruct*>(input.PointerValue);
            const FFGLParamElement* e = q ? Element(id, q->ParameterNumber, q->ElementNumber) : nullptr;
            *answer = e ? FFAnswerPtr(e->label.c_str()) : kNull;
            return true;
        }
        case FF_GET_PARAM_ELEMENT_DEFAULT: {
            auto* q = static_cast<GetElementValueStruct*>(input.PointerValue);
            const FFGLParamElement* e = q ? Element(id, q->ParameterNumber, q->ElementNumber) : nullptr;
            *answer = e ? FFAnswerFloat(e->value) : kFail;
            return true;
        }
        case FF_GET_RANGE: *answer = Range(static_cast<GetRangeStruct*>(input.PointerValue)); return true;
        case FF_GET_THUMBNAIL: {
            // Zero size together with failure: no thumbnail is offered.
            if (auto* t = static_cast<ThumbnailStruct*>(input.PointerValue)) t->width = t->height = 0;
            *answer = kFail;
            return true;
        }
        case FF_GET_FILE_PARAMETER_EXTENSION: *answer = kNull; return true;
        case FF_GET_PARAM_VISIBILITY: {
            CFFGLPlugin* p = InstanceOrPrototype(id);
            const FFGLParamInfo* info = p ? p->GetParamInfo(u) : nullptr;
            *answer = info ? FFAnswerU32(info->visible ? 1 : 0) : kFail;
            return true;
        }
        case FF_GET_SEPARATOR_ELEMENT_INDEX:
        case FF_ENABLE_PLUGIN_CAP: *answer = kFail; return true;
        case FF_GET_PARAM_GROUP: {
            auto* q = static_cast<GetStringStruct*>(input.PointerValue);
            // Without a query or a prototype the call fails; with a bad index it still succeeds,
            // as noted below.
            if (!q || !Prototype()) {
                *answer = kFail;
                return true;
            }
            // A bad index gets an empty text: no heading, not a failure.
            const FFGLParamInfo* p = PrototypeParam(q->parameterNumber);
            WriteString(q->stringBuffer, p ? p->group : std::string());
            *answer = kSuccess;
            return true;
        }
        // False sends the code on to the live-instance path.
        default: return false;
    }
}

// Codes that act on a live host instance.
FFMixed DispatchInstance(FFUInt32 code, FFMixed input, CFFGLPlugin* instance) {
    const FFUInt32 u = input.UIntValue;
    void* ptr = input.PointerValue;
    switch (code) {
        case FF_GET_PARAMETER_DISPLAY: {
            const FFGLParamInfo* p = instance->GetParamInfo(u);
            if (!p || IsTextType(p->type)) return kFail;
            return FFAnswerPtr(instance->GetParameterDisplay(u));
        }
        case FF_SET_PARAMETER: {
            auto* s = static_cast<SetParameterStruct*>(ptr);
            // The type is looked up on the prototype, then the matching setter runs on the
            // instance: text arrives as a pointer, numbers as float bits.
            const FFGLParamInfo* p = s ? PrototypeParam(s->ParameterNumber) : nullptr;
            if (!p) return kFail;
            const FFUInt32 r =
                IsTextType(p->type)
                    ? instance->SetTextParameter(s->ParameterNumber, static_cast<const char*>(s->NewParameterValue.PointerValue))
                    : instance->SetFloatParameter(s->ParameterNumber, FFMixedToFloat(s->NewParameterValue));
            return FFAnswerU32(r);
        }
        case FF_GET_PARAMETER: {
            const FFGLParamInfo* p = instance->GetParamInfo(u);
            // A bad index answers 0.0 for the same reason as ParameterDefault.
            if (!p) return kFloatZero;
            if (IsTextType(p->type)) return FFAnswerPtr(instance->GetTextParameter(u));
            return FFAnswerFloat(instance->GetFloatParameter(u));
        }
        case FF_GET_INPUT_STATUS: return FFAnswerU32(instance->GetInputStatus(u));
        case FF_PROCESS_OPENGL: return Process(instance, static_cast<ProcessOpenGLStruct*>(ptr));
        case FF_DEINSTANTIATE_GL: return Deinstantiate(instance);
        case FF_SET_TIME: {
            if (!ptr) return kFail;
            double t;
            // The host passes a pointer to a double; memcpy reads it without assuming its
            // alignment.
            std::memcpy(&t, ptr, sizeof t);
            return FFAnswerU32(instance->SetTime(t));
        }
        case FF_CONNECT:
            instance->SetConnected(true);
            instance->Connect();
            return kSuccess;
        case FF_DISCONNECT:
            instance->SetConnected(false);
            instance->Disconnect();
            return kSuccess;
        // The host's viewport goes straight to Resize, and its result is returned as it is.
        case FF_RESIZE: return FFAnswerU32(instance->Resize(static_cast<const FFGLViewportStruct*>(ptr)));
        case FF_SET_PARAM_ELEMENT_VALUE: {
            auto* s = static_cast<SetElementValueStruct*>(ptr);
            if (!s) return kFail;
            const bool ok = instance->SetParamElementValue(s->ParameterNumber, s->ElementNumber,
                                                           FFMixedToFloat(s->NewParameterValue));
            return ok ? kSuccess : kFail;
        }
        case FF_SET_BEATINFO: {
            auto* b = static_cast<SetBeatinfoStruct*>(ptr);
            if (!b) return kFail;
            instance->SetBeatInfo(b->bpm, b->barPhase);
            return kSuccess;
        }
        case FF_SET_HOSTINFO: {
            auto* h = static_cast<SetHostinfoStruct*>(ptr);
            if (!h) return kFail;
            instance->SetHostInfo(h->name, h->version);
            return kSuccess;
        }
        case FF_SET_SAMPLERATE: instance->SetSampleRate(u); return kSuccess;
        case FF_GET_PARAM_EVENTS: {
            auto* e = static_cast<GetParamEventsStruct*>(ptr);
            if (!e) return kFail;
            instance->OnBeforeParamEvents();
            // No events are reported: the hook runs and the count is set to 0.
            e->numEvents = 0;
            return kSuccess;
        }
        case FF_GET_PARAM_DISPLAY_NAME: {
            auto* q = static_cast<GetStringStruct*>(ptr);
            const FFGLParamInfo* p = q ? instance->GetParamInfo(q->parameterNumber) : nullptr;
            if (!p) return kFail;
            WriteString(q->stringBuffer, p->displayName);
            return kSuccess;
        }
        default: return kFail;
    }
}

}  // namespace

FFMixed DispatchPlugMain(FFUInt32 code, FFMixed input, FFInstanceID instance) noexcept {
    try {
        FFMixed answer;
        // Global codes come first, so they work with any handle or none; every other code needs a
        // live instance.
        if (DispatchGlobal(code, input, instance, &answer)) return answer;
        CFFGLPlugin* live = LiveInstance(instance);
        // An unknown or already deleted handle fails without being dereferenced.
        if (!live) return kFail;
        return DispatchInstance(code, input, live);
    } catch (...) {
        // Nothing may unwind into the host.
        return kFail;
    }
}
