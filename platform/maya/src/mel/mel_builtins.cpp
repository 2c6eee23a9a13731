// The host's built-in commands that plug-ins query: currentUnit,
// colorManagementPrefs, optionVar, fileInfo, progressBar, exists and print. Each is
// parsed against a syntax of its own, like a registered command, and answers
// from (or edits) the host's state.
#include "mel/mel.h"
#include "scene/scene.h"

#include "tovra_host/mel.h"

#include <maya/MTime.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace tovra_host::detail {

namespace {

// Multiplying degrees by this gives radians, so 180 degrees become pi. It is also the starting
// value of radiansPerAngle, matching the default angle unit "degree".
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

struct OptionVar {
    MelValue value;
};

// One instance holds what the commands below read and edit. The mutex guards the plain fields. The
// atomics can be read or raised without it, so cancelling and the angle factor don't wait for a
// running command.
struct BuiltinState {
    std::mutex mutex;
    // Kept as the full name when linearUnits knows the unit. Queries shorten it on the way out.
    std::string linearUnit = "centimeter";
    std::string timeUnit = "film";
    std::string angleUnit = "degree";
    bool cmEnabled = true;
    bool cmConfigFileEnabled = false;
    bool outputTransformEnabled = true;
    std::string configFilePath = "<MAYA_RESOURCES>/OCIO-configs/Maya2022-default/config.ocio";
    std::string renderingSpaceName = "ACEScg";
    std::string displayName = "sRGB";
    std::string viewName = "ACES 1.0 SDR-video";
    std::map<std::string, MelValue> optionVars;
    // A vector rather than a map, so entries come back in the order they were first set. Keys stay
    // unique because fileInfoCommand overwrites an existing key instead of appending.
    std::vector<std::pair<std::string, std::string>> fileInfo;
    // Its own cancelled member is not kept current here. The atomic below holds the truth and is
    // copied into each snapshot handed out.
    ProgressBarState bar;
    // Shows the bar after each edit (the host program's status line).
    std::function<void(const ProgressBarState&)> barObserver;
    // Raised by the user (a test) from any thread; read by the queries.
    std::atomic<bool> cancelled{false};
    // The user's interrupt held back until the bar next advances.
    std::atomic<bool> cancelAtNextProgress{false};
    // The angle unit in radians, read by setAttr and getAttr while they hold
    // the scene's lock (which this state's lock may not be taken under).
    std::atomic<double> radiansPerAngle{kRadiansPerDegree};
};

// The state is created on first use and deliberately has no matching delete, so code that still
// runs during program exit can use it without depending on destruction order.
BuiltinState& builtins()
{
    static BuiltinState* s = new BuiltinState;
    return *s;
}

// Puts back the same values as the member initializers of BuiltinState, so a default changed in
// one place must be changed in the other. The struct can't simply be reassigned, because a mutex
// and atomics are not copyable.
void resetState(BuiltinState& s)
{
    std::lock_guard lock(s.mutex);
    s.linearUnit = "centimeter";
    s.timeUnit = "film";
    s.angleUnit = "degree";
    s.radiansPerAngle = kRadiansPerDegree;
    s.cmEnabled = true;
    s.cmConfigFileEnabled = false;
    s.outputTransformEnabled = true;
    s.configFilePath = "<MAYA_RESOURCES>/OCIO-configs/Maya2022-default/config.ocio";
    s.renderingSpaceName = "ACEScg";
    s.displayName = "sRGB";
    s.viewName = "ACES 1.0 SDR-video";
    s.optionVars.clear();
    s.fileInfo.clear();
    s.bar = ProgressBarState();
    // Dropping the observer here means whoever installed one must install it again after a reset.
    s.barObserver = nullptr;
    s.cancelled = false;
    s.cancelAtNextProgress = false;
}

using M = MSyntax;

// Short and full names of the units currentUnit knows.
const std::vector<std::pair<std::string, std::string>>& linearUnits()
{
    static const std::vector<std::pair<std::string, std::string>> units = {{"mm", "millimeter"},
        {"cm", "centimeter"}, {"m", "meter"}, {"km", "kilometer"}, {"in", "inch"}, {"ft", "foot"}, {"yd", "yard"},
        {"mi", "mile"}};
    return units;
}

// Maps "centimeter" to "cm". A name missing from the table, including one that is already short,
// comes back unchanged, so unknown units survive the round trip.
std::string shortLinear(const std::string& full)
{
    for (const auto& [s, f] : linearUnits())
        if (f == full)
            return s;
    return full;
}

// The reverse of shortLinear: "in" becomes "inch", while "inch" matches no short name and falls
// through unchanged.
std::string fullLinear(const std::string& name)
{
    for (const auto& [s, f] : linearUnits())
        if (s == name)
            return f;
    return name;
}

// The angle unit a scene's values are written in: radians when named so, degrees otherwise.
void setAngleUnit(BuiltinState& s, const std::string& name)
{
    s.angleUnit = name;
    s.radiansPerAngle = name == "rad" || name == "radian" ? 1.0 : kRadiansPerDegree;
}

// The scene's time unit follows the names currentUnit -time knows.
void applyTimeUnit(const std::string& name)
{
    static const std::map<std::string, MTime::Unit> units = {{"hour", MTime::kHours}, {"min", MTime::kMinutes},
        {"sec", MTime::kSeconds}, {"millisec", MTime::kMilliseconds}, {"game", MTime::kGames},
        {"film", MTime::kFilm}, {"pal", MTime::kPALFrame}, {"ntsc", MTime::kNTSCFrame},
        {"show", MTime::kShowScan}, {"palf", MTime::kPALField}, {"ntscf", MTime::kNTSCField}};
    const auto it = units.find(name);
    if (it == units.end())
        return;
    Scene& sc = scene();
    // Callers already hold the state's mutex here, which fixes the lock order: state first, scene
    // second. Taking them the other way round elsewhere could deadlock.
    Lock lock(sc.mutex);
    sc.timeUnit = it->second;
}

// An absent flag or an index past its arguments gives an empty string, so callers that must tell
// "not given" from "given empty" test count first.
std::string flagArg(const ArgData& a, const char* flag, unsigned int index = 0)
{
    const FlagUse* u = a.use(flag);
    return u && index < u->args.size() ? u->args[index] : std::string();
}

bool flagBool(const ArgData& a, const char* flag)
{
    bool value = false;
    parseBool(flagArg(a, flag), value);
    return value;
}

// Reports the message under the command's name and yields the failure status, so a handler can
// report and leave in one return statement.
MStatus fail(const std::string& command, const std::string& message)
{
    melError(command + ": " + message);
    return MS::kFailure;
}

// --- currentUnit --------------------------------------------------------------------

MStatus currentUnitCommand(const ArgData& a, MelValue& result)
{
    BuiltinState& s = builtins();
    std::lock_guard lock(s.mutex);
    const bool full = a.count("f") != 0;
    if (a.query) {
        // With the defaults, -linear answers "cm" and -angle answers "deg", the first three
        // letters. Adding -fullName gives "centimeter" and "degree". The time unit has one form,
        // so the flag makes no difference there.
        if (a.count("l"))
            result = MelValue::ofString(full ? s.linearUnit : shortLinear(s.linearUnit));
        else if (a.count("t"))
            result = MelValue::ofString(s.timeUnit);
        else if (a.count("a"))
            result = MelValue::ofString(full ? s.angleUnit : s.angleUnit.substr(0, 3));
        else
            return fail("currentUnit", "one of -linear, -time or -angle is to be queried.");
        return MS::kSuccess;
    }
    // The host accepts any text here, so that tests can give units it does not know.
    if (a.count("l"))
        s.linearUnit = fullLinear(flagArg(a, "l"));
    if (a.count("t")) {
        s.timeUnit = flagArg(a, "t");
        applyTimeUnit(s.timeUnit);
    }
    if (a.count("a"))
        setAngleUnit(s, flagArg(a, "a"));
    return MS::kSuccess;
}

// --- colorManagementPrefs -----------------------------------------------------------

MStatus colorManagementCommand(const ArgData& a, MelValue& result)
{
    BuiltinState& s = builtins();
    std::lock_guard lock(s.mutex);
    struct BoolPref {
        const char* flag;
        bool BuiltinState::*field;
    };
    struct TextPref {
        const char* flag;
        std::string BuiltinState::*field;
    };
    // Member pointers name a field without binding to an object, so these tables can be static and
    // are applied to the state with s.*p.field.
    static const BoolPref bools[] = {{"cme", &BuiltinState::cmEnabled}, {"cfe", &BuiltinState::cmConfigFileEnabled},
        {"ote", &BuiltinState::outputTransformEnabled}};
    static const TextPref texts[] = {{"cfp", &BuiltinState::configFilePath},
        {"rsn", &BuiltinState::renderingSpaceName}, {"dn", &BuiltinState::displayName}, {"vn", &BuiltinState::viewName}};
    if (a.query) {
        for (const BoolPref& p : bools)
            if (a.count(p.flag)) {
                result = MelValue::ofInt(s.*p.field ? 1 : 0);
                return MS::kSuccess;
            }
        for (const TextPref& p : texts)
            if (a.count(p.flag)) {
                result = MelValue::ofString(s.*p.field);
                return MS::kSuccess;
            }
        return fail("colorManagementPrefs", "nothing to query.");
    }
    if (!a.edit)
        return fail("colorManagementPrefs", "use -query or -edit.");
    for (const BoolPref& p : bools)
        if (a.count(p.flag))
            s.*p.field = flagBool(a, p.flag);
    for (const TextPref& p : texts)
        if (a.count(p.flag))
            s.*p.field = flagArg(a, p.flag);
    return MS::kSuccess;
}

// --- optionVar ----------------------------------------------------------------------

MStatus optionVarCommand(const ArgData& a, MelValue& result)
{
    BuiltinState& s = builtins();
    std::lock_guard lock(s.mutex);
    if (a.count("ex")) {
        result = MelValue::ofInt(s.optionVars.count(flagArg(a, "ex")) ? 1 : 0);
        return MS::kSuccess;
    }
    if (a.count("q")) {
        const std::string name = flagArg(a, "q");
        const auto it = s.optionVars.find(name);
        // The host answers 0 for a variable never set, without complaint.
        result = it == s.optionVars.end() ? MelValue::ofInt(0) : it->second;
        return MS::kSuccess;
    }
    // The flag may be repeated, so count gives the number of uses and use(flag, i) picks one.
    // Reading args[1] relies on the syntax declaring two arguments for it.
    for (unsigned int i = 0; i < a.count("iv"); ++i) {
        long long v = 0;
        parseInt(a.use("iv", i)->args[1], v);
        s.optionVars[a.use("iv", i)->args[0]] = MelValue::ofInt(v);
    }
    for (unsigned int i = 0; i < a.count("fv"); ++i) {
        double v = 0;
        parseDouble(a.use("fv", i)->args[1], v);
        s.optionVars[a.use("fv", i)->args[0]] = MelValue::ofDouble(v);
    }
    // Assignment replaces the value together with its type: -iv "a" 1 -sv "a" "x" in one call
    // leaves "a" as the string "x".
    for (unsigned int i = 0; i < a.count("sv"); ++i)
        s.optionVars[a.use("sv", i)->args[0]] = MelValue::ofString(a.use("sv", i)->args[1]);
    // Coming last, a removal wins over a value set for the same name in the same call. Erasing an
    // unknown name does nothing.
    for (unsigned int i = 0; i < a.count("rm"); ++i)
        s.optionVars.erase(a.use("rm", i)->args[0]);
    return MS::kSuccess;
}

// --- fileInfo -----------------------------------------------------------------------

MStatus fileInfoCommand(const ArgData& a, MelValue& result)
{
    BuiltinState& s = builtins();
    std::lock_guard lock(s.mutex);
    if (a.count("rm")) {
        const std::string key = flagArg(a, "rm");
        std::erase_if(s.fileInfo, [&](const auto& kv) { return kv.first == key; });
        return MS::kSuccess;
    }
    if (a.query) {
        // With entries (a, 1) and (b, 2), a query without a key answers a, 1, b, 2, while a query
        // for b answers just 2. An unknown key gives an empty array, not an error.
        std::vector<std::string> answer;
        for (const auto& [key, value] : s.fileInfo)
            if (a.objects.empty() || key == a.objects[0]) {
                if (a.objects.empty())
                    answer.push_back(key);
                answer.push_back(value);
            }
        result = MelValue::ofStrings(std::move(answer));
        return MS::kSuccess;
    }
    if (a.objects.size() != 2)
        return fail("fileInfo", "a key and a value are expected.");
    // Overwriting in place keeps the entry's position; a new key goes to the end.
    for (auto& kv : s.fileInfo)
        if (kv.first == a.objects[0]) {
            kv.second = a.objects[1];
            return MS::kSuccess;
        }
    s.fileInfo.emplace_back(a.objects[0], a.objects[1]);
    return MS::kSuccess;
}

// --- progressBar --------------------------------------------------------------------

MStatus progressBarCommand(const ArgData& a, MelValue& result)
{
    BuiltinState& s = builtins();
    // A unique_lock, since the lock has to be released before the function ends.
    std::unique_lock lock(s.mutex);
    if (a.objects.size() != 1 || a.objects[0] != "MainProgressBar")
        return fail("progressBar", "Object '" + (a.objects.empty() ? std::string() : a.objects[0]) + "' not found.");
    ProgressBarState& bar = s.bar;
    if (a.query) {
        if (a.count("ic"))
            result = MelValue::ofInt(s.cancelled.load() ? 1 : 0);
        else if (a.count("pr"))
            result = MelValue::ofInt(bar.progress);
        else if (a.count("max"))
            result = MelValue::ofInt(bar.maxValue);
        else if (a.count("min"))
            result = MelValue::ofInt(bar.minValue);
        else if (a.count("st"))
            result = MelValue::ofString(bar.status);
        else if (a.count("ii"))
            result = MelValue::ofInt(bar.interruptable ? 1 : 0);
        else
            return fail("progressBar", "nothing to query.");
        return MS::kSuccess;
    }
    if (!a.edit)
        return fail("progressBar", "the main progress bar exists already; use -edit.");
    long long v = 0;
    // The limits come first because beginning the bar and clamping its progress both use them.
    // Text that does not parse leaves the limit as it was.
    if (a.count("min") && parseInt(flagArg(a, "min"), v))
        bar.minValue = static_cast<int>(v);
    if (a.count("max") && parseInt(flagArg(a, "max"), v))
        bar.maxValue = static_cast<int>(v);
    if (a.count("ii"))
        bar.interruptable = flagBool(a, "ii");
    if (a.count("st"))
        bar.status = flagArg(a, "st");
    if (a.count("bp")) {
        bar.active = true;
        bar.progress = bar.minValue;
    }
    // Taken after -beginProgress has moved the bar to its minimum, so that move does not count as
    // an advance or a step back.
    const int before = bar.progress;
    // Works on long long, so a step is added in the wider type before the result is narrowed. With
    // progress 8, maximum 10 and step 5, the sum 13 becomes 10.
    const auto clamp = [&](long long p) {
        return static_cast<int>(p < bar.minValue ? bar.minValue : (p > bar.maxValue ? bar.maxValue : p));
    };
    if (a.count("pr") && parseInt(flagArg(a, "pr"), v))
        bar.progress = clamp(v);
    if (a.count("s") && parseInt(flagArg(a, "s"), v))
        bar.progress = clamp(bar.progress + v);
    // The order of the conditions matters: exchange clears the held request, so it must be reached
    // only when an active bar has really moved forward. A step on a full bar changes nothing and
    // leaves the request waiting.
    if (bar.active && bar.progress > before && s.cancelAtNextProgress.exchange(false))
        s.cancelled = true;
    // Ending the bar comes after the cancel step, so a cancel raised by this same edit is cleared
    // too. A request still waiting for an advance is kept for the next bar.
    if (a.count("ep")) {
        bar.active = false;
        bar.status.clear();
        bar.progress = bar.minValue;
        s.cancelled = false;
    }
    // Shown without the lock held: the observer may ask the host anything.
    const std::function<void(const ProgressBarState&)> observer = s.barObserver;
    ProgressBarState shown = bar;
    shown.cancelled = s.cancelled.load();
    lock.unlock();
    if (observer)
        observer(shown);
    return MS::kSuccess;
}

// --- print --------------------------------------------------------------------------

// Writes its value where the host's script editor shows output: "print" takes
// one value, a string, a number or a sum of them ("a" + 1 + "\n"), and writes
// it as it is, without a line break of its own.
MStatus printCommand(const ParsedStatement& statement, MelValue&)
{
    const std::vector<std::string>& words = statement.words;
    // Values and + signs alternate, so a valid statement has an odd number of words: "a" + 1 +
    // "\n" has five. The empty check also protects words[0] below.
    if (words.empty() || words.size() % 2 == 0) {
        melError("print: one value is expected (values join with +).");
        return MS::kInvalidParameter;
    }
    std::string text = words[0];
    bool isText = statement.quoted[0];
    std::string error;
    for (std::size_t i = 1; i < words.size(); i += 2) {
        // A quoted "+" is a string value, not an operator, so it can't join two others.
        if (words[i] != "+" || statement.quoted[i]) {
            melError("print: one value is expected (values join with +).");
            return MS::kInvalidParameter;
        }
        if (!addMelValues(text, isText, words[i + 1], statement.quoted[i + 1], error)) {
            melError("print: " + error);
            return MS::kInvalidParameter;
        }
    }
    // Written with fputs, so a percent sign in the text is not taken as a format. The flush makes
    // it appear at once although no line break is added.
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return MS::kSuccess;
}

// --- exists -------------------------------------------------------------------------

MStatus existsCommand(const ArgData& a, MelValue& result)
{
    result = MelValue::ofInt(melNameExists(a.commandArgs[0]) ? 1 : 0);
    return MS::kSuccess;
}

// Built on first use and constant afterwards, so lookups need no lock and references to entries
// stay valid. Each entry pairs a syntax with the handler that relies on it, so the two must be
// changed together.
const std::map<std::string, Builtin>& table()
{
    static const std::map<std::string, Builtin> t = [] {
        std::map<std::string, Builtin> b;
        {
            SyntaxData s;
            // No edit flag is declared: setting a unit is the plain form of the command.
            s.query = true;
            s.add("l", "linear", {M::kString});
            s.add("t", "time", {M::kString});
            s.add("a", "angle", {M::kString});
            s.add("f", "fullName");
            b["currentUnit"] = {s, currentUnitCommand};
        }
        {
            SyntaxData s;
            s.query = true;
            s.edit = true;
            s.add("cme", "cmEnabled", {M::kBoolean});
            s.add("cfe", "cmConfigFileEnabled", {M::kBoolean});
            s.add("ote", "outputTransformEnabled", {M::kBoolean});
            s.add("cfp", "configFilePath", {M::kString});
            s.add("rsn", "renderingSpaceName", {M::kString});
            s.add("dn", "displayName", {M::kString});
            s.add("vn", "viewName", {M::kString});
            b["colorManagementPrefs"] = {s, colorManagementCommand};
        }
        {
            SyntaxData s;
            // Here -query is an ordinary flag that takes the variable's name, which is why the
            // handler tests count("q") and not a.query.
            s.add("q", "query", {M::kString});
            s.add("ex", "exists", {M::kString});
            // add returns the new flag's entry, so multiUse can be set on it directly.
            s.add("iv", "intValue", {M::kString, M::kLong}).multiUse = true;
            s.add("fv", "floatValue", {M::kString, M::kDouble}).multiUse = true;
            s.add("sv", "stringValue", {M::kString, M::kString}).multiUse = true;
            s.add("rm", "remove", {M::kString}).multiUse = true;
            b["optionVar"] = {s, optionVarCommand};
        }
        {
            SyntaxData s;
            s.query = true;
            s.add("rm", "remove", {M::kString});
            s.objectFormat = M::kStringObjects;
            // Room for a key and a value. A query uses at most the first.
            s.maxObjects = 2;
            b["fileInfo"] = {s, fileInfoCommand};
        }
        {
            SyntaxData s;
            s.query = true;
            s.edit = true;
            s.add("bp", "beginProgress");
            s.add("ep", "endProgress");
            s.add("ii", "isInterruptable", {M::kBoolean});
            s.add("ic", "isCancelled");
            s.add("st", "status", {M::kString});
            s.add("min", "minValue", {M::kLong});
            s.add("max", "maxValue", {M::kLong});
            s.add("pr", "progress", {M::kLong});
            s.add("s", "step", {M::kLong});
            s.objectFormat = M::kStringObjects;
            s.maxObjects = 1;
            b["progressBar"] = {s, progressBarCommand};
        }
        {
            SyntaxData s;
            s.args = {M::kString};
            b["exists"] = {s, existsCommand};
        }
        // Has no parsed handler, only one for the whole statement, so its syntax stays empty. The
        // last value sets callForm, which isBuiltinCommand checks for calls.
        b["print"] = {SyntaxData(), nullptr, printCommand, true};
        addAttributeValueCommands(b);
        addSceneEditCommands(b);
        addSceneFileCommands(b);
        return b;
    }();
    return t;
}

} // namespace

// With call set, a known name is not enough: the command must also allow the call form, as print
// does.
bool isBuiltinCommand(const std::string& name, bool call)
{
    const auto it = table().find(name);
    return it != table().end() && (!call || it->second.callForm);
}

// The names come out sorted, since they follow the order of the map.
std::vector<std::string> builtinCommandNames()
{
    std::vector<std::string> names;
    for (const auto& entry : table())
        names.push_back(entry.first);
    return names;
}

// The name must be a built-in's, which isBuiltinCommand can tell beforehand; at throws
// std::out_of_range for any other.
MStatus runBuiltinCommand(const ParsedStatement& statement, MelValue& result)
{
    const Builtin& b = table().at(statement.name);
    // A handler for whole statements takes precedence and skips argument parsing altogether.
    if (b.runStatement)
        return b.runStatement(statement, result);
    ArgData parsed;
    std::string error;
    // A syntax error ends here with kInvalidParameter, so handlers see only arguments their syntax
    // accepted.
    if (!parseArguments(b.syntax, statement.words, parsed, error)) {
        melError(statement.name + ": " + error);
        return MS::kInvalidParameter;
    }
    return b.run(parsed, result);
}

// The state's lock is released when resetState returns, so the scene file part is reset without
// it.
void resetBuiltinState()
{
    resetState(builtins());
    resetSceneFileState();
}

// Reads all three under one lock, so they belong together even if another thread is changing
// units.
SceneUnits currentUnits()
{
    BuiltinState& s = builtins();
    std::lock_guard lock(s.mutex);
    return {s.linearUnit, s.angleUnit, s.timeUnit};
}

// Reads the atomic without a lock, so it can be called while the scene's mutex is held.
double radiansPerAngleUnit() { return builtins().radiansPerAngle; }

// Does the same as setting all three with currentUnit: "in" is stored as "inch", and an unknown
// time unit is stored as text without changing the scene's.
void setCurrentUnits(const SceneUnits& units)
{
    BuiltinState& s = builtins();
    std::lock_guard lock(s.mutex);
    s.linearUnit = fullLinear(units.linear);
    setAngleUnit(s, units.angle);
    s.timeUnit = units.time;
    applyTimeUnit(s.timeUnit);
}

// Returns a copy, so the caller can walk the entries without the lock while commands change the
// original.
std::vector<std::pair<std::string, std::string>> fileInfoEntries()
{
    BuiltinState& s = builtins();
    std::lock_guard lock(s.mutex);
    return s.fileInfo;
}

void clearFileInfo()
{
    BuiltinState& s = builtins();
    std::lock_guard lock(s.mutex);
    s.fileInfo.clear();
}

} // namespace tovra_host::detail

namespace tovra_host {

// The cancel state lives outside the bar, so it is filled into the copy here, as it is for the
// observer.
ProgressBarState progressBarState()
{
    detail::BuiltinState& s = detail::builtins();
    std::lock_guard lock(s.mutex);
    ProgressBarState bar = s.bar;
    bar.cancelled = s.cancelled.load();
    return bar;
}

// Replaces the previous observer; an empty function turns notification off. An edit that has
// already copied the old one may still call it after this returns.
void setProgressBarObserver(std::function<void(const ProgressBarState&)> observer)
{
    detail::BuiltinState& s = detail::builtins();
    std::lock_guard lock(s.mutex);
    s.barObserver = std::move(observer);
}

// Takes no lock, so it can be called from any thread, also from inside the observer. The flag
// stays up until -endProgress or a reset clears it.
void cancelProgressBar() { detail::builtins().cancelled = true; }

// Unlike cancelProgressBar, this has no visible effect until an edit moves an active bar forward.
// That edit turns the request into a cancel once.
void cancelProgressBarAtItsNextStep() { detail::builtins().cancelAtNextProgress = true; }

} // namespace tovra_host
