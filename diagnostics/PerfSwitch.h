// The performance log's process-wide side: its data folders and the on/off switch
// (FX_PERF, or a "perf_on" marker in one of the folders), shared by every instance.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/WideText.h"

namespace vrk::diagnostics {

// Where the switch and the folders come from. The process's own sources read the real
// environment and the platform's Documents folder; tests hand in their own.
struct PerfSources {
    std::function<std::optional<std::string>(const char* name)> variable;
    std::function<std::string()> documentsFolder;  // "" when unknown
    std::string separator;

    static PerfSources Process();
};

// The data folders in search order, each ending in the separator: Documents/VrkFX, then
// Documents/VrkFX under OneDrive, USERPROFILE and PUBLIC, for those that are set and not
// empty. Folders are never created here or anywhere else.
std::vector<std::string> BuildCandidateFolders(const PerfSources& sources);

class PerfSwitch {
public:
    explicit PerfSwitch(PerfSources sources);
    PerfSwitch(const PerfSwitch&) = delete;
    PerfSwitch& operator=(const PerfSwitch&) = delete;

    // The one every instance shares, with the process's sources.
    static PerfSwitch& Process();

    // Re-reads the switch when its 3 s are up, or when the clock went back by more than 10 s.
    void RefreshIfDue(double now);
    bool On() const { return on_; }
    // Where "perf.log" goes while on: the folder with the marker, else the first candidate,
    // else "" (the host's current folder).
    const std::string& LogFolder() const { return folder_; }

    // Built once, on first use, and kept; the Documents lookup happens at most once.
    const std::vector<std::string>& CandidateFolders();

private:
    PerfSources sources_;
    std::once_flag candidatesOnce_;
    std::vector<std::string> candidates_;
    double nextCheck_ = 0.0;
    bool on_ = false;
    std::string folder_;
};

// The process's candidate folders.
std::vector<std::string> CandidateFolders();

// Folder paths are UTF-8; the wide-path file calls get them through this conversion (strict
// UTF-8, else the ANSI code page).
using platform::Utf8ToWide;

}  // namespace vrk::diagnostics
