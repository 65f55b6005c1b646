/*
 * Keeps the parameter table as a vector indexed by parameter number. The protected setters grow it
 * on demand through Slot. The display-name, group and element-value setters only change entries
 * that already exist.
 */
#include "ffgl/FFGLPluginManager.h"

const FFGLParamInfo* CFFGLPluginManager::GetParamInfo(FFUInt32 index) const {
    return index < params_.size() ? &params_[index] : nullptr;
}

// Growing to index+1 fills every skipped index with a default entry: setting index 3 on an empty
// table makes four entries. References and pointers handed out earlier stop being valid when the
// vector grows.
FFGLParamInfo& CFFGLPluginManager::Slot(FFUInt32 index) {
    if (index >= params_.size()) params_.resize(size_t(index) + 1);
    return params_[index];
}

void CFFGLPluginManager::SetParamInfo(FFUInt32 index, const char* name, FFUInt32 type, float defaultValue) {
    FFGLParamInfo& p = Slot(index);
    p.name = name ? name : "";
    // Any earlier display name is replaced by the new name.
    p.displayName = p.name;
    p.type = type;
    p.defaultValue = defaultValue;
}

void CFFGLPluginManager::SetParamRange(FFUInt32 index, float min, float max) { Slot(index).range = {min, max}; }

void CFFGLPluginManager::SetOptionParamInfo(FFUInt32 index, const char* name, FFUInt32 numElements,
                                            float defaultValue) {
    SetParamInfo(index, name, FF_TYPE_OPTION, defaultValue);
    // Shrinking drops elements. New ones have empty labels and value 0 until SetParamElementInfo
    // fills them.
    Slot(index).elements.resize(numElements);
}

void CFFGLPluginManager::SetParamElementInfo(FFUInt32 index, FFUInt32 element, const char* label, float value) {
    // Slot grows the table even when the element turns out to be out of range and nothing is
    // stored.
    FFGLParamInfo& p = Slot(index);
    if (element >= p.elements.size()) return;
    p.elements[element] = {label ? label : "", value};
}

void CFFGLPluginManager::SetParamDisplayName(FFUInt32 index, const std::string& displayName) {
    if (index < params_.size()) params_[index].displayName = displayName;
}

void CFFGLPluginManager::SetParamGroup(FFUInt32 index, std::string_view group) {
    if (index < params_.size()) params_[index].group = group;
}

bool CFFGLPluginManager::SetParamElementValue(FFUInt32 index, FFUInt32 element, float value) {
    if (index >= params_.size() || element >= params_[index].elements.size()) return false;
    params_[index].elements[element].value = value;
    return true;
}
