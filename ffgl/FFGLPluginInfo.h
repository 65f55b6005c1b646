// The one plugin-info record of the library, filled by a static object at load time.
#pragma once

#include "ffgl/FFGLAbi.h"

class CFFGLPlugin;

using FFGLFactoryFunc = FFUInt32 (*)(CFFGLPlugin** instance);

class CFFGLPluginInfo {
public:
    // Registers itself as the library's plugin info. The id is cut to 4 characters and the
    // name to 16, as the record holds them without a terminating zero.
    CFFGLPluginInfo(FFGLFactoryFunc factory, const char* id, const char* name, FFUInt32 apiMajor,
                    FFUInt32 apiMinor, FFUInt32 pluginMajor, FFUInt32 pluginMinor, FFUInt32 type,
                    const char* description, const char* about);
    ~CFFGLPluginInfo();

    const PluginInfoStruct* GetPluginInfo() const { return &info_; }
    const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extended_; }
    FFGLFactoryFunc GetFactory() const { return factory_; }

private:
    PluginInfoStruct info_{};
    PluginExtendedInfoStruct extended_{};
    FFGLFactoryFunc factory_;
};

// The registered record, or null when the library registered none.
CFFGLPluginInfo* CurrentPluginInfo();

// The factory a registration names: makes one T, no GL work.
template <class T>
FFUInt32 CreatePluginInstance(CFFGLPlugin** instance) {
    if (!instance) return FF_FAIL;
    *instance = new T();
    return FF_SUCCESS;
}
