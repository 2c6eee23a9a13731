#include "src/tovracmd.h"

// The plug-in's data (API version, signature) is defined by the entry unit alone.
#define MNoVersionString
#include <maya/MFnPlugin.h>

#include <maya/MArgDatabase.h>
#include <maya/MMessage.h>
#include <maya/MTimerMessage.h>

#include <ox/log.h>

namespace ox::tovra_maya {
namespace {

constexpr const char* kSource = "tovracmd.cpp";

MCallbackId g_renderViewTimer = 0;

// Copies the latest beauty image into the render view; nothing renders into
// it yet.
void onRenderViewTimer(float, float, void*) {}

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

} // namespace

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
    logError("tovra: rendering from the host is not available in this build.");
    return MStatus::kNotImplemented;
}

MStatus registerTovraCommand(MFnPlugin& plugin)
{
    MStatus status = plugin.registerCommand("tovra", TovraCommand::creator, TovraCommand::newSyntax);
    if (!status)
        status.perror("registerTovraCommand");
    g_renderViewTimer = MTimerMessage::addTimerCallback(0.033f, onRenderViewTimer, nullptr, &status);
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
