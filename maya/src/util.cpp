// The host queries, connection walkers and node lookups (see util.h).

#include "src/util.h"

#include "src/mel_text.h"
#include "src/node.h"
#include "src/status.h"

#include <maya/MCommonSystemUtils.h>
#include <maya/M3dView.h>
#include <maya/MDGModifier.h>
#include <maya/MDataHandle.h>
#include <maya/MFn.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnStringData.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MNodeClass.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>

#include <ox/fs.h>
#include <ox/log.h>
#include <tovra_sdk/color_config.h>

#include <cmath>

namespace ox::tovra_maya {

namespace {

// The leading space separates the name from the flag before it, so this can be appended straight
// to a command. The `$` name is a MEL global holding Maya's main progress bar, which exists only
// with a user interface; the progress methods therefore check isInteractive() before they use it.
constexpr const char* kBar = " $gMainProgressBar";

// MEL as every query here runs it: not shown, not undoable.
MStatus mel(const MString& command) { return MGlobal::executeCommand(command, false, false); }
// The querying form: MGlobal picks its overload from the type of result, so T must match what the
// MEL command returns. Here that is an int for flags and indices, an MString for one text and an
// MStringArray for lists.
template <typename T>
MStatus mel(const MString& command, T& result)
{
    return MGlobal::executeCommand(command, result, false, false);
}

// Goes through UTF-8 so that paths and names outside ASCII keep their characters.
ox::String fromMString(const MString& text) { return ox::String(text.asUTF8()); }

// The status part of a progress-bar command; the text is user-visible and may
// hold quotes, so it is escaped like every text put into a MEL string.
MString statusPart(const MString& status)
{
    // An empty status adds no flag at all, so the command leaves the text shown on the bar as it
    // is instead of blanking it.
    if (status.length() == 0)
        return MString();
    return MString(" -status ") + toMString(quoteMelString(fromMString(status)));
}

// The bar runs to 100, so MainProgressBar::update() takes its progress as a percentage. The flag
// for interruption decides whether Esc can cancel the run, which isCancelled() then sees.
MString beginCommand(const MString& status, bool interruptable)
{
    return MString("progressBar -e -beginProgress") + " -isInterruptable " + (interruptable ? "true" : "false")
        + statusPart(status) + " -max 100" + kBar;
}

} // namespace

// --- Mode and paths ------------------------------------------------------------------

bool isInteractive() { return MGlobal::mayaState() == MGlobal::kInteractive; }

// An unsaved scene gives an empty name, and a failed query is turned into the same empty path.
// Callers test isFile() on the result, so both cases take their fallback branch.
ox::Path currentScenePath()
{
    MString result;
    const MStatus status = mel(MString("file -q -sn"), result);
    return ox::Path(status ? fromMString(result) : ox::String(), true);
}

// The list is built once on first use and lives until the program ends, so the returned reference
// stays valid for callers.
const ox::StringVector& sceneFileExtensions()
{
    static const ox::StringVector extensions{".kfx", ".kfa", ".kfz"};
    return extensions;
}

ox::Path autoOutputPath()
{
    const ox::Path scene = currentScenePath();
    // Tests the disk and not just for an empty name: a scene that was named but has no file yet
    // also takes the fallback.
    if (scene.isFile()) {
        const ox::String name = ox::Path::changeExt(scene.file(), ".kfx");
        return ox::Path(ox::Path::join(scene.dir(), name), true);
    }
    ox::logWarning("'auto' output path requested, but Maya returns an empty string as the current file path, so we "
                   "are writing to the user dir.");
    return ox::Path(ox::Path::join(ox::fs::tovraOutputDir(true), "untitled.kfx"), true);
}

// A default given by the caller is used untouched. Without one, the dialog starts at the scene's
// path with the .kfx extension, or in the current directory when the scene has no file. An empty
// result means that the user gave no answer.
ox::Path chooseOutputFile(ox::String defaultPath)
{
    if (defaultPath.isEmpty()) {
        const ox::Path scene = currentScenePath();
        if (scene.isFile())
            defaultPath = ox::Path::changeExt(scene.canonical(), ".kfx");
        else
            ox::fs::getCurrentDir(defaultPath);
    }
    const ox::String answer = ox::fs::saveFile("Choose Output File", defaultPath, "Tovra Files", sceneFileExtensions());
    if (answer.isEmpty())
        return ox::Path();
    ox::Path chosen(answer, false);
    const ox::String folder = chosen.dir();
    // A folder that cannot be created is only warned about; the chosen path is still returned, so
    // a caller must expect that opening it for writing may fail.
    if (!folder.isEmpty() && !ox::fs::mkDir(folder))
        ox::logWarning("Failed to create output directory: %s.", folder.buf());
    return chosen;
}

// Read from the environment at each call and not cached. nodesDir() and standaloneAppPath() build
// on this path, so a change to the variable reaches them too.
ox::Path tovraDir()
{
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
    // The box needs a user interface; in batch mode the message goes to the log alone. The log
    // line below is written in both cases.
    if (isInteractive()) {
        // The message may hold quotes, backslashes or line breaks: escaped, it
        // stays one MEL string argument.
        const MString command = MString("tovraErrorBox ") + toMString(quoteMelString(message)) + ";\n";
        mel(command);
    }
    ox::logError("%s", message.buf());
}

// --- Progress bar ------------------------------------------------------------------------

bool MainProgressBar::begin(const MString& status, bool interruptable)
{
    // Without a user interface there is no bar to drive, which counts as success so that batch
    // runs don't report an error here. update() and end() do the same.
    if (!isInteractive())
        return true;
    const MString command = beginCommand(status, interruptable);
    const MString zero = MString("progressBar -e -progress 0") + kBar;
    bool ok = bool(mel(command));
    // The command stands before `&& ok` so that it runs even after an earlier one failed; the
    // other order would short-circuit and skip it. The same holds for the restart below.
    ok = bool(mel(zero)) && ok;
    if (isCancelled()) {
        // Left cancelled by an earlier interrupted run: start afresh.
        ok = bool(mel(MString("progressBar -e -endProgress") + kBar)) && ok;
        ok = bool(mel(command)) && ok;
        ok = bool(mel(zero)) && ok;
    }
    return ok;
}

// Returns whether the host calls worked, not whether the work may go on: a cancelled bar also
// gives true. Callers have to ask isCancelled() to learn that they should stop.
bool MainProgressBar::update(double progress, const MString& status)
{
    if (!isInteractive())
        return true;
    int cancelled = 0;
    if (!mel(MString("progressBar -q -isCancelled") + kBar, cancelled))
        return false;
    // Once cancelled, the bar is left alone until end() or a fresh begin().
    if (cancelled != 0)
        return true;
    // Adding a half before the cut rounds non-negative progress to the nearest whole step: 41.6
    // becomes 42.1 and then 42, while 41.4 becomes 41.9 and then 41.
    const int whole = static_cast<int>(progress + 0.5);
    MString command("progressBar -e -progress ");
    command += whole;
    command += statusPart(status);
    command += kBar;
    return bool(mel(command));
}

// A failed query reads as not cancelled, so a host error does not abort a running job.
bool MainProgressBar::isCancelled()
{
    if (!isInteractive())
        return false;
    int cancelled = 0;
    return mel(MString("progressBar -q -isCancelled") + kBar, cancelled) && cancelled != 0;
}

// Pairs with begin(). It should also be reached after a cancelled run, since it is this command
// that closes the bar.
bool MainProgressBar::end()
{
    if (!isInteractive())
        return true;
    return bool(mel(MString("progressBar -e -endProgress") + kBar));
}

// --- Units ----------------------------------------------------------------------------------

double fpsOfTimeUnit(const ox::String& unit)
{
    // Frames per second for Maya's named time units. Units longer than a frame come out as
    // fractions: one frame per hour is 1/3600 fps, and one per minute is 1/60.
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
    // Builds the number digit by digit: "120fps" goes 1, 12, 120 and stops at the 'f'. A text that
    // starts with no digit leaves 0, which timeUnitFps() takes as unknown.
    for (const char* p = unit.buf(); *p >= '0' && *p <= '9'; ++p) {
        value = value * 10.0 + (*p - '0');
        // Bounds the loop on very long digit runs, so the value cannot grow to infinity.
        if (value > 1e9)
            break;
    }
    return value > 0.0 ? value : 0.0;
}

// The result is greater than 0 on every path, so callers may divide by it. If the query fails,
// unit keeps its starting value "film" and the lookup below yields 24 through the table.
double timeUnitFps()
{
    MString result;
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

// Takes both the short and the long name, matched exactly and in singular form. 0 stands for an
// unknown unit and is no usable scale; linearUnitScale() replaces it.
double metresOfLinearUnit(const ox::String& unit)
{
    static const struct {
        const char* shortText;
        const char* longText;
        double metres;
    } table[] = {{"mm", "millimeter", 0.001}, {"cm", "centimeter", 0.01}, {"m", "meter", 1.0},
        {"km", "kilometer", 1000.0}, {"in", "inch", 0.0254}, {"ft", "foot", 0.3048}, {"yd", "yard", 0.9144},
        {"mi", "mile", 1609.34}};
    for (const auto& row : table)
        if (unit == row.shortText || unit == row.longText)
            return row.metres;
    return 0.0;
}

// Metres per unit of the user's current linear setting, so a length in that unit times this gives
// metres: 250 in centimeters is 250 * 0.01 = 2.5. Both failures fall back to 0.01, so the result
// is never 0.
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
    return mel(MString("colorManagementPrefs -query ") + toMString(flag), value) && value == 1;
}

// The answer is read as an array and only its first entry is used. A failed query and an empty
// answer both give an empty string, so a caller cannot tell them apart.
ox::String queryColorManagementString(ox::String flag)
{
    MStringArray values;
    if (!mel(MString("colorManagementPrefs -query ") + toMString(flag), values) || values.length() == 0)
        return ox::String();
    return fromMString(values[0]).trim();
}

// Maya may report the path with a leading resource token in place of a real folder. When that text
// is no file itself, the token is replaced by the resources folder next to the executable's
// directory. If this finds no file either, the path is returned with its token, so a non-empty
// result does not prove that the file exists.
ox::String colorManagementConfigPath(bool loadIntoSdk)
{
    MStringArray values;
    if (!mel(MString("colorManagementPrefs -query -configFilePath"), values) || values.length() == 0)
        return ox::String();
    ox::String path = fromMString(values[0]).trim();
    static const ox::String token("<MAYA_RESOURCES>");
    if (!ox::Path::isFile(path, true) && path.startsWith(token)) {
        const ox::String rest = path.substring(token.len());
        const ox::String resources = ox::Path::canonical(ox::Path::join(ox::fs::exeDir(), "../resources"));
        const ox::String candidate = ox::Path::canonical(ox::Path::join(resources, rest));
        // The path is swapped only for a file that is really there; otherwise the caller still
        // sees what Maya reported.
        if (!candidate.isEmpty() && ox::Path::isFile(candidate, true))
            path = candidate;
    }
    // Checked again because the steps above may leave a path that is no file. Loading changes the
    // SDK's configuration, hence the flag for callers who just want the path.
    if (loadIntoSdk && ox::Path::isFile(path, true))
        ox::tovra_sdk::ColorConfig::loadOcioConfig(path);
    return path;
}

ColorManagementPrefs queryColorManagementPrefs()
{
    ColorManagementPrefs prefs;
    prefs.cmEnabled = queryColorManagementFlag("-cmEnabled");
    // Passes false so that taking a snapshot of the preferences has no effect on the SDK.
    prefs.configFilePath = colorManagementConfigPath(false);
    prefs.cmConfigFileEnabled = queryColorManagementFlag("-cmConfigFileEnabled");
    prefs.outputTransformEnabled = queryColorManagementFlag("-outputTransformEnabled");
    prefs.renderingSpaceName = queryColorManagementString("-renderingSpaceName");
    prefs.displayName = queryColorManagementString("-displayName");
    prefs.viewName = queryColorManagementString("-viewName");
    return prefs;
}

// --- Render view ----------------------------------------------------------------------------

template <typename T>
MStatus getPlugValue(MFnDependencyNode& node, MString attribute, T& value)
{
    MStatus status;
    const MPlug plug = node.findPlug(attribute, true, &status);
    if (!status)
        return status;
    // Kept so that a failed read hands the caller's value back unchanged. renderViewResolution()
    // relies on this: it presets 640 by 480 and ignores the returned status.
    const T before = value;
    status = plug.getValue(value);
    if (!status) {
        value = before;
        status.pAPIerror(__FILE__, __LINE__);
    }
    return status;
}

// The template's body lives in this source file, so other sources can link only against the types
// instantiated here. A new value type needs its own line.
template MStatus getPlugValue<int>(MFnDependencyNode&, MString, int&);
template MStatus getPlugValue<bool>(MFnDependencyNode&, MString, bool&);
template MStatus getPlugValue<float>(MFnDependencyNode&, MString, float&);

// Finds the resolution settings by following the connection into defaultRenderGlobals.resolution,
// not by a fixed node name, so it works with whichever node is plugged in there. On success out is
// attached to that node; on the failures before the last line it is left as it was.
MStatus resolutionNode(MFnDependencyNode& out)
{
    MSelectionList list;
    list.add("defaultRenderGlobals");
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
    // The two flags ask for plugs that feed this one and not for those it feeds. The same pair is
    // used wherever sources are looked up below.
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

// Maps the render view's test resolution choice to a scale. Indices 2 to 8 select a table entry,
// so 5 reads factors[3], which is 0.75; anything else means full size, 1.0.
float testResolutionFactor(int index)
{
    static const float factors[] = {0.1f, 0.25f, 0.5f, 0.75f, 1.1f, 1.25f, 1.5f};
    return index >= 2 && index <= 8 ? factors[index - 2] : 1.0f;
}

bool frameRangeIsWalkable(double start, double end, double step, const char* action)
{
    // Written as a negated comparison so that a NaN step is refused along with zero and negative
    // ones. Such a step would keep a frame loop from ever reaching its end.
    if (!(step > 0.0)) {
        ox::logError("Cannot %s the sequence: its frame step is %g, it must be greater than 0.", action, step);
        return false;
    }
    // Equal start and end pass: that is a sequence of one frame.
    if (start > end) {
        ox::logError("Cannot %s the sequence: its start frame %g lies after its end frame %g.", action, start, end);
        return false;
    }
    return true;
}

// Works on local copies and writes width and height only at the end, so on failure the caller's
// values are untouched. A 1920 by 1080 setting with choice 3 gives 480 by 270.
MStatus renderViewResolution(int& width, int& height)
{
    MFnDependencyNode node;
    const MStatus status = resolutionNode(node);
    if (!status)
        return status;
    int w = 640;
    int h = 480;
    getPlugValue(node, "width", w);
    getPlugValue(node, "height", h);
    int index = 0;
    // An unset option variable gives 0, which falls outside the range and keeps the full size, as
    // a failed query does.
    if (mel(MString("optionVar -query renderViewTestResolution;"), index) && index >= 2 && index <= 8) {
        const float factor = testResolutionFactor(index);
        // Rounded, not cut: a width of 1366 at 0.25 is 341.5 and becomes 342.
        w = static_cast<int>(std::roundf(static_cast<float>(w) * factor));
        h = static_cast<int>(std::roundf(static_cast<float>(h) * factor));
    }
    width = w;
    height = h;
    return MS::kSuccess;
}

// Looks first for the camera named by the MEL procedure, unless only the active view is wanted. If
// the procedure fails or its name matches no camera, the active 3D view decides. An invalid path
// means that neither was found, which is warned about only in interactive sessions, as batch runs
// have no view.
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
                // The name may be that of the camera shape or, tested below, of its transform. The
                // shape's path is returned either way.
                if (MFnDependencyNode(shape.node()).name() == name)
                    return shape;
                MDagPath parent = shape;
                // pop() turns the copy into the parent's path; the length test leaves out the
                // world root, which is no transform to compare with.
                if (parent.pop() && parent.length() > 0 && MFnDependencyNode(parent.node()).name() == name)
                    return shape;
            }
        }
    }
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
    return MDagPath();
}


// --- Readers from a plug --------------------------------------------------------------

namespace {

// Reads the numeric data of a plug into the first N components of v; the
// components the data lacks are left alone, and on failure v is as before.
template <int N>
MStatus readVector(const MPlug& plug, ox::math::VecT<N, double>& v)
{
    MObject data;
    if (!plug.getValue(data))
        return MS::kFailure;
    MStatus status;
    MFnNumericData fn(data, &status);
    if (!status)
        return MS::kFailure;
    const ox::math::VecT<N, double> before = v;
    // Four slots whatever N is, so that data wider than the vector can still be read in full. They
    // start with the caller's components.
    double d[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < N; ++i)
        d[i] = v[i];
    bool read = false;
    // How many components the data really holds. A three-component plug read into a vector of four
    // fills the first three and keeps the fourth; read into a vector of two, its third is dropped.
    int supplied = 0;
    switch (fn.numericType()) {
    case MFnNumericData::k2Double:
        read = fn.getData(d[0], d[1]) == MS::kSuccess;
        supplied = 2;
        break;
    case MFnNumericData::k3Double:
        read = fn.getData(d[0], d[1], d[2]) == MS::kSuccess;
        supplied = 3;
        break;
    case MFnNumericData::k4Double:
        read = fn.getData(d[0], d[1], d[2], d[3]) == MS::kSuccess;
        supplied = 4;
        break;
    case MFnNumericData::k2Float: {
        float x = 0.0f, y = 0.0f;
        read = fn.getData(x, y) == MS::kSuccess;
        d[0] = x;
        d[1] = y;
        supplied = 2;
        break;
    }
    case MFnNumericData::k3Float: {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        read = fn.getData(x, y, z) == MS::kSuccess;
        d[0] = x;
        d[1] = y;
        d[2] = z;
        supplied = 3;
        break;
    }
    // Other numeric types, such as integers, are not converted: read stays false and the call
    // fails.
    default:
        break;
    }
    if (!read) {
        v = before;
        return MS::kFailure;
    }
    for (int i = 0; i < N && i < supplied; ++i)
        v[i] = d[i];
    return MS::kSuccess;
}

} // namespace

MStatus getPlugVec2(MPlug plug, ox::math::VecT<2, double>& value) { return readVector<2>(plug, value); }
MStatus getPlugVec3(MPlug plug, ox::math::VecT<3, double>& value) { return readVector<3>(plug, value); }
MStatus getPlugVec4(MPlug plug, ox::math::VecT<4, double>& value) { return readVector<4>(plug, value); }

// Reads through locals, so a failed read leaves the colour alone. Alpha is not touched in any
// case, because the data is read as three floats.
MStatus getPlugColor(MPlug plug, MColor& color)
{
    MObject data;
    if (!plug.getValue(data))
        return MS::kFailure;
    MStatus status;
    MFnNumericData fn(data, &status);
    if (!status)
        return MS::kFailure;
    float r = color.r, g = color.g, b = color.b;
    if (!fn.getData(r, g, b))
        return MS::kFailure;
    color.r = r;
    color.g = g;
    color.b = b;
    return MS::kSuccess;
}

// text is assigned only after the last check, so on failure it keeps what it held.
MStatus getPlugString(MPlug plug, ox::String& text)
{
    MObject data;
    if (!plug.getValue(data))
        return MS::kFailure;
    MStatus status;
    MFnStringData fn(data, &status);
    if (!status)
        return MS::kFailure;
    const MString value = fn.string(&status);
    if (!status)
        return MS::kFailure;
    text = ox::String(value.asUTF8());
    return MS::kSuccess;
}

// --- Connection walkers and node lookups ---------------------------------------------

namespace {

// The source name handed with the line number to the failure reports below.
constexpr const char* kUnit = "maya/src/util";
constexpr const char* kSettingsType = "tovraSettings";
constexpr const char* kPrefix = "tovra";

// The node's networked plug of the attribute; null when it has none.
MPlug plugOf(const MFnDependencyNode& node, const MString& attribute)
{
    MStatus status;
    const MPlug plug = node.findPlug(attribute, true, &status);
    return status ? plug : MPlug();
}

// The plugs feeding this one. A null plug gives an empty array, so results of plugOf() can be
// passed in without a check.
MPlugArray sourcesOf(const MPlug& plug)
{
    MPlugArray sources;
    if (!plug.isNull())
        plug.connectedTo(sources, true, false);
    return sources;
}

// Walks upstream depth first, adding each source before what feeds it: if A is fed by B and B by
// C, out receives B, then C. directSource() depends on this order, as it takes the first entry.
void appendSources(const MPlug& plug, ox::ds::Vector<MPlug>& out, ox::ds::Vector<MPlug>& path)
{
    const MPlugArray sources = sourcesOf(plug);
    if (sources.length() == 0)
        return;
    path.push_back(plug);
    for (unsigned int i = 0; i < sources.length(); ++i) {
        const MPlug& source = sources[i];
        // Full: the vector doubles its capacity, from 2 when it has none.
        out.push_back(source);
        // path holds just the plugs of the current branch, so this stops endless recursion in a
        // connection cycle. It does not remove duplicates: a plug reached along two branches is
        // added twice.
        if (source.isConnected() && !path.contains(source))
            appendSources(source, out, path);
    }
    // Matches the push above, so that sibling branches start with the same path. The early return
    // comes before the push and needs no pop.
    path.pop_back();
}

// The plug that feeds oldPlug directly, or a null plug.
MPlug directSource(const MPlug& oldPlug)
{
    // isConnected() is also true for a plug that only feeds others; the empty chain below covers
    // that case.
    if (oldPlug.isNull() || !oldPlug.isConnected())
        return MPlug();
    ox::ds::Vector<MPlug> chain;
    appendSourcePlugs(oldPlug, chain);
    return chain.empty() ? MPlug() : chain[0];
}

// A difference equal to the tolerance counts as a change.
bool differs(double a, double b, double tolerance) { return std::abs(a - b) >= tolerance; }

// Writes the target through its data handle, as compound numbers are
// written; false when the handle cannot be had.
template <typename Set>
bool writeThroughHandle(MPlug& target, Set set)
{
    MStatus status;
    MDataHandle handle = target.asMDataHandle(&status);
    if (reportFailure(status, kUnit, __LINE__))
        return false;
    set(handle);
    // A failed write is reported but still ends in true: the result says that a write was
    // attempted, not that it took hold.
    reportFailure(target.setMDataHandle(handle), kUnit, __LINE__);
    return true;
}

} // namespace

// An attribute the node lacks becomes a null plug and ends as an invalid handle, just like an
// unconnected one.
MObjectHandle connectedSourceNode(const MFnDependencyNode& node, MString attribute)
{
    return connectedSource(plugOf(node, attribute));
}

MObjectHandle connectedSource(MPlug plug)
{
    const MPlugArray sources = sourcesOf(plug);
    return sources.length() > 0 ? MObjectHandle(sources[0].node()) : MObjectHandle();
}

// Returns the first source whose entry in the node type table has the wanted base. Sources from
// outside the plug-in are skipped before the table is asked. Only direct connections are looked
// at, so a node in between hides what lies behind it.
MObjectHandle connectedSourceOfType(MPlug plug, MString type)
{
    const MPlugArray sources = sourcesOf(plug);
    for (unsigned int i = 0; i < sources.length(); ++i) {
        const MObjectHandle source(sources[i].node());
        if (!isPluginNode(source))
            continue;
        const nodes::NodeTypeInfo& info =
            nodeTypeInfoOrEmpty(nodes::nodeTypeTable(), MFnDependencyNode(source.object()).typeName());
        if (nodes::hasBase(info, type))
            return source;
    }
    return MObjectHandle();
}

MObjectHandle connectedSourceOfType(MObjectHandle node, MString attribute, MString type)
{
    if (!node.isValid())
        return MObjectHandle();
    return connectedSourceOfType(plugOf(MFnDependencyNode(node.object()), attribute), type);
}

// The attribute and the node type share one name, hence the repeated text. Lights other than spot
// lights give an invalid handle.
MObjectHandle findIesLight(MObjectHandle light)
{
    if (!light.isValid() || !isSpotLight(light))
        return MObjectHandle();
    return connectedSourceOfType(light, "tovraIesLight", "tovraIesLight");
}

// Appends to out without clearing it, so sources of several plugs can be gathered in one vector.
// The path starts empty for each call.
void appendSourcePlugs(MPlug plug, ox::ds::Vector<MPlug>& out)
{
    ox::ds::Vector<MPlug> path;
    appendSources(plug, out, path);
}

// Returns the plugs fed by the first attribute in names that the node has, so the order of names
// sets the priority.
MPlugArray existingPlugs(const MFnDependencyNode& node, const ox::ds::Vector<MString>& names)
{
    MPlugArray destinations;
    const MObject object = node.object();
    if (object.isNull())
        return destinations;
    for (const MString& name : names) {
        if (!node.hasAttribute(name))
            continue;
        const MPlug plug(object, node.attribute(name));
        plug.connectedTo(destinations, false, true);
        // Stops at the first attribute that exists, even when it feeds nothing; later names are
        // then not tried.
        break;
    }
    return destinations;
}

// Replaces what out held, and the returned count equals its new size. The walk is per node, so it
// follows any connection leaving the node and not just one attribute.
int downstreamMeshes(MObjectHandle node, ox::ds::Vector<MObjectHandle>& out)
{
    out = ox::ds::Vector<MObjectHandle>();
    if (!node.isValid())
        return 0;
    MObject root = node.object();
    int count = 0;
    MItDependencyGraph it(root, MFn::kMesh, MItDependencyGraph::kDownstream, MItDependencyGraph::kBreadthFirst,
        MItDependencyGraph::kNodeLevel);
    for (; !it.isDone(); it.next()) {
        out.push_back(MObjectHandle(it.currentItem()));
        ++count;
    }
    return count;
}

// Tries the table's rows in order, searching the mesh's whole upstream history for each. With
// several primitives in the history, the earlier row wins, not the one nearest to the mesh. On
// failure out is reset to its default.
bool findPolyPrimitive(MObjectHandle mesh, PolyPrimitiveInfo& out)
{
    out = PolyPrimitiveInfo();
    if (!mesh.isValid())
        return false;
    for (const PolyPrimitiveInfo& row : polyPrimitiveTypes()) {
        MObject root = mesh.object();
        MItDependencyGraph it(root, static_cast<MFn::Type>(row.mfnType), MItDependencyGraph::kUpstream,
            MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kNodeLevel);
        for (; !it.isDone(); it.next()) {
            const MObject item = it.currentItem();
            // The iterator filters by function type; the exact type name then decides.
            if (nodeTypeName(MObjectHandle(item)) == row.mayaType) {
                // The whole row is copied first; setting creator before it would be overwritten.
                out = row;
                out.creator = item;
                return true;
            }
        }
    }
    return false;
}

// An unknown name leaves the list empty, which is tested instead of the status of add(). If a name
// matches several nodes, the first one is taken.
MObjectHandle nodeByName(ox::String name)
{
    MSelectionList list;
    list.add(MString(name.buf()), false);
    MObject node;
    if (list.length() == 0 || !list.getDependNode(0, node))
        return MObjectHandle();
    return MObjectHandle(node);
}

// Scans the whole scene and prefers the node named exactly like its type; otherwise the last match
// in iteration order is returned. With all given, the matches are appended to it and the scan
// cannot stop early.
MObjectHandle pluginNodeOfType(const MString& mayaType, ox::ds::Vector<MObjectHandle>* all)
{
    MObjectHandle named;
    MObjectHandle latest;
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        const MObject node = it.thisNode();
        const MFnDependencyNode fn(node);
        const nodes::NodeTypeEntry* entry = nodes::findNodeTypeInfo(nodes::nodeTypeTable(), fn.typeName());
        if (entry == nullptr || entry->value.mayaTypeName != mayaType)
            continue;
        latest = MObjectHandle(node);
        if (all)
            all->push_back(latest);
        if (fn.name() == mayaType) {
            named = latest;
            // Only safe to stop when nobody collects: with all given, the remaining nodes must
            // still be visited.
            if (!all)
                break;
        }
    }
    return named.isValid() ? named : latest;
}

MObjectHandle settingsNode() { return pluginNodeOfType(MString(kSettingsType)); }

// Follows the settings node's beautyPass attribute to the node that feeds it. A missing settings
// node, attribute or connection gives an invalid handle without a log message.
MObjectHandle beautyPassNode()
{
    const MObjectHandle settings = settingsNode();
    if (!settings.isValid())
        return MObjectHandle();
    MStatus status;
    const MPlug plug = MFnDependencyNode(settings.object()).findPlug("beautyPass", true, &status);
    if (!status || plug.isNull())
        return MObjectHandle();
    MPlugArray sources;
    if (!plug.connectedTo(sources, true, false, &status) || !status || sources.length() == 0)
        return MObjectHandle();
    const MObject source = sources[0].node(&status);
    return status ? MObjectHandle(source) : MObjectHandle();
}

// Nodes come first: if a scene node bears the name of a type, the type of that node is returned
// and not the name itself. An empty string means that the text is neither.
ox::String resolveTypeName(ox::String nodeOrTypeName)
{
    const MObjectHandle node = nodeByName(nodeOrTypeName);
    if (node.isValid())
        return nodeTypeName(node);
    const MString typeName = MNodeClass(MString(nodeOrTypeName.buf())).typeName();
    return typeName.length() != 0 ? fromMString(typeName) : ox::String();
}

// Cuts the prefix and lowers the start of the rest: "tovraIesLight" leaves "IesLight" before that
// last step. A name without the prefix, or the bare prefix, fails with out empty.
bool toEngineTypeName(ox::String mayaType, ox::String& out)
{
    out = ox::String();
    const ox::String prefix(kPrefix);
    if (!mayaType.startsWith(prefix) || mayaType.len() == prefix.len())
        return false;
    out = mayaType.substring(prefix.len()).uncapitalized(true);
    return true;
}

// Lists the type itself, if asked for, ahead of its bases in table order. Bases without the prefix
// are skipped. False means an unknown type, a type whose own name cannot be converted, or an empty
// list.
bool engineTypeNames(ox::String mayaType, ox::StringVector& out, bool includeSelf)
{
    out = ox::StringVector();
    const nodes::NodeTypeEntry* entry = nodes::findNodeTypeInfo(nodes::nodeTypeTable(), MString(mayaType.buf()));
    if (entry == nullptr)
        return false;
    ox::String name;
    if (includeSelf) {
        if (!toEngineTypeName(mayaType, name))
            return false;
        out.push_back(name);
    }
    for (const MString& base : entry->value.baseTypes)
        if (toEngineTypeName(fromMString(base), name))
            out.push_back(name);
    return !out.empty();
}

ox::String plugName(MPlug plug)
{
    // Only the last flag is set: it asks for the long attribute name, and the node name is left
    // out.
    return fromMString(plug.partialName(false, false, false, false, false, true));
}

bool reconnectSourceTo(MPlug oldPlug, MFnDependencyNode& node, MString attribute)
{
    const MPlug target = plugOf(node, attribute);
    if (target.isNull())
        return false;
    // Taken before anything is changed. Only the direct source is used; what lies further upstream
    // stays connected to it and so comes along.
    const MPlug source = directSource(oldPlug);
    if (source.isNull())
        return false;
    MDGModifier modifier;
    // connect() only queues the change and doIt() carries it out. Failures of either are reported
    // and the result is still true, so true means a source was found and the connection attempted.
    reportFailure(modifier.connect(source, target), kUnit, __LINE__);
    reportFailure(modifier.doIt(), kUnit, __LINE__);
    return true;
}

bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, double defaultValue)
{
    MPlug target = plugOf(node, attribute);
    if (target.isNull())
        return false;
    float value = 0.0f;
    const MStatus status = oldPlug.getValue(value);
    if (!status) {
        value = 0.0f;
        status.pAPIerror(kUnit, __LINE__);
        return false;
    }
    // The default is cut to float first, like the stored value. Without that, an unchanged 1000.1
    // would differ from its float form by about 2.4e-5, more than the tolerance, and be copied
    // needlessly.
    if (!differs(static_cast<float>(defaultValue), value, 1e-5))
        return false;
    reportFailure(target.setValue(value), kUnit, __LINE__);
    return true;
}

bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, double defaultX,
    double defaultY, double defaultZ)
{
    MPlug target = plugOf(node, attribute);
    if (target.isNull())
        return false;
    MObject data;
    if (!oldPlug.getValue(data))
        return false;
    MStatus status;
    MFnNumericData numeric(data, &status);
    float v[3] = {0.0f, 0.0f, 0.0f};
    if (!status || !numeric.getData(v[0], v[1], v[2]))
        return false;
    const double defaults[3] = {defaultX, defaultY, defaultZ};
    bool changed = false;
    // One changed component is enough, and then all three are written, so the target gets the
    // complete old value.
    for (int i = 0; i < 3; ++i)
        changed = changed || differs(static_cast<float>(defaults[i]), v[i], 1e-5);
    if (!changed)
        return false;
    return writeThroughHandle(target, [&v](MDataHandle& handle) { handle.set3Float(v[0], v[1], v[2]); });
}

bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, double defaultX,
    double defaultY)
{
    MPlug target = plugOf(node, attribute);
    if (target.isNull())
        return false;
    ox::math::VecT<2, double> v(0.0, 0.0);
    // Reads float and double pairs alike, while the write below goes out as floats.
    if (!getPlugVec2(oldPlug, v))
        return false;
    if (!differs(defaultX, v[0], 1e-12) && !differs(defaultY, v[1], 1e-12))
        return false;
    return writeThroughHandle(target, [&v](MDataHandle& handle) {
        handle.set2Float(static_cast<float>(v[0]), static_cast<float>(v[1]));
    });
}

bool copyPlugValueIfChanged(MPlug oldPlug, MFnDependencyNode& node, MString attribute, MString defaultValue)
{
    MPlug target = plugOf(node, attribute);
    if (target.isNull())
        return false;
    ox::String text;
    if (!getPlugString(oldPlug, text))
        return false;
    const MString copied(text.buf());
    // Compared as MString after the conversion, so the text tested is the very one written. An old
    // text equal to the default leaves the target as it is.
    if (copied == defaultValue)
        return false;
    reportFailure(target.setValue(copied), kUnit, __LINE__);
    return true;
}

} // namespace ox::tovra_maya
