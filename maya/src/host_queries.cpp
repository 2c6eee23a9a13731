// The host queries (see host_queries.h).

#include "src/host_queries.h"

#include "src/mel_text.h"
#include "src/conversions.h"
#include "src/plug_readers.h"
#include "src/status.h"

#include <maya/MCommonSystemUtils.h>
#include <maya/M3dView.h>
#include <maya/MFn.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MPlug.h>
#include <maya/MRenderUtil.h>
#include <maya/MStringArray.h>

#include <ox/fs.h>
#include <ox/log.h>
#include <tovra_sdk/color_config.h>

#include <cmath>

namespace ox::tovra_maya {

namespace {

// Puts questions to the host, mostly as MEL text run through the two mel helpers, and turns the
// answers into ox types. A question that fails falls back to a plain answer, such as an empty
// string or path, false, film or centimeters. The unit queries work in two steps: the host names
// its unit, then a table turns the name into a number, with 0 meaning unknown. The progress-bar
// calls share no state here, since the bar itself lives in the host and is addressed by name in
// each command.
constexpr const char* kBar = " $gMainProgressBar";

// MEL as every query here runs it: not shown, not undoable.
MStatus mel(const MString& command) { return MGlobal::executeCommand(command, false, false); }
// The type of result picks the executeCommand overload, so it has to suit what the command
// returns: int, MString or MStringArray here. Callers give it a starting value and check the
// status before relying on it.
template <typename T>
MStatus mel(const MString& command, T& result)
{
    return MGlobal::executeCommand(command, result, false, false);
}

ox::String fromMString(const MString& text) { return ox::String(text.asUTF8()); }

// The status part of a progress-bar command; the text is user-visible and may
// hold quotes, so it is escaped like every text put into a MEL string.
MString statusPart(const MString& status)
{
    // An empty status adds no flag at all, so the command leaves the bar's text alone instead of
    // blanking it. Otherwise the part starts with its own space and can be appended directly.
    if (status.length() == 0)
        return MString();
    return MString(" -status ") + toMString(quoteMelString(fromMString(status)));
}

// The maximum of 100 is what lets update() pass its percentage on unscaled.
MString beginCommand(const MString& status, bool interruptable)
{
    return MString("progressBar -e -beginProgress") + " -isInterruptable " + (interruptable ? "true" : "false")
        + statusPart(status) + " -max 100" + kBar;
}

} // namespace

// --- Mode and paths ------------------------------------------------------------------

bool isInteractive() { return MGlobal::mayaState() == MGlobal::kInteractive; }

// A failed query gives the same empty path as a scene that was never saved, so callers test
// isFile() before building on it.
ox::Path currentScenePath()
{
    MString result;
    const MStatus status = mel(MString("file -q -sn"), result);
    return ox::Path(status ? fromMString(result) : ox::String(), true);
}

const ox::StringVector& sceneFileExtensions()
{
    static const ox::StringVector extensions{".kfx", ".kfa", ".kfz"};
    return extensions;
}

ox::Path autoOutputPath()
{
    const ox::Path scene = currentScenePath();
    // For a scene shot.mb the result is shot.kfx in the same folder. Without a scene file the
    // user's output folder is used, and the log says so.
    if (scene.isFile()) {
        const ox::String name = ox::Path::changeExt(scene.file(), ".kfx");
        return ox::Path(ox::Path::join(scene.dir(), name), true);
    }
    ox::logWarning("'auto' output path requested, but Maya returns an empty string as the current file path, so we "
                   "are writing to the user dir.");
    return ox::Path(ox::Path::join(ox::fs::tovraOutputDir(true), "untitled.kfx"), true);
}

ox::Path chooseOutputFile(ox::String defaultPath)
{
    // Taken by value because an empty default is filled in here: the scene's path with its
    // extension changed or, without a scene file, the current folder.
    if (defaultPath.isEmpty()) {
        const ox::Path scene = currentScenePath();
        if (scene.isFile())
            defaultPath = ox::Path::changeExt(scene.canonical(), ".kfx");
        else
            ox::fs::getCurrentDir(defaultPath);
    }
    const ox::String answer = ox::fs::saveFile("Choose Output File", defaultPath, "Tovra Files", sceneFileExtensions());
    // Cancelling leaves before the folder step, so it creates nothing on disk.
    if (answer.isEmpty())
        return ox::Path();
    ox::Path chosen(answer, false);
    const ox::String folder = chosen.dir();
    // A folder that cannot be made is only logged and the path is still returned, so a non-empty
    // answer does not prove that the folder exists.
    if (!folder.isEmpty() && !ox::fs::mkDir(folder))
        ox::logWarning("Failed to create output directory: %s.", folder.buf());
    return chosen;
}

ox::Path tovraDir()
{
    // With the variable unset this is an empty path, and nodesDir() and standaloneAppPath() are
    // then built on that empty base.
    const MString dir = MCommonSystemUtils::getEnv("TOVRA_DIR");
    return ox::Path(fromMString(dir), true);
}

ox::Path nodesDir() { return ox::Path(ox::Path::canonical(ox::Path::join(tovraDir().input(), "nodes")), true); }

const char* standaloneAppName() { return "tovra"; }

ox::Path standaloneAppPath()
{
    return ox::Path(ox::Path::canonical(ox::Path::join(tovraDir().input(), standaloneAppName())), true);
}

// --- Error box -------------------------------------------------------------------------

void errorBox(ox::String message)
{
    if (isInteractive()) {
        // The message may hold quotes, backslashes or line breaks: escaped, it
        // stays one MEL string argument.
        const MString command = MString("tovraErrorBox ") + toMString(quoteMelString(message)) + ";\n";
        // The status is dropped on purpose of order: whether or not the box could be shown, the
        // message still reaches the log below.
        mel(command);
    }
    // The message goes in as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    ox::logError("%s", message.buf());
}

// --- Progress bar ------------------------------------------------------------------------

bool MainProgressBar::begin(const MString& status, bool interruptable)
{
    if (!isInteractive())
        return true;
    const MString command = beginCommand(status, interruptable);
    const MString zero = MString("progressBar -e -progress 0") + kBar;
    bool ok = bool(mel(command));
    // The command stands left of && so that it runs even when an earlier one failed; with ok
    // first, a failure would skip the remaining commands.
    ok = bool(mel(zero)) && ok;
    if (isCancelled()) {
        // Left cancelled by an earlier interrupted run: start afresh.
        ok = bool(mel(MString("progressBar -e -endProgress") + kBar)) && ok;
        ok = bool(mel(command)) && ok;
        ok = bool(mel(zero)) && ok;
    }
    return ok;
}

bool MainProgressBar::update(double progress, const MString& status)
{
    if (!isInteractive())
        return true;
    int cancelled = 0;
    if (!mel(MString("progressBar -q -isCancelled") + kBar, cancelled))
        return false;
    // A cancelled bar is left untouched and still counts as success. Callers learn of the cancel
    // from isCancelled(), not from this result.
    if (cancelled != 0)
        return true;
    // Adding 0.5 before the cast, which cuts off the fraction, rounds to the nearest whole: 41.4
    // gives 41 and 41.5 gives 42.
    const int whole = static_cast<int>(progress + 0.5);
    MString command("progressBar -e -progress ");
    command += whole;
    command += statusPart(status);
    command += kBar;
    return bool(mel(command));
}

bool MainProgressBar::isCancelled()
{
    if (!isInteractive())
        return false;
    int cancelled = 0;
    // A failed query reads as not cancelled, so a host error alone does not stop a render.
    return mel(MString("progressBar -q -isCancelled") + kBar, cancelled) && cancelled != 0;
}

bool MainProgressBar::end()
{
    if (!isInteractive())
        return true;
    return bool(mel(MString("progressBar -e -endProgress") + kBar));
}

// --- Units ----------------------------------------------------------------------------------

double fpsOfTimeUnit(const ox::String& unit)
{
    // Named units are looked up before any digits are read. Units longer than a second have rates
    // below 1: "min" is one frame in 60 seconds, so 1/60.
    static const struct {
        const char* text;
        double fps;
    } table[] = {{"game", 15.0}, {"film", 24.0}, {"pal", 25.0}, {"ntsc", 30.0}, {"show", 48.0}, {"palf", 50.0},
        {"ntscf", 60.0}, {"hour", 1.0 / 3600.0}, {"min", 1.0 / 60.0}, {"sec", 1.0}, {"millisec", 1000.0}};
    for (const auto& row : table)
        if (unit == row.text)
            return row.fps;
    // "<n>fps": the leading run of digits; reading stops at anything else.
    double value = 0.0;
    for (const char* p = unit.buf(); *p >= '0' && *p <= '9'; ++p) {
        // "120fps" builds up 1, 12, 120 and stops at the "f". Text without a leading digit leaves
        // 0, the sign for unknown.
        value = value * 10.0 + (*p - '0');
        // Bounds the loop, so that a very long run of digits cannot grow the value to infinity.
        if (value > 1e9)
            break;
    }
    return value > 0.0 ? value : 0.0;
}

double timeUnitFps()
{
    MString result;
    // Starting as "film" sends a failed query through the same table to 24, without also logging
    // the unexpected-unit error.
    ox::String unit("film");
    if (!mel(MString("currentUnit -query -time -fullName"), result))
        ox::logError("Maya currentUnit -query -time command failed, returning film (i.e 24 fps).");
    else
        unit = fromMString(result);
    const double fps = fpsOfTimeUnit(unit);
    if (fps > 0.0)
        return fps;
    ox::logError("Maya returned an unexpected currentUnit -time (%s), falling back to film (i.e. 24 fps).", unit.buf());
    return 24.0;
}

double metresOfLinearUnit(const ox::String& unit)
{
    static const struct {
        const char* shortText;
        const char* longText;
        double metres;
    } table[] = {{"mm", "millimeter", 0.001}, {"cm", "centimeter", 0.01}, {"m", "meter", 1.0},
        {"km", "kilometer", 1000.0}, {"in", "inch", 0.0254}, {"ft", "foot", 0.3048}, {"yd", "yard", 0.9144},
        {"mi", "mile", 1609.34}};
    // Both spellings are accepted, so "cm" and "centimeter" each give 0.01.
    for (const auto& row : table)
        if (unit == row.shortText || unit == row.longText)
            return row.metres;
    return 0.0;
}

// The result is greater than 0 on every path, so callers may divide by it.
double linearUnitScale()
{
    MString result;
    if (!mel(MString("currentUnit -query -linear -fullName"), result)) {
        ox::logError("Maya currentUnit -query -linear command failed, returning centimeters.");
        return 0.01;
    }
    const ox::String unit = fromMString(result);
    const double metres = metresOfLinearUnit(unit);
    if (metres > 0.0)
        return metres;
    ox::logError("Maya returned an unexpected currentUnit -linear (%s), falling back to centimeters.", unit.buf());
    return 0.01;
}

// --- Colour management -----------------------------------------------------------------------

bool queryColorManagementFlag(ox::String flag)
{
    int value = 0;
    // The flag goes into the command as it is, so it must bring its own leading dash. A failed
    // query reads as false.
    return mel(MString("colorManagementPrefs -query ") + toMString(flag), value) && value == 1;
}

ox::String queryColorManagementString(ox::String flag)
{
    MStringArray values;
    // A failed query and an empty answer both come back as an empty string; only the first value
    // is used otherwise.
    if (!mel(MString("colorManagementPrefs -query ") + toMString(flag), values) || values.length() == 0)
        return ox::String();
    return fromMString(values[0]).trim();
}

ox::String colorManagementConfigPath(bool loadIntoSdk)
{
    MStringArray values;
    if (!mel(MString("colorManagementPrefs -query -configFilePath"), values) || values.length() == 0)
        return ox::String();
    ox::String path = fromMString(values[0]).trim();
    static const ox::String token("<MAYA_RESOURCES>");
    // The token is replaced only when the path is not already a file, and the replacement is kept
    // only if it exists. Otherwise the caller gets the host's text back, token included.
    if (!ox::Path::isFile(path, true) && path.startsWith(token)) {
        const ox::String rest = path.substring(token.len());
        const ox::String resources = ox::Path::canonical(ox::Path::join(ox::fs::exeDir(), "../resources"));
        const ox::String candidate = ox::Path::canonical(ox::Path::join(resources, rest));
        if (!candidate.isEmpty() && ox::Path::isFile(candidate, true))
            path = candidate;
    }
    if (loadIntoSdk && ox::Path::isFile(path, true))
        ox::tovra_sdk::ColorConfig::loadOcioConfig(path);
    return path;
}

ColorManagementPrefs queryColorManagementPrefs()
{
    ColorManagementPrefs prefs;
    prefs.cmEnabled = queryColorManagementFlag("-cmEnabled");
    // Passing false keeps this a pure query: reading the preferences does not load a config into
    // the SDK.
    prefs.configFilePath = colorManagementConfigPath(false);
    prefs.cmConfigFileEnabled = queryColorManagementFlag("-cmConfigFileEnabled");
    prefs.outputTransformEnabled = queryColorManagementFlag("-outputTransformEnabled");
    prefs.renderingSpaceName = queryColorManagementString("-renderingSpaceName");
    prefs.displayName = queryColorManagementString("-displayName");
    prefs.viewName = queryColorManagementString("-viewName");
    return prefs;
}

MStatus resolutionNode(MFnDependencyNode& out)
{
    MSelectionList list;
    list.add("defaultRenderGlobals");
    // The list's length shows whether the name was found: an unknown node leaves it empty.
    if (list.length() == 0) {
        ox::logError("Unable to find default render globals node.");
        return MS::kFailure;
    }
    MObject globals;
    if (!list.getDependNode(0, globals))
        return MS::kFailure;
    MStatus status;
    MFnDependencyNode fn(globals, &status);
    if (!status)
        return MS::kFailure;
    const MPlug plug = fn.findPlug("resolution", true, &status);
    if (!status) {
        ox::logError("Unable to find resolution plug on default render globals.");
        return MS::kFailure;
    }
    MPlugArray sources;
    // The flags ask for plugs that feed this one, not those it feeds. A destination has at most
    // one source, so the first entry is the settings node.
    if (!plug.connectedTo(sources, true, false, &status) || !status || sources.length() == 0) {
        ox::logError("Unable to find resolution settings node connected to default render globals.");
        return MS::kFailure;
    }
    const MObject node = sources[0].node(&status);
    if (!status) {
        ox::logError("Unable to find resolution settings node.");
        return MS::kFailure;
    }
    return out.setObject(node);
}

float testResolutionFactor(int index)
{
    static const float factors[] = {0.1f, 0.25f, 0.5f, 0.75f, 1.1f, 1.25f, 1.5f};
    // Option values 2 to 8 map to entries 0 to 6: 4 gives 0.5 and 8 gives 1.5. The range check
    // also keeps the index inside the array.
    return index >= 2 && index <= 8 ? factors[index - 2] : 1.0f;
}

MCommonRenderSettingsData commonRenderSettings()
{
    MCommonRenderSettingsData settings;
    MRenderUtil::getCommonRenderSettings(settings);
    // Done here once, so commands that take their settings from this function get the confined
    // prefix without handling it themselves.
    settings.name = toMString(ox::Path::safeRelativePath(ox::String(settings.name.asUTF8())));
    return settings;
}

bool frameRangeIsWalkable(double start, double end, double step, const char* action)
{
    // Written as a negated comparison so that a NaN step is refused too; step <= 0.0 would let it
    // through.
    if (!(step > 0.0)) {
        ox::logError("Cannot %s the sequence: its frame step is %g, it must be greater than 0.", action, step);
        return false;
    }
    // Equal start and end pass, which is a range of one frame.
    if (start > end) {
        ox::logError("Cannot %s the sequence: its start frame %g lies after its end frame %g.", action, start, end);
        return false;
    }
    return true;
}

MStatus renderViewResolution(int& width, int& height)
{
    MFnDependencyNode node;
    const MStatus status = resolutionNode(node);
    if (!status)
        return status;
    // Working copies: width and height are written together at the end, so a failure above leaves
    // the caller's values unchanged.
    int w = 640;
    int h = 480;
    getPlugValue(node, "width", w);
    getPlugValue(node, "height", h);
    int index = 0;
    if (mel(MString("optionVar -query renderViewTestResolution;"), index) && index >= 2 && index <= 8) {
        const float factor = testResolutionFactor(index);
        // With 1920 x 1080 and option value 4 the factor is 0.5 and the size 960 x 540. Halves
        // round away from zero, so a width of 853 becomes 427.
        w = static_cast<int>(std::roundf(static_cast<float>(w) * factor));
        h = static_cast<int>(std::roundf(static_cast<float>(h) * factor));
    }
    width = w;
    height = h;
    return MS::kSuccess;
}

MDagPath currentRenderCamera(bool activeViewOnly)
{
    if (!activeViewOnly) {
        MString name;
        if (mel(MString("tovraGetCurrentRenderCamera"), name) && name.length() != 0) {
            MItDag it(MItDag::kDepthFirst, MFn::kCamera);
            for (; !it.isDone(); it.next()) {
                MDagPath shape;
                if (!it.getPath(shape))
                    continue;
                // The name may be that of the camera shape or of its transform; either way the
                // shape's path is returned.
                if (MFnDependencyNode(shape.node()).name() == name)
                    return shape;
                // pop() shortens the path it is called on, so the transform is reached through a
                // copy and shape stays whole for the return.
                MDagPath parent = shape;
                if (parent.pop() && parent.length() > 0 && MFnDependencyNode(parent.node()).name() == name)
                    return shape;
            }
        }
    }
    // Also reached when the script names no camera or one that is not in the scene.
    MStatus status;
    M3dView view = M3dView::active3dView(&status);
    if (!status) {
        if (isInteractive())
            ox::logWarning("Failed to get active 3D view.");
        return MDagPath();
    }
    MDagPath camera;
    if (view.getCamera(camera))
        return camera;
    if (isInteractive())
        ox::logWarning("Failed to get active 3D view camera.");
    // An invalid path means no camera was found; callers check isValid(), as checkTestResolution
    // does.
    return MDagPath();
}

} // namespace ox::tovra_maya
