#include "headless/cli/SessionSteps.h"

#include "headless/ParameterLookup.h"

#include <map>

namespace vrk::headless::cli {

bool ApplyParameterSettings(HostDriver& driver, const std::vector<ParameterInfo>& table,
                            const std::vector<std::string>& settings, std::string* error) {
    for (const std::string& setting : settings) {
        const std::optional<ParameterAssignment> assignment = ResolveParameterAssignment(table, setting, error);
        if (!assignment) return false;
        if (!driver.SetParameter(assignment->index, assignment->value)) {
            *error = "plugin refused " + setting + " (set parameter, code 8, failed)";
            return false;
        }
    }
    return true;
}

size_t ReportViolations(const std::vector<StateViolation>& violations, std::ostream& err) {
    struct Seen {
        size_t order;
        uint64_t firstFrame, lastFrame;
        size_t count;
    };
    std::map<std::string, Seen> distinct;  // keyed by kind, call and what, frame left out
    for (const StateViolation& v : violations) {
        const std::string key = (v.glState ? "GL state violation: " : "call convention broken: ") + v.call + ": " + v.what;
        auto [it, inserted] = distinct.try_emplace(key, Seen{distinct.size(), v.frame, v.frame, 0});
        it->second.lastFrame = v.frame;
        ++it->second.count;
    }
    std::vector<std::pair<const std::string*, const Seen*>> ordered(distinct.size());
    for (const auto& [key, seen] : distinct) ordered[seen.order] = {&key, &seen};
    for (const auto& [key, seen] : ordered) {
        err << *key;
        if (seen->count > 1) err << " (" << seen->count << " times";
        if (seen->count > 1 && seen->firstFrame > 0)
            err << ", frames " << seen->firstFrame << ".." << seen->lastFrame;
        if (seen->count > 1) err << ")";
        else if (seen->firstFrame > 0) err << " (frame " << seen->firstFrame << ")";
        err << "\n";
    }
    return violations.size();
}

}  // namespace vrk::headless::cli
