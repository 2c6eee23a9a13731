#include "src/tovracmd.h"

// The plug-in's data (API version, signature) is defined by the entry unit alone.
#define MNoVersionString
#include <maya/MFnPlugin.h>

#include <maya/MArgDatabase.h>
#include <maya/MMessage.h>
#include <maya/MTimerMessage.h>

#include <maya/MAnimControl.h>
#include <maya/MCommonRenderSettingsData.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnRenderLayer.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MRenderUtil.h>
#include <maya/MTime.h>

#include <mutex>

#include <ox/log.h>
#include <ox/string_vector.h>

#include "src/events.h"
#include "src/exporter/exporter.h"
#include "src/final_render.h"
#include "src/conversions.h"
#include "src/render_view.h"
#include "src/renderer.h"
#include "src/status.h"
#include "src/connection_walkers.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {
namespace {

constexpr const char* kSource = "tovracmd.cpp";

MCallbackId g_renderViewTimer = 0;

struct Flag {
    const char* shortName;
    const char* longName;
    MSyntax::MArgType argument;
};

// In the order the syntax declares them.
constexpr Flag kFlags[] = {
    {"-gui", "-renderInGui", MSyntax::kNoArg},
    {"-kfa", "-exportKfa", MSyntax::kNoArg},
    {"-r", "-render", MSyntax::kNoArg},
    {"-rr", "-renderRegion", MSyntax::kNoArg},
    {"-b", "-batch", MSyntax::kNoArg},
    {"-s", "-sequence", MSyntax::kNoArg},
    {"-is", "-iprStart", MSyntax::kNoArg},
    {"-iq", "-iprQuit", MSyntax::kNoArg},
    {"-ip", "-iprPause", MSyntax::kNoArg},
    {"-irm", "-iprResume", MSyntax::kNoArg},
    {"-irf", "-iprRefresh", MSyntax::kNoArg},
    {"-icr", "-iprChangeRegion", MSyntax::kNoArg},
    {"-c", "-camera", MSyntax::kString},
    {"-arc", "-allRenderableCameras", MSyntax::kNoArg},
    {"-srv", "-saveToRenderView", MSyntax::kString},
    {"-w", "-width", MSyntax::kLong},
    {"-h", "-height", MSyntax::kLong},
    {"-lft", "-leftEdge", MSyntax::kDouble},
    {"-rgt", "-rightEdge", MSyntax::kDouble},
    {"-tp", "-topEdge", MSyntax::kDouble},
    {"-bot", "-bottomEdge", MSyntax::kDouble},
    {"-hh", "-htmlHelp", MSyntax::kNoArg},
};

// A read that fails leaves the reset value.
template <class T>
void readFlag(const MArgDatabase& db, const char* flag, T& value)
{
    if (db.isFlagSet(flag)) {
        T read{};
        if (db.getFlagArgument(flag, 0, read))
            value = read;
    }
}

// What is wrong with the image size the call gives, or empty: a negative
// side, or one side of 0 beside another, would reach the camera as a size
// nobody asked for. The sides are read as given, sign and all.
String imageSizeProblem(const MArgDatabase& db)
{
    int width = 0;
    int height = 0;
    readFlag(db, "-w", width);
    readFlag(db, "-h", height);
    if (width >= 0 && height >= 0 && (width == 0) == (height == 0))
        return String();
    return String::format("Cannot render at an image size of %d x %d (-width x -height): each side must be a whole "
                          "number of pixels above 0, or both 0 to keep the camera's size.",
                          width, height);
}

MStatus showHtmlHelp()
{
    tovra_sdk::Scene scene;
    String error;
    if (!scene.showHtmlHelp(error, String("auto"))) {
        logError("%s", error.buf());
        return MS::kFailure;
    }
    return MS::kSuccess;
}

// The shape names of the renderable cameras, in depth-first order.
StringVector renderableCameras()
{
    StringVector cameras;
    for (MItDag it(MItDag::kDepthFirst, MFn::kCamera); !it.isDone(); it.next()) {
        MDagPath path;
        if (reportFailure(it.getPath(path), kSource, __LINE__))
            continue;
        const MFnDependencyNode fn(path.node());
        MStatus status;
        const MPlug plug = fn.findPlug("renderable", true, &status);
        if (!status)
            continue;
        bool renderable = false;
        if (reportFailure(plug.getValue(renderable), kSource, __LINE__) || !renderable)
            continue;
        cameras.push_back(String(fn.name().asUTF8()));
    }
    return cameras;
}

// What every image path of one final render shares.
struct ImageNaming {
    MCommonRenderSettingsData settings;
    MString sceneName;
    MString extension;
    String outputDir;
    String outputName;
    bool sequence = false;
};

Path imagePathOf(const ImageNaming& naming, double frame, const String& camera)
{
    const MString proposed = naming.settings.getImageName(MCommonRenderSettingsData::kFullPathImage, MTime(frame),
        naming.sceneName, toMString(camera), naming.extension, MFnRenderLayer::currentLayer(), true);
    const Path parts(String(proposed.asUTF8()), true);
    String dir = parts.dir();
    String file = parts.file(false);
    const String ext = parts.ext(true);
    if (!naming.outputDir.isEmpty())
        dir = naming.outputDir;
    if (!naming.outputName.isEmpty())
        file = naming.sequence ? file.replace(String(naming.settings.name.asUTF8()), naming.outputName) : naming.outputName;
    const Path path(Path::join(dir, file + ext), false);
    logInfo("Rendering camera '%s' to %s", camera.buf(), path.normalized().buf());
    return path;
}

// The request of one camera's render into path, with the call's size and region.
FinalRenderRequest requestOf(const TovraCommandArgs& a, const String& camera, const Path& path)
{
    FinalRenderRequest request;
    request.camera = camera;
    request.imagePath = path;
    request.width = a.width;
    request.height = a.height;
    request.region = a.renderRegion;
    request.leftEdge = a.leftEdge;
    request.rightEdge = a.rightEdge;
    request.topEdge = a.topEdge;
    request.bottomEdge = a.bottomEdge;
    return request;
}

// A failed render fails the command. In batch mode the plug-in's log reaches
// only the standard output: the reason goes to the host's error output too,
// where a batch caller looks for why the command failed.
MStatus renderFailure(const String& reason)
{
    if (!isInteractive() && !reason.isEmpty())
        MGlobal::displayError(toMString(reason));
    return MS::kFailure;
}

MStatus renderSequence(const TovraCommandArgs& a, const StringVector& cameras, const ImageNaming& naming)
{
    const double start = naming.settings.frameStart.value();
    const double end = naming.settings.frameEnd.value();
    const double step = naming.settings.frameBy.value();
    // The export command refuses the same ranges with the same reasons.
    if (!frameRangeIsWalkable(start, end, step, "render"))
        return MS::kFailure;
    const String saveTo(a.saveToRenderView.asUTF8());
    for (const String& camera : cameras) {
        for (u64 i = 0;; ++i) {
            const double frame = start + double(i) * step;
            if (frame > end)
                break;
            const Path path = imagePathOf(naming, frame, camera);
            MGlobal::viewFrame(MTime(frame));
            String reason;
            const int result = renderCameraToFile(requestOf(a, camera, path), &reason);
            if (result == kRenderFailed)
                return renderFailure(reason);
            if (result == kRenderCancelled)
                return MS::kSuccess;
            if (saveTo == camera || saveTo == "all")
                MGlobal::executeCommand("tovraSaveToRenderWindow();", false, false);
        }
    }
    logInfo("Rendering finished successfully.");
    return MS::kSuccess;
}

MStatus renderCurrentFrame(const TovraCommandArgs& a, const StringVector& cameras, const ImageNaming& naming)
{
    const double frame = MAnimControl::currentTime().value();
    for (const String& camera : cameras) {
        const Path path = imagePathOf(naming, frame, camera);
        String reason;
        if (renderCameraToFile(requestOf(a, camera, path), &reason) != kRendered)
            return renderFailure(reason);
    }
    logInfo("Rendering finished successfully.");
    return MS::kSuccess;
}

MStatus finalRender(const TovraCommandArgs& a, const String& camera)
{
    removeNodeCallbacks();
    renderer();
    resetRenderer();

    StringVector cameras;
    if (a.batch || (a.sequence && a.allRenderableCameras))
        cameras = renderableCameras();
    if (cameras.empty())
        cameras.push_back(camera);

    ImageNaming naming;
    const MObjectHandle settings = settingsNode();
    if (settings.isValid()) {
        const MFnDependencyNode fn(settings.object());
        // A name, not a path: "../../x" must not lead out of the output folder.
        naming.outputName = Path::safeFileName(getStringAttribute(fn, "outputName", String()));
        naming.outputDir = getStringAttribute(fn, "outputDir", String());
    }
    String ext(".png");
    const MObjectHandle pass = beautyPassNode();
    if (pass.isValid())
        ext = getStringAttribute(MFnDependencyNode(pass.object()), "outputExt", String(".png"));

    MString shortName;
    if (!MGlobal::executeCommand("file -q -sn -shn", shortName, false, false))
        shortName = MString();
    naming.sceneName = toMString(imageSceneName(String(shortName.asUTF8()), a.batch));
    naming.settings = commonRenderSettings();
    if (ext.startsWith(String(".")))
        ext = ext.substring(1);
    naming.extension = toMString(ext);

    naming.sequence = (a.batch || a.sequence) && naming.settings.isAnimated();
    return naming.sequence ? renderSequence(a, cameras, naming) : renderCurrentFrame(a, cameras, naming);
}

// --- The standalone application ---------------------------------------------------------

// The scene written beside the saved host scene (or into the user's output
// folder) by an exporter of its own, then opened in the standalone application.
MStatus openInStandaloneApp(const TovraCommandArgs& a)
{
    const Path automatic = autoOutputPath();
    if (!automatic.dirExists()) {
        errorBox(String("Failed to generate output path."));
        return MS::kFailure;
    }
    String path = automatic.normalized();
    if (a.exportKfa)
        path = Path::changeExt(path, String(".kfa"));
    MStatus status;
    {
        Exporter standalone;
        status = standalone.openInStandaloneApp(toMString(path), false, nullptr);
    }
    if (reportFailure(status, kSource, __LINE__))
        return MS::kFailure;
    return MS::kSuccess;
}

// --- The interactive render ------------------------------------------------------------

constexpr const char* kIprStatus = "Rendering IPR ...";

// Under the render view's lock, so that a copy in progress sees the region
// and its change together; one event group, so the engine takes the new
// region and resolution at once.
void changeIprRegion(const TovraCommandArgs& a)
{
    const std::lock_guard<std::mutex> lock(renderViewMutex());
    const tovra_sdk::Scene::EventScope events(liveScene());
    Exporter* e = exporter();
    e->setRegion(a.leftEdge, a.rightEdge, a.topEdge, a.bottomEdge);
    e->applyIprResolution();
    renderViewState().regionChanged = true;
}

// Prepares the render view, region, resolution and camera; the engine starts
// with the resume that follows.
MStatus iprStart(const TovraCommandArgs& a, const String& camera)
{
    clearRenderViewState();
    resetIprRegion();
    if (a.width != 0 || a.height != 0)
        exporter()->applyIprResolution();
    if (!camera.isEmpty()) {
        exporter()->setIprCamera(camera);
        exporter()->applySettingsCamera();
        // Of no account before the first export: the live scene has no
        // camera yet that a host camera could match.
        reExportIprCamera();
    }
    MainProgressBar::begin(MString(kIprStatus), false);
    return MS::kSuccess;
}

MStatus iprPause()
{
    engine().pause(false, true);
    MainProgressBar::end();
    return MS::kSuccess;
}

// A paused render goes on with the camera as it is now; otherwise the host
// scene is exported into the live scene and the engine started.
MStatus iprResume()
{
    MStatus status = MS::kSuccess;
    tovra_sdk::Engine e = engine();
    if (e.paused() && e.running())
        reExportIprCamera();
    else if (!exportAndStart())
        status = MS::kFailure;
    e.resume();
    installNodeCallbacks();
    MainProgressBar::begin(MString(kIprStatus), false);
    return status;
}

MStatus iprRefresh()
{
    MStatus status = MS::kSuccess;
    if (!restartLiveRender())
        status = MS::kFailure;
    clearRenderViewState();
    resetIprRegion();
    MainProgressBar::begin(MString(kIprStatus), false);
    return status;
}

// Tracking stops and the render pauses; the engine keeps its scene, so a
// later resume goes on from there.
MStatus iprQuit()
{
    removeNodeCallbacks();
    engine().pause(true, true);
    MainProgressBar::end();
    return MS::kSuccess;
}

} // namespace

String imageSceneName(const String& shortSceneName, bool batch)
{
    if (shortSceneName.isEmpty())
        return String("untitled");
    String name = shortSceneName;
    if (batch && name.contains('_'))
        name = name.toLast('_', false).trimCharsEnd(String("_"));
    if (name.endsWith(String(".ma")))
        name = name.substring(0, name.len() - 3);
    return name;
}

MStatus reExportIprCamera()
{
    const MDagPath camera = findMayaCameraOfSceneCamera();
    if (!camera.isValid())
        return MS::kFailure;
    const tovra_sdk::Scene::EventScope scope(liveScene());
    liveScene().settings(true)[String("camera")].set(tovra_sdk::Node());
    return exporter()->exportCamera(MObjectHandle(camera.node()));
}

void resetIprRegion() { exporter()->setRegion(0, 0, 0, 0); }

TovraCommandArgs& tovraCommandArgs()
{
    static TovraCommandArgs args;
    return args;
}

TovraCommand::~TovraCommand() = default;

void* TovraCommand::creator() { return new TovraCommand(); }

MSyntax TovraCommand::newSyntax()
{
    MSyntax syntax;
    for (const Flag& f : kFlags) {
        const MStatus status = syntax.addFlag(f.shortName, f.longName, f.argument);
        if (!status) {
            status.pAPIerror(kSource, __LINE__);
            break;
        }
    }
    return syntax;
}

MStatus TovraCommand::doIt(const MArgList& argList)
{
    return failureOnException("The tovra command", [&] { return run(argList); });
}

MStatus TovraCommand::run(const MArgList& argList)
{
    MStatus status;
    const MArgDatabase db(newSyntax(), argList, &status);
    if (!status)
        return status;
    TovraCommandArgs& a = tovraCommandArgs();
    a = TovraCommandArgs();
    a.renderInGui = db.isFlagSet("-gui");
    a.exportKfa = db.isFlagSet("-kfa");
    a.render = db.isFlagSet("-r");
    a.renderRegion = db.isFlagSet("-rr");
    a.batch = db.isFlagSet("-b");
    a.sequence = db.isFlagSet("-s");
    a.iprStart = db.isFlagSet("-is");
    a.iprQuit = db.isFlagSet("-iq");
    a.iprPause = db.isFlagSet("-ip");
    a.iprResume = db.isFlagSet("-irm");
    a.iprRefresh = db.isFlagSet("-irf");
    a.iprChangeRegion = db.isFlagSet("-icr");
    readFlag(db, "-c", a.camera);
    a.allRenderableCameras = db.isFlagSet("-arc");
    readFlag(db, "-srv", a.saveToRenderView);
    readFlag(db, "-w", a.width);
    readFlag(db, "-h", a.height);
    readFlag(db, "-lft", a.leftEdge);
    readFlag(db, "-rgt", a.rightEdge);
    readFlag(db, "-tp", a.topEdge);
    readFlag(db, "-bot", a.bottomEdge);
    a.htmlHelp = db.isFlagSet("-hh");
    if (a.render || a.iprStart) {
        if (const String problem = imageSizeProblem(db); !problem.isEmpty()) {
            logError("%s", problem.buf());
            return MS::kFailure;
        }
    }

    if (a.htmlHelp)
        return showHtmlHelp();
    if (a.renderInGui)
        return openInStandaloneApp(a);
    const String camera(a.camera.asUTF8());
    // The region moves before any other interactive step of the same call.
    if (a.iprChangeRegion)
        changeIprRegion(a);
    // One step per call: the first flag set, in this order.
    if (a.iprStart)
        return iprStart(a, camera);
    if (a.iprPause)
        return iprPause();
    if (a.iprResume)
        return iprResume();
    if (a.iprRefresh)
        return iprRefresh();
    if (a.iprQuit)
        return iprQuit();
    if (a.render)
        return finalRender(a, camera);
    return MS::kSuccess;
}

MStatus registerTovraCommand(MFnPlugin& plugin)
{
    MStatus status = plugin.registerCommand("tovra", TovraCommand::creator, TovraCommand::newSyntax);
    if (!status)
        status.perror("registerTovraCommand");
    g_renderViewTimer = MTimerMessage::addTimerCallback(0.033f, renderViewTimerCallback, nullptr, &status);
    if (!status)
        g_renderViewTimer = 0;
    return status;
}

MStatus deregisterTovraCommand(MFnPlugin& plugin)
{
    MStatus status = plugin.deregisterCommand("tovra");
    if (!status)
        status.perror("deregisterTovraCommand");
    status = MMessage::removeCallback(g_renderViewTimer);
    if (!status)
        status.perror("deregisterTovraCommand (remove timer callback)");
    g_renderViewTimer = 0;
    return status;
}

} // namespace ox::tovra_maya
