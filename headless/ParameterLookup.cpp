/*
 * Resolves a typed "Name=value" setting against a plugin's parameter table.
 * ResolveParameterAssignment splits the text, FindParameter picks the entry and
 * ParseParameterValue turns the value into the float a host sends. Each step writes one line into
 * *error and returns empty when it fails. The first failure ends the chain, so the message names
 * the step that failed.
 */
#include "headless/ParameterLookup.h"

#include "ffgl/FFGLAbi.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vrk::headless {
namespace {

// Built by appending: GCC 12 gives a false -Wrestrict for "\"" + std::string(...) at -O2.
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// Quotes every option label and joins them with ", ", so options Glass and Wood give "Glass",
// "Wood". A parameter with no options gives an empty list.
std::string OptionLabels(const ParameterInfo& parameter) {
    std::string list;
    for (const ParameterOption& option : parameter.options) {
        if (!list.empty()) list += ", ";
        list += Quoted(option.label);
    }
    return list;
}

std::optional<float> ParseFiniteFloat(std::string_view text) {
    // strtof rather than from_chars: the latter's float overload is missing from some toolchains.
    const std::string copy(text);
    // strtof would skip leading whitespace, so it is refused here. " 0.3" fails while "0.3" gives
    // 0.3f.
    if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front()))) return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    // end must reach the last character, so "0.3x" fails. Overflow such as "1e50" gives infinity,
    // and isfinite refuses it, as it does "inf" and "nan".
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

const ParameterInfo* FindParameter(const std::vector<ParameterInfo>& table, std::string_view name,
                                   std::string* error) {
    // Exact, case-sensitive match on the name first. Another parameter's display name equal to
    // this name never wins over it.
    for (const ParameterInfo& p : table)
        if (p.name == name) return &p;
    // Parameters without a display name are skipped, so an empty typed name can match only through
    // the loop above.
    for (const ParameterInfo& p : table)
        if (!p.displayName.empty() && p.displayName == name) return &p;
    *error = "unknown parameter " + Quoted(name);
    return nullptr;
}

std::optional<float> ParseParameterValue(const ParameterInfo& parameter, std::string_view text, std::string* error) {
    // Labels are tried before numbers for option parameters: a label "2" gives its option's value,
    // not 2.0.
    if (parameter.type == FF_TYPE_OPTION) {
        for (const ParameterOption& option : parameter.options)
            if (option.label == text) return option.value;
    }
    // An option parameter also takes a plain number, passed on without checking it against its
    // options' values.
    if (const std::optional<float> number = ParseFiniteFloat(text)) return number;
    if (parameter.type == FF_TYPE_OPTION) {
        *error = "parameter " + Quoted(parameter.name) + " has no option " + Quoted(text) +
                 " (options: " + OptionLabels(parameter) + ")";
    } else {
        *error = "bad number " + Quoted(text) + " for parameter " + Quoted(parameter.name);
    }
    return std::nullopt;
}

std::optional<ParameterAssignment> ResolveParameterAssignment(const std::vector<ParameterInfo>& table,
                                                              std::string_view assignment, std::string* error) {
    // Only the first '=' splits, so "Mode=a=b" looks up "Mode" with the value "a=b". That value
    // can only succeed as an option label.
    const size_t equals = assignment.find('=');
    if (equals == std::string_view::npos) {
        *error = "parameter setting " + Quoted(assignment) + " is not Name=value";
        return std::nullopt;
    }
    const ParameterInfo* parameter = FindParameter(table, assignment.substr(0, equals), error);
    if (parameter == nullptr) return std::nullopt;
    const std::optional<float> value = ParseParameterValue(*parameter, assignment.substr(equals + 1), error);
    if (!value) return std::nullopt;
    // Carries the table entry's index field, which the plugin is called with.
    return ParameterAssignment{parameter->index, *value};
}

}  // namespace vrk::headless
