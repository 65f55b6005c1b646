/*
 * Fills the host-facing info records from the constructor's arguments and keeps a pointer to the
 * most recently constructed record, which CurrentPluginInfo returns until that record is
 * destroyed.
 */
#include "ffgl/FFGLPluginInfo.h"

#include <cstring>

namespace {
CFFGLPluginInfo* g_pluginInfo = nullptr;

// Zero-fills first, then copies at most size bytes: "ABCDE" into 4 bytes gives "ABCD" with no
// terminator, "AB" gives "AB" plus two zeros, and null gives all zeros.
void CopyUnterminated(char* dst, size_t size, const char* src) {
    std::memset(dst, 0, size);
    if (src) std::memcpy(dst, src, strnlen(src, size));
}
}  // namespace

CFFGLPluginInfo::CFFGLPluginInfo(FFGLFactoryFunc factory, const char* id, const char* name,
                                 FFUInt32 apiMajor, FFUInt32 apiMinor, FFUInt32 pluginMajor,
                                 FFUInt32 pluginMinor, FFUInt32 type, const char* description,
                                 const char* about)
    : factory_(factory) {
    info_.APIMajorVersion = apiMajor;
    info_.APIMinorVersion = apiMinor;
    CopyUnterminated(info_.PluginUniqueID, sizeof info_.PluginUniqueID, id);
    CopyUnterminated(info_.PluginName, sizeof info_.PluginName, name);
    info_.PluginType = type;
    extended_.PluginMajorVersion = pluginMajor;
    extended_.PluginMinorVersion = pluginMinor;
    extended_.Description = description ? description : "";
    extended_.About = about ? about : "";
    extended_.FreeFrameExtendedDataSize = 0;
    extended_.FreeFrameExtendedDataBlock = nullptr;
    g_pluginInfo = this;
}

CFFGLPluginInfo::~CFFGLPluginInfo() {
    // Clears the registration only if no later record has taken its place.
    if (g_pluginInfo == this) g_pluginInfo = nullptr;
}

CFFGLPluginInfo* CurrentPluginInfo() { return g_pluginInfo; }
