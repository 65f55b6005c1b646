/*
 * Shared setup and reporting steps. ApplyParameterSettings resolves "Name=value" settings and
 * sends them to the driver. ReportViolations and PluginLogReport each turn their records into
 * (key, frame) events. GroupRepeats collapses repeated keys in first-seen order, and Occurrences
 * describes how often and when each occurred. Plugin text goes through Printed so control
 * characters cannot reach the terminal.
 */
#include "headless/cli/SessionSteps.h"

#include "headless/ParameterLookup.h"

#include <map>
#include <string_view>

namespace vrk::headless::cli {

bool ApplyParameterSettings(HostDriver& driver, const std::vector<ParameterInfo>& table,
                            const std::vector<std::string>& settings, std::string* error) {
    // Stops at the first failure; settings sent before it stay applied.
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

namespace {

struct Repeats {
    size_t order;
    uint64_t firstFrame, lastFrame;
    size_t count;
};

// Each distinct key once, in the order of its first appearance, with how often and when.
std::vector<std::pair<std::string, Repeats>> GroupRepeats(const std::vector<std::pair<std::string, uint64_t>>& events) {
    std::map<std::string, Repeats> distinct;
    for (const auto& [key, frame] : events) {
        // try_emplace inserts only on a key's first appearance. Its order is the map size before
        // insertion, which is its rank by first appearance. The count starts at 0 and every event,
        // the first included, adds 1.
        auto [it, inserted] = distinct.try_emplace(key, Repeats{distinct.size(), frame, frame, 0});
        it->second.lastFrame = frame;
        ++it->second.count;
    }
    std::vector<std::pair<std::string, Repeats>> ordered(distinct.size());
    // Order values run 0..n-1 without gaps or repeats, so each slot of `ordered` is filled exactly
    // once.
    for (auto& [key, repeats] : distinct) ordered[repeats.order] = {key, repeats};
    return ordered;
}

// "", "frame 3", "4 times" or "4 times, frames 1..4" (frame 0 is outside the frame loop).
std::string Occurrences(const Repeats& r) {
    // A single event at frame 0 has no frame to name, so the text is empty.
    if (r.count == 1) return r.firstFrame > 0 ? "frame " + std::to_string(r.firstFrame) : std::string();
    std::string text = std::to_string(r.count) + " times";
    if (r.firstFrame > 0) text += ", frames " + std::to_string(r.firstFrame) + ".." + std::to_string(r.lastFrame);
    return text;
}

// A plugin's text as one report line: its line breaks indented, other control characters shown
// as '?', so that nothing it sends can redraw the terminal.
std::string Printed(const std::string& text) {
    std::string line;
    std::string_view rest(text);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    for (char c : rest) {
        if (c == '\n')
            line += "\n    ";
        else if (c == '\t' || static_cast<unsigned char>(c) >= 0x20)
            line += c;
        else if (c != '\r')
            line += '?';
    }
    return line;
}

}  // namespace

size_t ReportViolations(const std::vector<StateViolation>& violations, std::ostream& err) {
    std::vector<std::pair<std::string, uint64_t>> events;
    for (const StateViolation& v : violations)
        events.emplace_back((v.glState ? "GL state violation: " : "call convention broken: ") + v.call + ": " + v.what,
                            v.frame);
    for (const auto& [key, repeats] : GroupRepeats(events)) {
        const std::string when = Occurrences(repeats);
        err << key << (when.empty() ? "" : " (" + when + ")") << "\n";
    }
    // Returns the count of all violations, not of distinct lines.
    return violations.size();
}

std::vector<std::string> PluginLogReport(const HostDriver& driver) {
    // Keyed by call and text; the separator cannot occur in a call's name.
    std::vector<std::pair<std::string, uint64_t>> events;
    // The text after the first '\0' is the log text, which is how the key is split again below.
    for (const PluginLogLine& line : driver.PluginLog()) events.emplace_back(line.call + '\0' + line.text, line.frame);
    std::vector<std::string> report;
    for (const auto& [key, repeats] : GroupRepeats(events)) {
        const size_t split = key.find('\0');
        const std::string when = Occurrences(repeats);
        report.push_back("plugin log (" + key.substr(0, split) + (when.empty() ? "" : ", " + when) +
                         "): " + Printed(key.substr(split + 1)));
    }
    if (driver.PluginLogLinesNotKept() > 0)
        report.push_back("plugin log: " + std::to_string(driver.PluginLogLinesNotKept()) + " more line(s) not kept");
    return report;
}

}  // namespace vrk::headless::cli
