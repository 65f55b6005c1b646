// vrkhost check: what a careful host would hold any FFGL 2.1 plugin to, as a report with one
// line per rule, each written out as soon as it is decided. Every plugin call is GL-state checked
// by the HostDriver; the report adds the plugin's identity, its answers to the function codes, its
// parameter table's consistency, growth across many instances, and the time per frame. Host call
// times (instantiations and a scripted show) are information for the plugin's author, never judged.
#include "headless/BeatClock.h"
#include "headless/GLContext.h"
#include "headless/GLObjectCensus.h"
#include "headless/PlugMainTimer.h"
#include "headless/PluginLibrary.h"
#include "headless/ProcessMemory.h"
#include "headless/cli/BuiltInInputs.h"
#include "headless/cli/Commands.h"
#include "headless/cli/ProgressLine.h"
#include "headless/cli/SessionSteps.h"
#include "headless/cli/ShowPlayer.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace vrk::headless::cli {
namespace {

// Used when the command line gives no cycle count; the memory rule then judges four quarters of 25
// cycles each.
constexpr uint32_t kDefaultCycles = 100;
// Capped at the requested cycle count, so a run of two cycles warms up with two.
constexpr uint32_t kWarmUpCycles = 3;  // first-use allocations in the driver and the plugin stay out
// Below this count no quarter is ever read, so the memory rules are only noted as not judged.
constexpr uint32_t kMemoryJudgedCycles = 20;  // fewer show no trend in memory
// Drivers and allocators keep caches that fill during the first cycles and free in bursts; a
// leak grows steadily. So each quarter of the cycles is judged by its lowest reading (one after
// every cycle: a burst held at one moment does not count), and growth counts only when each of
// the last two quarters adds more than this (about 40 KB a cycle at the default 100 cycles).
constexpr uint64_t kQuarterSlack = 1u << 20;
// Timed frames of the frame-time section when the command line names no frame count; two untimed
// frames come before them.
constexpr uint32_t kDefaultTimedFrames = 10;
// The show is paced as a host's output is: a plugin that builds its programs while it shows its
// input hides its cost from unpaced frames, which all pass before the build is done. Half a
// second a step sees a build of a few hundred ms end, and keeps the check short.
constexpr double kShowSecondsPerStep = 0.5;
// One paced frame every 1/60 s, about 16.7 ms, so each half-second step spans 30 frame intervals.
constexpr double kShowFps = 60.0;

// Eight upper-case hex digits: 1 gives "0x00000001", and those ten characters with the terminator
// fit the buffer.
std::string Hex(FFUInt32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Shortest %g form for report text: 0.5 gives "0.5", 1e-5 gives "1e-05", 3.0 gives "3".
std::string Compact(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// True when every byte is printable ASCII, space to tilde; an empty string passes, so callers that
// need text test emptiness apart.
bool Printable(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// The parameter types the check accepts; any other value is reported as an unknown type in the
// parameter table.
bool KnownParameterType(uint32_t type) {
    switch (type) {
        case FF_TYPE_BOOLEAN:
        case FF_TYPE_EVENT:
        case FF_TYPE_RED:
        case FF_TYPE_GREEN:
        case FF_TYPE_BLUE:
        case FF_TYPE_XPOS:
        case FF_TYPE_YPOS:
        case FF_TYPE_STANDARD:
        case FF_TYPE_OPTION:
        case FF_TYPE_BUFFER:
        case FF_TYPE_INTEGER:
        case FF_TYPE_FILE:
        case FF_TYPE_TEXT:
        case FF_TYPE_HUE:
        case FF_TYPE_SATURATION:
        case FF_TYPE_BRIGHTNESS:
        case FF_TYPE_ALPHA:
            return true;
        default:
            return false;
    }
}

// Writes the report and counts failed rules; that count decides the final verdict and RunCheck's
// exit code.
class Report {
public:
    explicit Report(std::ostream& out) : out_(out) {}
    // Flushed line by line: a slow plugin's report must not wait in a pipe's buffer.
    void Line(const std::string& text) { out_ << text << "\n" << std::flush; }
    void Section(const std::string& title) { Line(title); }
    // Notes are information only; just a failed Rule, including one made through Fail, raises the
    // failure count.
    void Note(const std::string& text) { Line("  " + text); }
    void Rule(bool ok, const std::string& text) {
        // Both marks pad to the same width, so the rule texts line up in one column.
        Line((ok ? "  ok    " : "  FAIL  ") + text);
        if (!ok) ++failures_;
    }
    // The driver's notes not shown yet.
    void NewNotes(const HostDriver& driver) {
        // notesShown_ carries across calls, so each driver note is printed once, in whichever
        // section first finds it.
        for (; notesShown_ < driver.Notes().size(); ++notesShown_) Note("note: " + driver.Notes()[notesShown_]);
    }
    void Fail(const std::string& text) { Rule(false, text); }
    size_t Failures() const { return failures_; }

private:
    std::ostream& out_;
    // Failed rules so far; never reset during a check.
    size_t failures_ = 0;
    // Index of the next driver note to print.
    size_t notesShown_ = 0;
};

// Reports get info's fields as rules; without info the section ends with one failure and extended
// info is not asked.
void CheckIdentity(PluginCaller& caller, Report& report) {
    report.Section("identity");
    const PluginInfoStruct* info = caller.GetInfo();
    if (info == nullptr) {
        report.Fail("get info (0) gives no plugin info");
        return;
    }
    // Exactly four bytes with no terminator, so an id holding a null byte fails the printable
    // rule.
    const std::string id(info->PluginUniqueID, info->PluginUniqueID + 4);
    std::string name(info->PluginName, info->PluginName + 16);
    // The 16-byte name has no promised terminator: it is cut at the first null, or kept whole when
    // there is none, since erasing at size removes nothing.
    name.erase(std::min(name.find('\0'), name.size()));
    report.Rule(Printable(id), "unique id \"" + id + "\": 4 printable characters");
    report.Rule(!name.empty() && Printable(name), "name \"" + name + "\": 1 to 16 printable characters");
    // Any type value no greater than FF_MIXER passes; its printed name comes from PluginTypeName
    // either way.
    report.Rule(info->PluginType <= FF_MIXER,
                "type " + std::to_string(info->PluginType) + " (" + PluginTypeName(info->PluginType) + ")");
    report.Note("driven as " + DrivenAsText(info->PluginType) + " each frame");
    // The major version must be exactly 2: 2.0 and 3.0 fail, 2.1 and 2.7 pass.
    report.Rule(info->APIMajorVersion == 2 && info->APIMinorVersion >= 1,
                "API version " + std::to_string(info->APIMajorVersion) + "." + std::to_string(info->APIMinorVersion) +
                    " (2.1 or later 2.x)");
    const PluginExtendedInfoStruct* extended = caller.GetExtendedInfo();
    // Missing extended info is only a note, never a failure.
    if (extended == nullptr)
        report.Note("no extended info (13): version and description unknown");
    else
        report.Note("version " + std::to_string(extended->PluginMajorVersion) + "." +
                    std::to_string(extended->PluginMinorVersion));
}

// The process-wide codes a host asks before it has an instance, and one no plugin knows.
void CheckGlobalCodes(PluginCaller& caller, Report& report) {
    report.Section("function codes without an instance");
    const auto show = [&](FFUInt32 code, FFUInt32 input, const std::string& meaning) {
        // Each answer is shown, not judged: FF_FAIL by name, any other value in hex, then what the
        // code asks.
        const FFMixed answer = caller.CallU32(code, input);
        std::ostringstream line;
        line << FunctionCodeName(code) << " input " << input << " -> "
             << (answer.UIntValue == FF_FAIL ? "FF_FAIL" : Hex(answer.UIntValue)) << meaning;
        report.Note(line.str());
        return answer;
    };
    const FFMixed info = caller.CallU32(FF_GET_INFO, 0);
    // These answers are pointers, so a null pointer is shown as FF_FAIL just like the fail value.
    report.Note(FunctionCodeName(FF_GET_INFO) + " -> " +
                (info.UIntValue == FF_FAIL || info.PointerValue == nullptr ? "FF_FAIL" : "plugin info"));
    const FFMixed extended = caller.CallU32(FF_GET_EXTENDED_INFO, 0);
    report.Note(FunctionCodeName(FF_GET_EXTENDED_INFO) + " -> " +
                (extended.UIntValue == FF_FAIL || extended.PointerValue == nullptr ? "FF_FAIL" : "extended info"));
    const FFMixed count = show(FF_GET_NUM_PARAMETERS, 0, " (parameters)");
    // Parameter queries run only for a real count above zero, and each passes a null instance
    // because none exists yet.
    if (count.UIntValue != FF_FAIL && count.UIntValue > 0) {
        // What a host's browser asks of each parameter, shown for the first.
        const auto text = [](const std::optional<std::string>& t) {
            return t ? "\"" + *t + "\"" : std::string("FF_FAIL");
        };
        report.Note(FunctionCodeName(FF_GET_PARAMETER_NAME) + " of #0 -> " + text(caller.ParameterName(0, nullptr)));
        report.Note(FunctionCodeName(FF_GET_PARAM_DISPLAY_NAME) + " of #0 -> " +
                    text(caller.ParameterDisplayName(0, nullptr)));
        report.Note(FunctionCodeName(FF_GET_PARAM_GROUP) + " of #0 -> " + text(caller.ParameterGroup(0, nullptr)));
        // A failed type query prints FF_FAIL, so ParameterTypeName is never handed the fail value.
        const FFUInt32 type = caller.ParameterType(0, nullptr);
        report.Note(
            FunctionCodeName(FF_GET_PARAMETER_TYPE) + " of #0 -> " +
            (type == FF_FAIL ? std::string("FF_FAIL") : std::to_string(type) + " (" + ParameterTypeName(type) + ")"));
        const FFMixed def = caller.ParameterDefault(0, nullptr);
        // Shown both as raw bits and through FFMixedToFloat, so the default can be read in either
        // form.
        report.Note(FunctionCodeName(FF_GET_PARAMETER_DEFAULT) + " of #0 -> " + Hex(def.UIntValue) + " (" +
                    Compact(FFMixedToFloat(def)) + " as a float)");
        const std::optional<RangeStruct> range = caller.ParameterRange(0, nullptr);
        report.Note(FunctionCodeName(FF_GET_RANGE) + " of #0 -> " +
                    (range ? Compact(range->min) + ".." + Compact(range->max) : std::string("FF_FAIL")));
        report.Note(FunctionCodeName(FF_GET_NUM_PARAMETER_ELEMENTS) + " of #0 -> " +
                    std::to_string(caller.ElementCount(0, nullptr)));
    }
    // Each capability answer is a note only, never judged.
    for (const auto& [capability, what] :
         {std::pair{FF_CAP_SET_TIME, "set time"}, std::pair{FF_CAP_MINIMUM_INPUT_FRAMES, "minimum inputs"},
          std::pair{FF_CAP_MAXIMUM_INPUT_FRAMES, "maximum inputs"},
          std::pair{FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, "top-left textures"}})
        show(FF_GET_PLUGIN_CAPS, capability, std::string(" (") + what + ")");
    // A code no plugin defines; declining it with FF_FAIL is the only rule of this section.
    constexpr FFUInt32 kUnknownCode = 9999;
    const FFMixed unknown = caller.CallU32(kUnknownCode, 0);
    report.Rule(unknown.UIntValue == FF_FAIL, "unknown code " + std::to_string(kUnknownCode) + " answers FF_FAIL");
}

void CheckParameterTable(const std::vector<ParameterInfo>& table, Report& report) {
    report.Section("parameter table (" + std::to_string(table.size()) + " parameters)");
    // Names seen so far: an equal second name fails, while empty names are never added and fail
    // only as unnamed.
    std::set<std::string> names;
    for (const ParameterInfo& p : table) {
        std::string who = "#";  // built in steps: GCC 12 misreads "#" + std::string&& (-Wrestrict)
        who += std::to_string(p.index) + " \"" + p.name + "\"";
        std::vector<std::string> problems;
        if (p.name.empty())
            problems.push_back("no name");
        else if (!names.insert(p.name).second)
            problems.push_back("name used twice");
        if (!KnownParameterType(p.type)) problems.push_back("unknown type " + std::to_string(p.type));
        // A host prints the group as a heading; what fills its buffer is a note of the reading.
        if (!Printable(p.group)) problems.push_back("group has characters that are not printable");
        // Range and default checks apply only to numeric parameters: text types and buffers carry
        // no float default to judge.
        if (!IsTextParameterType(p.type) && p.type != FF_TYPE_BUFFER) {
            // Without a range the default must lie in 0..1; with one, its own bounds are used.
            const float lo = p.hasRange ? p.rangeMin : 0.0f, hi = p.hasRange ? p.rangeMax : 1.0f;
            if (!std::isfinite(p.defaultValue)) problems.push_back("default is not a number");
            // Written as a negation so a NaN bound also counts as inverted, since every comparison
            // with NaN is false.
            if (p.hasRange && !(p.rangeMin <= p.rangeMax))
                problems.push_back("range " + Compact(p.rangeMin) + ".." + Compact(p.rangeMax) + " is inverted");
            // Options are judged against their values below instead; the negation also puts a NaN
            // default outside. Example: default 3 with no range gives "default 3 outside 0..1".
            if (p.type != FF_TYPE_OPTION && !(p.defaultValue >= lo && p.defaultValue <= hi))
                problems.push_back("default " + Compact(p.defaultValue) + " outside " + Compact(lo) + ".." +
                                   Compact(hi));
            // Boolean and event defaults must be exactly 0 or 1; 0.5 is reported as "boolean
            // default 0.5".
            if ((p.type == FF_TYPE_BOOLEAN || p.type == FF_TYPE_EVENT) && p.defaultValue != 0.0f &&
                p.defaultValue != 1.0f)
                problems.push_back("boolean default " + Compact(p.defaultValue));
            // Only a whole number equals its floor: 2.5 floors to 2 and is reported, 2 and -3
            // pass.
            if (p.type == FF_TYPE_INTEGER && p.defaultValue != std::floor(p.defaultValue))
                problems.push_back("integer default " + Compact(p.defaultValue));
        }
        if (p.type == FF_TYPE_OPTION) {
            // With no options the default test below is skipped, so an empty list is reported
            // once.
            if (p.options.empty()) problems.push_back("option parameter with no options");
            std::set<std::string> labels;
            bool defaultIsOption = false;
            // Labels follow the names' rule: empty ones are reported by position and not added,
            // repeats by their text.
            for (size_t i = 0; i < p.options.size(); ++i) {
                if (p.options[i].label.empty())
                    problems.push_back("option " + std::to_string(i) + " has no label");
                else if (!labels.insert(p.options[i].label).second)
                    problems.push_back("label \"" + p.options[i].label + "\" used twice");
                // Exact float equality: the default must equal one option's value, not merely
                // round to it.
                defaultIsOption = defaultIsOption || p.options[i].value == p.defaultValue;
            }
            if (!p.options.empty() && !defaultIsOption)
                problems.push_back("default " + Compact(p.defaultValue) + " is no option's value");
        }
        // One rule per parameter: type name, option count for option types, then each problem
        // after a semicolon; no problems makes it pass.
        std::string text = who + " " + ParameterTypeName(p.type);
        if (p.type == FF_TYPE_OPTION) text += ", " + std::to_string(p.options.size()) + " options";
        for (const std::string& problem : problems) text += "; " + problem;
        report.Rule(problems.empty(), text);
    }
}

// Runs with one live instance: sets each numeric default, reads it back, then notes every input's
// status.
void CheckInstanceCodes(HostDriver& driver, const std::vector<ParameterInfo>& table, Report& report) {
    report.Section("instance calls");
    // Sending each default back must be accepted and read back unchanged.
    size_t refused = 0, changed = 0;
    for (const ParameterInfo& p : table) {
        // Text and buffer parameters are skipped, as in the table check.
        if (IsTextParameterType(p.type) || p.type == FF_TYPE_BUFFER) continue;
        if (!driver.SetParameter(p.index, p.defaultValue)) {
            ++refused;
            report.Fail("set parameter (8) refuses the default of \"" + p.name + "\"");
            continue;
        }
        const std::optional<float> back = driver.GetParameter(p.index);
        // A read-back within 1e-5 counts as unchanged, so float rounding does not fail; no value
        // at all is reported as "nothing".
        if (!back || std::fabs(*back - p.defaultValue) > 1e-5f) {
            ++changed;
            report.Fail("get parameter (9) of \"" + p.name + "\" gives " + (back ? Compact(*back) : "nothing") +
                        " after setting its default " + Compact(p.defaultValue));
        }
    }
    // The passing line appears only when every parameter passed; each failure was already a rule
    // of its own.
    if (refused == 0 && changed == 0) report.Rule(true, "every default set (8) and read back (9) unchanged");
    // Input 0 is asked even of a source with no inputs, so its answer to the code is still shown.
    for (FFUInt32 input = 0; input < std::max(driver.InputCount(), 1u); ++input) {
        const FFMixed status = driver.Caller().CallU32(FF_GET_INPUT_STATUS, input, driver.Instance());
        report.Note(FunctionCodeName(FF_GET_INPUT_STATUS) + " input " + std::to_string(input) + " -> " +
                    (status.UIntValue == FF_FAIL ? std::string("FF_FAIL") : Hex(status.UIntValue)));
    }
}

// Short calls keep three decimals: a set parameter (8) of 0.004 ms is not nothing.
std::string Milliseconds(double ms) {
    // Example: 0.004 gives "0.004 ms", 12.345 gives "12.3 ms".
    char text[32];
    std::snprintf(text, sizeof text, ms < 1.0 ? "%.3f ms" : "%.1f ms", ms);
    return text;
}

// The first instantiation must be the first the check makes in its context: a plugin that builds
// its programs then shows its worst case only once.
void ReportInstantiationTimes(HostDriver& driver, const PlugMainTimer& timer, Report& report) {
    report.Section("host call times (wall clock of each call as the host sees it; information, not judged)");
    std::string error;
    // Every return leaves no driver instance alive: the early ones happen before an instance
    // exists or after it was released.
    if (!driver.Instantiate(&error)) {
        report.Note("first instantiate (18): " + error);
        return;
    }
    // Each time is read from timer.Last() straight after the call it measures.
    report.Note("first instantiate (18) in this GL context: " + Milliseconds(timer.Last().milliseconds));
    // Made through the caller, not the driver, so the driver still tracks only its own instance;
    // this one is released directly.
    const FFInstanceID second =
        driver.Caller().Instantiate({0, 0, driver.Settings().width, driver.Settings().height});
    if (second != nullptr) {
        report.Note("instantiate (18) while the first instance is alive: " + Milliseconds(timer.Last().milliseconds));
        driver.Caller().Deinstantiate(second);
    } else {
        report.Note("a second instance was refused (code 18 failed)");
    }
    // The third instantiate is then timed with no instance alive at all.
    driver.Deinstantiate();
    if (!driver.Instantiate(&error)) {
        report.Note("instantiate (18) after every instance was released: " + error);
        return;
    }
    report.Note("instantiate (18) after every instance was released: " + Milliseconds(timer.Last().milliseconds));
    driver.Deinstantiate();
}

// A VJ's first minutes with the plugin: each step's longest call, and the longest of all.
// Returns the GL state violations from the first parameter change on: other values than the
// defaults are outside the rules' reach, so they are shown here as notes instead.
std::vector<StateViolation> ReportShow(HostDriver& driver, PlugMainTimer& timer, const CommandLine& line,
                                       Report& report) {
    // Steps come from the parameter table and the check's size, so each plugin gets its own show.
    const std::vector<ShowStep> steps = ShowFor(driver.Parameters(), line.width, line.height);
    report.Section("host call times in a scripted show (0.5 s of frames after each step, paced at 60 fps; "
                   "information, not judged)");
    ShowOptions options;
    // Half a second of frames after each step, paced at 1/60 s, with the command line's fps and
    // tempo for time and beat.
    options.secondsPerStep = kShowSecondsPerStep;
    options.frameSeconds = 1.0 / kShowFps;
    options.fps = line.fps;
    options.bpm = line.bpm;
    std::optional<ShowStepReport> longest;
    // Cut between judged and shown violations; it moves to the driver's count each time an
    // instantiate step is reported, so only later violations are returned.
    size_t defaultsViolations = driver.Violations().size();
    ShowPlayer(driver, timer, options).Play(steps, [&](const ShowStepReport& step) {
        if (step.step.action == ShowAction::Instantiate) defaultsViolations = driver.Violations().size();
        // A failed step is noted with its error and takes no part in the longest call.
        if (!step.actionOk) {
            report.Note(step.step.label + ": " + step.error);
            return;
        }
        std::string text = step.step.label + ", then " + std::to_string(step.frames) + " frames: longest call " +
                           Milliseconds(step.longest.call.milliseconds) + " (" + DescribeShowCall(step.longest) + ")";
        // Shown only when the step timed any frames.
        if (!step.frameMilliseconds.empty())
            text += ", median frame " + Milliseconds(MedianMilliseconds(step.frameMilliseconds));
        if (step.failedCalls > 0) text += ", " + std::to_string(step.failedCalls) + " call(s) failed";
        report.Note(text);
        // Keeps the step with the longest single call; the strict test keeps the earlier step on a
        // tie.
        if (!longest || step.longest.call.milliseconds > longest->longest.call.milliseconds) longest = step;
    });
    if (longest)
        report.Note("longest call of the show: " + DescribeLongestCall(*longest) + ": " +
                    Milliseconds(longest->longest.call.milliseconds));
    const std::vector<StateViolation>& all = driver.Violations();
    // A copy, not a view: RunCheck trims the driver's list by its size and then clears that list.
    std::vector<StateViolation> outsideRules(all.begin() + static_cast<std::ptrdiff_t>(defaultsViolations), all.end());
    std::ostringstream text;
    // Formatted once, then split by line so each violation becomes its own note with the show's
    // prefix.
    ReportViolations(outsideRules, text);
    std::istringstream lines(text.str());
    for (std::string violation; std::getline(lines, violation);)
        report.Note("note: with the show's settings: " + violation);
    return outsideRules;
}

// Processes `frames` frames of the built-in inputs with host timing; false when one fails.
bool ProcessClip(HostDriver& driver, BuiltInInputs& inputs, double bpm, uint32_t first, uint32_t frames,
                 bool sendTime) {
    bool ok = true;
    for (uint32_t k = first; k < first + frames; ++k) {
        inputs.Upload(driver, k);
        // At 30 fps frame 3 is 0.1 s; the bar phase follows from the same seconds.
        const double seconds = k / inputs.Fps();
        if (sendTime) driver.SetTime(seconds);
        driver.SetBeatInfo(static_cast<float>(bpm), BarPhaseAt(seconds, bpm));
        // The call comes before && so a failed frame does not stop later frames from being
        // processed.
        ok = driver.ProcessFrame() && ok;
    }
    return ok;
}

}  // namespace

int RunCheck(const CommandLine& line, std::ostream& out, std::ostream& err, Terminal terminal) {
    std::string error;
    // The library and a GL context must both exist before any report line; either failing ends
    // with exit code 1 and no report.
    std::unique_ptr<PluginLibrary> library = PluginLibrary::Load(line.pluginPath, &error);
    if (!library) {
        err << "error: " << error << "\n";
        return 1;
    }
    std::unique_ptr<GLContext> context = GLContext::Create(&error);
    if (!context) {
        err << "error: no OpenGL context: " << error << "\n";
        return 1;
    }
    Report report(out);
    report.Line("check of " + library->Path() + " at " + std::to_string(line.width) + "x" +
                std::to_string(line.height) +
                (line.strictState ? ", GL state perturbed before each call and to be restored exactly (--strict)"
                                  : ", GL's default state handed over and to be handed back"));
    // Every plugMain call the driver makes passes through the timer, which is where the
    // instantiation and show times come from.
    PlugMainTimer timer(library->PlugMain());
    HostDriver driver(timer.Entry());
    HostSettings settings;
    settings.width = line.width;
    settings.height = line.height;
    settings.stateMode = line.strictState ? HostStateMode::Perturbed : HostStateMode::GLDefaults;
    const bool started = driver.Start(settings, &error);
    std::vector<StateViolation> judgedBeforeShowEnd;
    report.Section("life cycle");
    // On failure the rule's text is the driver's error; the checks are skipped, but shutdown, the
    // log and the contract still run.
    report.Rule(started, started ? "host info (39) and initialise (34) accepted" : error);
    if (started) {
        CheckIdentity(driver.Caller(), report);
        CheckGlobalCodes(driver.Caller(), report);
        const bool sendTime = driver.HasCapability(FF_CAP_SET_TIME);
        BuiltInInputs inputs(line.width, line.height, line.fps);

        // As a host's browser reads it, before any instance exists.
        CheckParameterTable(driver.Parameters(), report);
        report.NewNotes(driver);

        // Runs before any other instance is made, so its first instantiate is the first in this GL
        // context.
        ReportInstantiationTimes(driver, timer, report);
        const std::vector<StateViolation> showViolations = ReportShow(driver, timer, line, report);
        // The show's violations were notes; the rules judge the rest. The resize restores the
        // check's size and the host's whole state.
        judgedBeforeShowEnd.assign(driver.Violations().begin(),
                                   driver.Violations().end() - static_cast<std::ptrdiff_t>(showViolations.size()));
        // The violations up to the show's end were saved just above, because clearing drops them;
        // the contract section joins them with all recorded after this.
        driver.ClearViolations();
        // A failed resize is a failure of its own; the check goes on.
        if (!driver.Resize(line.width, line.height, &error)) report.Fail(error);
        report.NewNotes(driver);

        report.Section("one instance through a host's calls");
        const bool instantiated = driver.Instantiate(&error);
        report.Rule(instantiated, instantiated ? "instantiate (18) at " + std::to_string(line.width) + "x" +
                                                     std::to_string(line.height)
                                               : error);
        if (instantiated) {
            const std::vector<ParameterInfo> table = driver.Parameters();
            report.NewNotes(driver);
            CheckInstanceCodes(driver, table, report);
            // Frames 0 to 2 at full size; the text names set time only when the plugin declared
            // that capability.
            report.Rule(ProcessClip(driver, inputs, line.bpm, 0, 3, sendTime),
                        std::string("process (17) of 3 frames with ") + (sendTime ? "set time (20) and " : "") +
                            "beat info (38), " + DrivenAsText(driver.PluginType()));
            // Half size, at least 1 each way: 1920x1080 becomes 960x540, and a width of 1 stays 1
            // rather than 0.
            const uint32_t w2 = std::max(1u, line.width / 2), h2 = std::max(1u, line.height / 2);
            const bool resized = driver.Resize(w2, h2, &error);
            report.Rule(resized, resized ? "resize (23) to " + std::to_string(w2) + "x" + std::to_string(h2) : error);
            // New pictures at half size, since uploads must match the driver's size; frames 3 and
            // 4 continue the clip's time.
            BuiltInInputs small(w2, h2, line.fps);
            if (resized) report.Rule(ProcessClip(driver, small, line.bpm, 3, 2, sendTime), "process (17) after resize");
            report.Rule(driver.Deinstantiate(), "deinstantiate (19)");
            // Back to the check's size before the cycles, which upload full-size inputs.
            if (!driver.Resize(line.width, line.height, &error)) report.Fail(error);

            const uint32_t cycles = line.cycles.value_or(kDefaultCycles);
            // Example: a count of 2 warms up with 2 and then runs 2; the default warms up with 3
            // and runs 100.
            const uint32_t warmUp = std::min(kWarmUpCycles, cycles);
            report.Section(std::to_string(cycles) + " instantiate / process / deinstantiate cycles, after " +
                           std::to_string(warmUp) + " to warm up");
            // Counts warm-up and measured cycles together, which is why cyclesDone is never reset
            // between them.
            ProgressLine progress(out, terminal.showProgress, warmUp + cycles, "cycle");
            uint32_t cyclesDone = 0;
            const auto cycle = [&](uint32_t k) {
                std::string why;
                bool ok = driver.Instantiate(&why);
                if (ok) {
                    ok = ProcessClip(driver, inputs, line.bpm, k, 1, sendTime);
                    // Deinstantiate comes first in the conjunction, so it runs even when
                    // processing failed and no cycle keeps an instance.
                    ok = driver.Deinstantiate() && ok;
                }
                progress.Update(++cyclesDone);
                return ok;
            };
            bool cyclesOk = true;
            // Warm-up cycles count toward cyclesOk but not toward memory or the GL object census.
            for (uint32_t k = 0; k < warmUp; ++k) cyclesOk = cycle(k) && cyclesOk;
            glFinish();
            struct Memory {
                uint64_t resident, heap;
            };
            const auto measure = [] {
                // Queued GL work is finished before each reading, so the reading follows it
                // instead of the submission.
                glFinish();
                return Memory{ResidentBytes(), HeapInUseBytes()};
            };
            // Measured at the start, then the lowest reading of each quarter of the cycles. Fewer
            // cycles than kMemoryJudgedCycles are no trend: a driver still fills its caches in
            // the first few, by megabytes (seen on llvmpipe at 6 cycles).
            std::vector<Memory> quarters{measure()};
            // Taken after the warm-up, so objects a plugin keeps from its first use are not
            // counted as growth.
            const GLObjectCensus objectsBefore = GLObjectCensus::Take();
            for (uint32_t k = 0; k < cycles; ++k) {
                cyclesOk = cycle(k) && cyclesOk;
                if (cycles < kMemoryJudgedCycles) continue;
                // Quarters 1 to 4 for k from 0 to cycles - 1: at 100 cycles, k 0..24 is quarter 1
                // and 75..99 quarter 4. With at least 20 cycles the index rises by at most one per
                // cycle, so push_back fills slots in order.
                const size_t quarter = 1 + size_t(uint64_t{k} * 4 / cycles);
                const Memory now = measure();
                // The first reading opens a quarter's slot; later ones keep the lowest field by
                // field, so the two minimums may come from different cycles.
                if (quarters.size() <= quarter) {
                    quarters.push_back(now);
                } else {
                    quarters[quarter].resident = std::min(quarters[quarter].resident, now.resident);
                    quarters[quarter].heap = std::min(quarters[quarter].heap, now.heap);
                }
            }
            const GLObjectCensus objectsAfter = GLObjectCensus::Take();
            progress.Finish();
            report.Rule(cyclesOk, "every cycle's calls succeeded");
            const std::string objectGrowth = objectsAfter.GrowthSince(objectsBefore);
            report.Rule(objectGrowth.empty(), "live GL objects: " + std::to_string(objectsBefore.Total()) +
                                                  " before, " + std::to_string(objectsAfter.Total()) + " after" +
                                                  (objectGrowth.empty() ? "" : " (" + objectGrowth + ")"));
            // One rule for either reading, chosen by a pointer to a Memory field.
            const auto memoryRule = [&](const char* what, uint64_t Memory::*field) {
                // A start reading of 0 means the system gives no figure, so it is noted instead of
                // judged.
                if (quarters.front().*field == 0) {
                    report.Note(std::string(what) + ": not available on this system");
                    return;
                }
                // The start and four quarters, five entries, exist only when cycles reach
                // kMemoryJudgedCycles.
                if (quarters.size() < 5) {
                    report.Note(std::string(what) + ": not judged below " + std::to_string(kMemoryJudgedCycles) + " cycles");
                    return;
                }
                std::string text = std::string(what) + ": ";
                char number[96];
                std::snprintf(number, sizeof number, "%.1f MiB, then per quarter of %u cycles",
                              quarters.front().*field / 1048576.0, cycles);
                text += number;
                bool steady = true;
                // Each quarter's growth over the one before, quarter 1 over the start; signed, so
                // a drop shows a minus and never counts.
                for (size_t q = 1; q < quarters.size(); ++q) {
                    const double growth =
                        static_cast<double>(quarters[q].*field) - static_cast<double>(quarters[q - 1].*field);
                    std::snprintf(number, sizeof number, " %+.2f", growth / 1048576.0);
                    text += number;
                    // Only q 3 and 4, the last two quarters, decide. Example: +0.2, +3.0, +1.5,
                    // +1.2 MiB is a leak; +5.0, +3.0, +0.5, +2.0 is not.
                    if (q >= 3) steady = steady && growth > static_cast<double>(kQuarterSlack);
                }
                std::snprintf(number, sizeof number, " MiB (leak: over +%.0f MiB in each of the last two)",
                              kQuarterSlack / 1048576.0);
                // Passes unless both of the last quarters grew by more than the slack.
                report.Rule(!steady, text + number);
            };
            memoryRule("resident memory", &Memory::resident);
            memoryRule("heap in use", &Memory::heap);

            report.Section("frame time");
            // A fresh instance for timing; if it cannot be made, that error is the section's one
            // failed rule.
            if (driver.Instantiate(&error)) {
                // Frames 0 and 1 are untimed; the timed run starts at frame 2 so the clip keeps
                // moving.
                ProcessClip(driver, inputs, line.bpm, 0, 2, sendTime);  // shader compiles stay out
                const uint32_t frames = line.FramesOr(kDefaultTimedFrames);
                // State checking is off only around the timed frames, and whether they processed
                // is still judged.
                driver.SetStateChecking(false);
                // glFinish on both sides counts the GPU work the frames queued, not only the time
                // to submit it.
                glFinish();
                const auto start = std::chrono::steady_clock::now();
                const bool ok = ProcessClip(driver, inputs, line.bpm, 2, frames, sendTime);
                glFinish();
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                driver.SetStateChecking(true);
                driver.Deinstantiate();
                char text[160];
                std::snprintf(text, sizeof text, "%.2f ms per frame at %ux%u (mean of %u, input upload included)",
                              seconds * 1000.0 / frames, line.width, line.height, frames);
                report.Rule(ok, text);
            } else {
                report.Fail(error);
            }
        }
    }
    report.Section("shutdown");
    // Stop runs whether or not Start succeeded; only a started driver gets the deinitialise rule.
    driver.Stop();
    if (started) report.Rule(true, "deinitialise (2) called");

    report.Section("the host's log (what the plugin sent through SetLogCallback; information, not judged)");
    // Log lines are notes only and never change the verdict.
    const std::vector<std::string> logged = PluginLogReport(driver);
    if (!library->TakesHostLog())
        report.Note("the plugin exports no SetLogCallback: it cannot reach a host's log");
    else if (logged.empty())
        report.Note("nothing sent");
    for (const std::string& line : logged) report.Note(line);

    report.Section("GL state contract (checked after every call)");
    std::ostringstream violations;
    // Violations up to the show's cut, plus every one since ClearViolations; the show's own were
    // notes in its section.
    std::vector<StateViolation> judged = std::move(judgedBeforeShowEnd);
    judged.insert(judged.end(), driver.Violations().begin(), driver.Violations().end());
    const size_t count = ReportViolations(judged, violations);
    if (count == 0) {
        report.Rule(true, "no call left GL state changed or broke a call convention");
    } else {
        std::istringstream lines(violations.str());
        // Each violation line is its own failed rule, so the failure count grows by the number of
        // lines.
        for (std::string text; std::getline(lines, text);) report.Fail(text);
    }
    report.NewNotes(driver);
    // The context is destroyed after the last driver call and before the verdict line.
    context.reset();
    const size_t failures = report.Failures();
    // The verdict comes from the failure count of every rule above; any failure also writes an
    // error line and returns 1.
    report.Line(failures == 0 ? "conforms" : "does not conform: " + std::to_string(failures) + " rule(s) broken");
    if (failures > 0) {
        err << "error: " << library->Path() << " broke " << failures << " rule(s) of the FFGL 2.1 host contract\n";
        return 1;
    }
    return 0;
}

}  // namespace vrk::headless::cli
