/*
 * Decides, once for the whole process, whether performance logging is on and which folder perf.log
 * goes to. PerfSources supplies the environment lookup, the Documents folder and the separator.
 * BuildCandidateFolders turns these into an ordered folder list, which each PerfSwitch computes
 * only once under a once_flag. RefreshIfDue re-reads FX_PERF and looks for a perf_on marker in
 * those folders; callers then read On and LogFolder.
 */
#include "diagnostics/PerfSwitch.h"

#include "platform/FileAccess.h"
#include "platform/UserFolders.h"

namespace vrk::diagnostics {

namespace {
constexpr double kCheckInterval = 3.0;
constexpr double kClockWentBack = 10.0;
}  // namespace

PerfSources PerfSources::Process() {
    PerfSources s;
    s.variable = [](const char* name) { return platform::EnvironmentValue(name); };
    s.documentsFolder = [] { return platform::DocumentsFolder(); };
    s.separator = platform::PathSeparator();
    return s;
}

std::vector<std::string> BuildCandidateFolders(const PerfSources& sources) {
    const std::string& sep = sources.separator;
    std::vector<std::string> folders;
    if (sources.documentsFolder) {
        if (std::string documents = sources.documentsFolder(); !documents.empty())
            folders.push_back(documents + sep + "VrkFX" + sep);
    }
    // Each variable adds one folder, in this order, after the Documents one.
    for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
        // An empty value would turn into a folder at the root of the drive.
        const std::optional<std::string> value = sources.variable ? sources.variable(name) : std::nullopt;
        if (value && !value->empty()) folders.push_back(*value + sep + "Documents" + sep + "VrkFX" + sep);
    }
    return folders;
}

PerfSwitch::PerfSwitch(PerfSources sources) : sources_(std::move(sources)) {}

PerfSwitch& PerfSwitch::Process() {
    static PerfSwitch process(PerfSources::Process());
    return process;
}

const std::vector<std::string>& PerfSwitch::CandidateFolders() {
    std::call_once(candidatesOnce_, [this] { candidates_ = BuildCandidateFolders(sources_); });
    return candidates_;
}

void PerfSwitch::RefreshIfDue(double now) {
    // Returns early only while the next check is ahead by at most 10 s; with nextCheck_ at 100 and
    // now at 85 the clock went back, so it checks now instead of waiting 15 s.
    if (now < nextCheck_ && nextCheck_ - now <= kClockWentBack) return;
    nextCheck_ = now + kCheckInterval;
    // The variable only has to exist; an empty value turns logging on as well.
    on_ = sources_.variable && sources_.variable("FX_PERF").has_value();
    folder_.clear();
    const std::vector<std::string>& candidates = CandidateFolders();
    for (const std::string& folder : candidates) {
        // The first folder holding a readable marker wins and becomes the log folder.
        if (platform::PathStatusReadable(folder + "perf_on")) {
            on_ = true;
            folder_ = folder;
            return;
        }
    }
    // Turned on by the variable alone, the log goes to the first candidate; with no candidates the
    // folder stays empty.
    if (on_ && !candidates.empty()) folder_ = candidates.front();
}

std::vector<std::string> CandidateFolders() { return PerfSwitch::Process().CandidateFolders(); }

}  // namespace vrk::diagnostics
