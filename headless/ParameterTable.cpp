/*
 * Fills a PluginIdentity and a ParameterInfo table from a PluginCaller's answers, one call per
 * field and per index. Fixed character arrays in the info struct are read up to their capacity, so
 * no terminating zero is needed. A refused query leaves an empty string or a fallback and does not
 * stop the read, so a plugin that answers only in part still yields an entry for every index.
 */
#include "headless/ParameterTable.h"

#include <algorithm>

namespace vrk::headless {
namespace {

// Stops at the first zero or at capacity, whichever comes first. A 16-byte field with no zero
// gives all 16 bytes and nothing past the array.
std::string FixedText(const char* text, size_t capacity) {
    size_t length = 0;
    while (length < capacity && text[length] != '\0') ++length;
    return std::string(text, length);
}

}  // namespace

std::optional<PluginIdentity> ReadPluginIdentity(PluginCaller& caller) {
    const PluginInfoStruct* info = caller.GetInfo();
    if (info == nullptr) return std::nullopt;
    PluginIdentity identity;
    identity.uniqueId = FixedText(info->PluginUniqueID, sizeof info->PluginUniqueID);
    identity.name = FixedText(info->PluginName, sizeof info->PluginName);
    identity.type = info->PluginType;
    identity.apiMajor = info->APIMajorVersion;
    identity.apiMinor = info->APIMinorVersion;
    // Extended info is optional. Without it hasExtendedInfo stays false, and the versions and
    // texts keep their defaults.
    if (const PluginExtendedInfoStruct* extended = caller.GetExtendedInfo()) {
        identity.hasExtendedInfo = true;
        identity.pluginMajor = extended->PluginMajorVersion;
        identity.pluginMinor = extended->PluginMinorVersion;
        // Null text pointers leave the strings empty, since building a std::string from a null
        // char pointer is undefined.
        if (extended->Description != nullptr) identity.description = extended->Description;
        if (extended->About != nullptr) identity.about = extended->About;
    }
    return identity;
}

std::vector<ParameterInfo> ReadParameterTable(PluginCaller& caller, FFInstanceID instance) {
    const FFUInt32 count = caller.NumParameters();
    std::vector<ParameterInfo> table;
    table.reserve(count);
    for (FFUInt32 index = 0; index < count; ++index) {
        ParameterInfo p;
        p.index = index;
        // Every index is pushed, even with failed queries, so table[i].index equals i.
        p.name = caller.ParameterName(index, instance).value_or("");
        p.displayName = caller.ParameterDisplayName(index, instance).value_or("");
        p.group = caller.ParameterGroup(index, instance).value_or("");
        p.type = caller.ParameterType(index, instance);
        const FFMixed defaultAnswer = caller.ParameterDefault(index, instance);
        // Text parameters answer their default as a pointer to a zero-terminated string. Every
        // other type answers a float, unpacked by FFMixedToFloat.
        if (IsTextParameterType(p.type)) {
            // A null pointer or the FF_FAIL pattern means no default text, and defaultText stays
            // empty.
            if (defaultAnswer.PointerValue != nullptr && defaultAnswer.UIntValue != FF_FAIL)
                p.defaultText = static_cast<const char*>(defaultAnswer.PointerValue);
        } else {
            p.defaultValue = FFMixedToFloat(defaultAnswer);
        }
        if (const std::optional<RangeStruct> range = caller.ParameterRange(index, instance)) {
            p.hasRange = true;
            p.rangeMin = range->min;
            p.rangeMax = range->max;
        }
        // A garbage count must not make the host spin through billions of calls.
        constexpr FFUInt32 kMaxElements = 1024;
        // With a count of 5000, only elements 0 to 1023 are read.
        const FFUInt32 elements = std::min(caller.ElementCount(index, instance), kMaxElements);
        for (FFUInt32 e = 0; e < elements; ++e) {
            ParameterOption option;
            option.label = caller.ElementName(index, e, instance).value_or("");
            // An element whose value query is refused gets its position instead: the third element
            // (e = 2) gives 2.0f.
            option.value = caller.ElementValue(index, e, instance).value_or(static_cast<float>(e));
            p.options.push_back(std::move(option));
        }
        table.push_back(std::move(p));
    }
    return table;
}

}  // namespace vrk::headless
