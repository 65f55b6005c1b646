// Steps the vrkhost commands share once a session is open.
#pragma once

#include "headless/HostDriver.h"

#include <ostream>
#include <string>
#include <vector>

namespace vrk::headless::cli {

// Resolves every "Name=value" against the table and sends it (code 8). False with *error on the
// first unknown name, bad value or refused set.
bool ApplyParameterSettings(HostDriver& driver, const std::vector<ParameterInfo>& table,
                            const std::vector<std::string>& settings, std::string* error);

// Prints each distinct violation once with how often and from which frame it happened.
// Returns the number of violations.
size_t ReportViolations(const std::vector<StateViolation>& violations, std::ostream& err);

// What the plugin sent to the host's log, each distinct text from each call once, marked as the
// plugin's: "plugin log (instantiate (18)): Fragment Shader error: ...", with how often and in
// which frames; a text of several lines goes on over indented lines. Empty when it sent nothing.
std::vector<std::string> PluginLogReport(const HostDriver& driver);

}  // namespace vrk::headless::cli
