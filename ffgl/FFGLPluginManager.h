// The host-side parameter table of a plugin instance: what the parameter codes answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ffgl/FFGLAbi.h"

struct FFGLParamElement {
    std::string label;
    float value = 0.0f;
};

struct FFGLParamInfo {
    std::string name;
    std::string displayName;
    std::string group;  // the heading a host shows it under; empty for none
    FFUInt32 type = FF_TYPE_STANDARD;
    float defaultValue = 0.0f;
    std::string defaultText;  // text and file parameters
    RangeStruct range{0.0f, 1.0f};
    std::vector<FFGLParamElement> elements;
    bool visible = true;
    FFUInt64 pendingEvents = 0;  // never raised by this system
};

class CFFGLPluginManager {
public:
    CFFGLPluginManager() = default;
    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;
    virtual ~CFFGLPluginManager() = default;

    FFUInt32 GetNumParams() const { return FFUInt32(params_.size()); }
    // Null for an index past the table.
    const FFGLParamInfo* GetParamInfo(FFUInt32 index) const;
    FFUInt32 GetMinInputs() const { return minInputs_; }
    FFUInt32 GetMaxInputs() const { return maxInputs_; }
    bool IsTimeSupported() const { return timeSupported_; }
    bool IsTopLeftTextureOrientationSupported() const { return topLeftSupported_; }

    // Code 37: stores a new value for an element of an option parameter; false when out of range.
    bool SetParamElementValue(FFUInt32 index, FFUInt32 element, float value);

protected:
    void SetParamInfo(FFUInt32 index, const char* name, FFUInt32 type, float defaultValue);
    void SetParamRange(FFUInt32 index, float min, float max);
    void SetOptionParamInfo(FFUInt32 index, const char* name, FFUInt32 numElements, float defaultValue);
    void SetParamElementInfo(FFUInt32 index, FFUInt32 element, const char* label, float value);
    // Replaces the shown name; the host is not told of a change.
    void SetParamDisplayName(FFUInt32 index, const std::string& displayName);
    void SetParamGroup(FFUInt32 index, std::string_view group);
    void SetMinInputs(FFUInt32 n) { minInputs_ = n; }
    void SetMaxInputs(FFUInt32 n) { maxInputs_ = n; }
    void SetTimeSupported(bool on) { timeSupported_ = on; }
    void SetTopLeftTextureOrientationSupported(bool on) { topLeftSupported_ = on; }

private:
    FFGLParamInfo& Slot(FFUInt32 index);

    std::vector<FFGLParamInfo> params_;
    FFUInt32 minInputs_ = 1;
    FFUInt32 maxInputs_ = 1;
    bool timeSupported_ = true;
    bool topLeftSupported_ = false;
};
