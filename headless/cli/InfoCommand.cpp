// vrkhost info: what a host's browser and parameter panel would show of a plugin.
#include "headless/cli/Commands.h"
#include "headless/cli/HostSession.h"
#include "headless/cli/SessionSteps.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace vrk::headless::cli {
namespace {

// %g keeps six significant digits and drops trailing zeros: 0.5 prints "0.5", 1 prints "1", and
// 1e-7 prints "1e-07".
std::string Compact(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Text defaults are quoted so that an empty default still shows as "".
std::string DefaultText(const ParameterInfo& p) {
    return IsTextParameterType(p.type) ? "\"" + p.defaultText + "\"" : Compact(p.defaultValue);
}

std::string RangeText(const ParameterInfo& p) {
    return p.hasRange ? Compact(p.rangeMin) + ".." + Compact(p.rangeMax) : "-";
}

// Lists each option as index="label"; the value is added only when it differs from the index, so
// options valued 0, 1 and 5 print the third as 2="..." (value 5).
std::string OptionsText(const ParameterInfo& p) {
    std::string text;
    for (size_t i = 0; i < p.options.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(i) + "=\"" + p.options[i].label + "\"";
        if (p.options[i].value != static_cast<float>(i)) text += " (value " + Compact(p.options[i].value) + ")";
    }
    return text;
}

void PrintIdentity(const PluginIdentity& id, bool setTime, std::ostream& out) {
    out << "id:          " << id.uniqueId << "\n"
        << "name:        " << id.name << "\n"
        << "type:        " << PluginTypeName(id.type) << " (" << id.type << "), driven with "
        << InputCountText(id.type) << "\n"
        << "API version: " << id.apiMajor << "." << id.apiMinor << "\n";
    // Plugin version, description and about exist only with extended info, and an empty
    // description or about line is left out.
    if (id.hasExtendedInfo) {
        out << "version:     " << id.pluginMajor << "." << id.pluginMinor << "\n";
        if (!id.description.empty()) out << "description: " << id.description << "\n";
        if (!id.about.empty()) out << "about:       " << id.about << "\n";
    }
    out << "set time:    " << (setTime ? "supported" : "not supported") << "\n";
}

void PrintTable(const std::vector<ParameterInfo>& table, std::ostream& out) {
    out << "parameters:  " << table.size() << "\n";
    if (table.empty()) return;
    // The starting widths are the lengths of the header words, so the headers always fit their
    // columns.
    size_t nameWidth = 4, displayWidth = 12, groupWidth = 5, rangeWidth = 5;
    for (const ParameterInfo& p : table) {
        nameWidth = std::max(nameWidth, p.name.size());
        displayWidth = std::max(displayWidth, p.displayName.size());
        groupWidth = std::max(groupWidth, p.group.size());
        rangeWidth = std::max(rangeWidth, RangeText(p).size());
    }
    // Columns are padded left-aligned; setw never truncates, so a type over 10 or a default over 8
    // characters pushes the later columns right instead of being cut.
    const auto row = [&](const std::string& index, const std::string& name, const std::string& display,
                         const std::string& group, const std::string& type, const std::string& def,
                         const std::string& range, const std::string& options) {
        std::ostringstream text;
        text << std::left << std::setw(4) << index << "  " << std::setw(static_cast<int>(nameWidth)) << name << "  "
             << std::setw(static_cast<int>(displayWidth)) << display << "  " << std::setw(static_cast<int>(groupWidth))
             << group << "  " << std::setw(10) << type << "  " << std::setw(8) << def << "  "
             << std::setw(static_cast<int>(rangeWidth)) << range << "  " << options;
        std::string rowText = text.str();
        // Trims the padding left when the last columns are empty, so no row ends in spaces.
        rowText.erase(rowText.find_last_not_of(' ') + 1);
        out << rowText << "\n";
    };
    row("#", "name", "display name", "group", "type", "default", "range", "options");
    for (const ParameterInfo& p : table)
        row(std::to_string(p.index), p.name, p.displayName, p.group.empty() ? "-" : p.group, ParameterTypeName(p.type),
            DefaultText(p), RangeText(p), OptionsText(p));
}

}  // namespace

// Returns 1 when the session cannot open or the plugin gives no identity, printing nothing on out
// for those; otherwise it prints everything it can and returns 1 afterwards if instantiation
// failed or any GL state or call violation was recorded.
int RunInfo(const CommandLine& line, std::ostream& out, std::ostream& err) {
    std::string error;
    HostSettings settings;
    settings.width = line.width;
    settings.height = line.height;
    std::unique_ptr<HostSession> session = HostSession::Open(line.pluginPath, settings, &error);
    if (!session) {
        err << "error: " << error << "\n";
        return 1;
    }
    HostDriver& driver = session->Driver();
    const std::optional<PluginIdentity> identity = driver.Identity();
    if (!identity) {
        err << "error: plugin gives no plugin info (code 0 failed)\n";
        return 1;
    }
    out << "plugin:      " << session->PluginPath() << "\n";
    PrintIdentity(*identity, driver.HasCapability(FF_CAP_SET_TIME), out);
    out << "host log:    "
        << (session->TakesHostLog() ? "given (SetLogCallback); what the plugin sends is shown below as plugin log"
                                    : "not taken (the plugin exports no SetLogCallback)")
        << "\n";

    // Some plugins name parameters for display only once an instance exists.
    const bool instantiated = driver.Instantiate(&error);
    // The table is printed even when instantiation failed; that error is held and written to err
    // only at the end.
    PrintTable(driver.Parameters(), out);
    // Closed before the log, notes and violations are read, so whatever the plugin logs or breaks
    // while being deinstantiated and deinitialised is included.
    session->Close();
    // This loop's `line` hides the CommandLine parameter within the loop.
    for (const std::string& line : PluginLogReport(driver)) out << line << "\n";
    for (const std::string& note : driver.Notes()) out << "note: " << note << "\n";

    int status = 0;
    if (!instantiated) {
        err << "error: " << error << "\n";
        status = 1;
    }
    // Violations alone are enough to fail the command, even when every other step succeeded.
    if (const size_t count = ReportViolations(driver.Violations(), err); count > 0) {
        err << "error: plugin left GL state changed or broke a call convention " << count << " time(s)\n";
        status = 1;
    }
    return status;
}

}  // namespace vrk::headless::cli
