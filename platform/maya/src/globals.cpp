// Host-wide services, registries and the plug-in function set.
// The host library defines no plug-in data of its own.
#define MNoVersionString
#include "host_state.h"

#include <maya/M3dView.h>
#include <maya/MCommonSystemUtils.h>
#include <maya/MDrawRegistry.h>
#include <maya/MEventMessage.h>
#include <maya/MFnPlugin.h>
#include <maya/MFragmentManager.h>
#include <maya/MGlobal.h>
#include <maya/MMessage.h>
#include <maya/MNodeMessage.h>
#include <maya/MPxCommand.h>
#include <maya/MPxDragAndDropBehavior.h>
#include <maya/MPxRenderer.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MRenderView.h>
#include <maya/MRenderer.h>
#include <maya/MSceneMessage.h>
#include <maya/MSyntax.h>
#include <maya/MTimerMessage.h>

#include <cstdio>
#include <cstdlib>

using tovra_host::LogLine;
namespace detail = tovra_host::detail;

namespace {

// Shared answer of the functions that add callbacks. The function pointer and client data are
// dropped by the callers, so nothing will ever be called back, and the id is 0.
MCallbackId noCallback(MStatus* status)
{
    if (status)
        *status = MS::kNotImplemented;
    return 0;
}

// Common path of the three display functions. The prefix goes to stdout only; the log gets the
// bare text and carries the severity in its kind. A warning "low" prints "// Warning: low" and is
// logged as "low".
void display(LogLine::Kind kind, const char* prefix, const MString& text)
{
    // The thread check comes before any output, so it sees the call before the line is printed or
    // logged.
    detail::checkMainThread("MGlobal::display");
    std::printf("%s%s\n", prefix, text.asChar());
    detail::addLog(kind, text.asChar());
}

} // namespace

// --- MGlobal --------------------------------------------------------------------------

MGlobal::MMayaState MGlobal::mayaState(MStatus* status)
{
    if (status)
        *status = MS::kSuccess;
    // The state is copied out while the mutex is held, since the host state is shared between
    // threads.
    std::lock_guard lock(detail::state().mutex);
    return detail::state().mayaState;
}

// Records the command text in melHistory and runs nothing, so the answer is kNotImplemented even
// for a well-formed command. The two flags are ignored. The overloads with a result all end here,
// which gives one history entry per call.
MStatus MGlobal::executeCommand(const MString& command, bool, bool)
{
    // The thread check runs before the mutex is taken, so it is made without holding the lock.
    detail::checkMainThread("MGlobal::executeCommand");
    std::lock_guard lock(detail::state().mutex);
    detail::state().melHistory.push_back(command.asChar());
    return MS::kNotImplemented;
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool displayEnabled, bool undoEnabled)
{
    // The result is reset first, so the caller gets a defined value instead of whatever it held
    // before. The numeric overloads do the same with 0.
    result = MString();
    // Two bools after the command select the overload without a result, so this does not call
    // itself.
    return executeCommand(command, displayEnabled, undoEnabled);
}

MStatus MGlobal::executeCommand(const MString& command, int& result, bool displayEnabled, bool undoEnabled)
{
    result = 0;
    return executeCommand(command, displayEnabled, undoEnabled);
}

MStatus MGlobal::executeCommand(const MString& command, double& result, bool displayEnabled, bool undoEnabled)
{
    result = 0.0;
    return executeCommand(command, displayEnabled, undoEnabled);
}

MString MGlobal::executeCommandStringResult(const MString& command, bool displayEnabled, bool undoEnabled, MStatus* status)
{
    MString result;
    // Goes through the MString overload, which clears the result and records the command once. The
    // returned text is therefore empty, and only the status tells that from a command with no
    // output.
    const MStatus s = executeCommand(command, result, displayEnabled, undoEnabled);
    if (status)
        *status = s;
    return result;
}

// Unlike executeCommand, this leaves no entry in melHistory and makes no thread check.
MStatus MGlobal::executeCommandOnIdle(const MString&, bool) { return MS::kNotImplemented; }
MStatus MGlobal::sourceFile(const MString&) { return MS::kNotImplemented; }

void MGlobal::displayInfo(const MString& text) { display(LogLine::Kind::Info, "", text); }
void MGlobal::displayWarning(const MString& text) { display(LogLine::Kind::Warning, "// Warning: ", text); }
void MGlobal::displayError(const MString& text) { display(LogLine::Kind::Error, "// Error: ", text); }

MStatus MGlobal::getActiveSelectionList(MSelectionList& list, bool)
{
    // The active selection is reported as empty, with success, so a caller sees "nothing selected"
    // and not an error.
    list.clear();
    return MS::kSuccess;
}

MStatus MGlobal::getSelectionListByName(const MString& name, MSelectionList& list)
{
    // Clearing first means the list holds nothing from before, even when add fails. The status is
    // the one add returns.
    list.clear();
    return list.add(name);
}

// --- MCommonSystemUtils -----------------------------------------------------------------

MString MCommonSystemUtils::getEnv(const MString& variable, MStatus* status)
{
    // Success is reported for an unset variable too; it comes back as an empty string, just like a
    // variable set to nothing.
    if (status)
        *status = MS::kSuccess;
    const char* value = std::getenv(variable.asChar());
    // The text is copied into the MString, so the result does not depend on the buffer of getenv,
    // which a later change of the environment may overwrite.
    return MString(value ? value : "");
}

MStatus MCommonSystemUtils::putEnv(const MString& variable, const MString& value)
{
    // The last argument asks setenv to overwrite an existing value. An empty value leaves the
    // variable defined but empty. setenv refuses an empty name or one containing "=", which is
    // reported as kFailure.
    return ::setenv(variable.asChar(), value.asChar(), 1) == 0 ? MS::kSuccess : MS::kFailure;
}

// --- Messages -------------------------------------------------------------------------------

MStatus MMessage::removeCallback(MCallbackId) { return MS::kNotImplemented; }
MCallbackId MMessage::currentCallbackId(MStatus* status) { return noCallback(status); }

// Neither the node nor the callback is kept, here or in the other add functions below. Callers
// must look at the status, or treat the id 0 as no registration.
MCallbackId MNodeMessage::addAttributeChangedCallback(MObject&, MAttr2PlugFunction, void*, MStatus* status)
{
    return noCallback(status);
}

MCallbackId MNodeMessage::addNameChangedCallback(MObject&, MNodeStringFunction, void*, MStatus* status)
{
    return noCallback(status);
}

MCallbackId MNodeMessage::addNodeDirtyPlugCallback(MObject&, MNodePlugFunction, void*, MStatus* status)
{
    return noCallback(status);
}

MCallbackId MNodeMessage::addNodePreRemovalCallback(MObject&, MNodeFunction, void*, MStatus* status)
{
    return noCallback(status);
}

MCallbackId MSceneMessage::addCallback(Message, MMessage::MBasicFunction, void*, MStatus* status)
{
    return noCallback(status);
}

MCallbackId MEventMessage::addEventCallback(const MString&, MMessage::MBasicFunction, void*, MStatus* status)
{
    return noCallback(status);
}

MCallbackId MTimerMessage::addTimerCallback(float, MElapsedTimeFunction, void*, MStatus* status)
{
    return noCallback(status);
}

// --- MFnPlugin --------------------------------------------------------------------------------

MFnPlugin::MFnPlugin(const MObject& object, const char* vendor, const char* version, const char* requiredApiVersion,
    MStatus* status)
    : m_vendor(vendor), m_version(version), m_apiVersion(requiredApiVersion)
{
    // The object is stored directly, without a test for kPlugin; only a null object changes the
    // status. The vendor and version strings are kept in either case, so their getters work even
    // then.
    m_object = object;
    if (status)
        *status = object.isNull() ? MS::kInvalidParameter : MS::kSuccess;
}

MFn::Type MFnPlugin::type() const { return MFn::kPlugin; }

MString MFnPlugin::vendor(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_vendor;
}

MString MFnPlugin::version(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_version;
}

MString MFnPlugin::apiVersion(MStatus* status) const
{
    if (status)
        *status = MS::kSuccess;
    return m_apiVersion;
}

MString MFnPlugin::name(MStatus* status) const
{
    // An empty name comes with kNotImplemented, whereas vendor, version and apiVersion return
    // stored text with success.
    if (status)
        *status = MS::kNotImplemented;
    return MString();
}

MString MFnPlugin::loadPath(MStatus* status) const
{
    if (status)
        *status = MS::kNotImplemented;
    return MString();
}

MStatus MFnPlugin::setName(const MString&, bool) { return MS::kNotImplemented; }

// The creator and initializer are neither stored nor called. A plug-in that gives up on any status
// but kSuccess stops at its first registration; the other register functions answer alike.
MStatus MFnPlugin::registerNode(const MString&, const MTypeId&, MCreatorFunction, MInitializeFunction, MPxNode::Type,
    const MString*)
{
    return MS::kNotImplemented;
}

MStatus MFnPlugin::deregisterNode(const MTypeId&) { return MS::kNotImplemented; }
MStatus MFnPlugin::registerCommand(const MString&, MCreatorFunction, MCreateSyntaxFunction)
{
    return MS::kNotImplemented;
}
MStatus MFnPlugin::deregisterCommand(const MString&) { return MS::kNotImplemented; }
MStatus MFnPlugin::registerDragAndDropBehavior(const MString&, MCreatorFunction) { return MS::kNotImplemented; }
MStatus MFnPlugin::deregisterDragAndDropBehavior(const MString&) { return MS::kNotImplemented; }
MStatus MFnPlugin::registerRenderer(const MString&, MCreatorFunction) { return MS::kNotImplemented; }
MStatus MFnPlugin::deregisterRenderer(const MString&) { return MS::kNotImplemented; }

// --- Viewport --------------------------------------------------------------------------------

namespace MHWRender {

// No creator is recorded, so the matching deregister call has nothing to undo and returns the same
// status.
MStatus MDrawRegistry::registerSurfaceShadingNodeOverrideCreator(const MString&, const MString&,
    SurfaceShadingNodeOverrideCreator)
{
    return MS::kNotImplemented;
}

MStatus MDrawRegistry::deregisterSurfaceShadingNodeOverrideCreator(const MString&, const MString&)
{
    return MS::kNotImplemented;
}

MStatus MDrawRegistry::registerShadingNodeOverrideCreator(const MString&, const MString&, ShadingNodeOverrideCreator)
{
    return MS::kNotImplemented;
}

MStatus MDrawRegistry::deregisterShadingNodeOverrideCreator(const MString&, const MString&)
{
    return MS::kNotImplemented;
}

// The object is not kept by this base class; a derived override that needs it has to store it
// itself.
MPxSurfaceShadingNodeOverride::MPxSurfaceShadingNodeOverride(const MObject&) {}
MPxSurfaceShadingNodeOverride::~MPxSurfaceShadingNodeOverride() = default;
// The defaults of an override: OpenGL only, no named colour, transparency or bump input, and
// connections allowed. An override for another draw API has to replace this one.
DrawAPI MPxSurfaceShadingNodeOverride::supportedDrawAPIs() const { return kOpenGL; }
MString MPxSurfaceShadingNodeOverride::primaryColorParameter() const { return MString(); }
MString MPxSurfaceShadingNodeOverride::transparencyParameter() const { return MString(); }
MString MPxSurfaceShadingNodeOverride::bumpAttribute() const { return MString(); }
bool MPxSurfaceShadingNodeOverride::allowConnections() const { return true; }

MPxShadingNodeOverride::MPxShadingNodeOverride(const MObject&) {}
MPxShadingNodeOverride::~MPxShadingNodeOverride() = default;
DrawAPI MPxShadingNodeOverride::supportedDrawAPIs() const { return kOpenGL; }
bool MPxShadingNodeOverride::allowConnections() const { return true; }

// The fragment functions agree with each other: adding yields an empty name, so no fragment is
// ever present and there is none to remove.
bool MFragmentManager::hasFragment(const MString&) const { return false; }
MString MFragmentManager::addShadeFragmentFromBuffer(const char*, bool) { return MString(); }
MString MFragmentManager::addShadeFragmentFromFile(const MString&, bool) { return MString(); }
MString MFragmentManager::addFragmentGraphFromBuffer(const char*) { return MString(); }
MString MFragmentManager::addFragmentGraphFromFile(const MString&) { return MString(); }
bool MFragmentManager::removeFragment(const MString&) { return false; }

MRenderer* MRenderer::theRenderer(bool)
{
    // Created on the first call and never deleted here, so the pointer stays good until the
    // process ends. Initialization of a local static is thread-safe, and later calls return the
    // same object.
    static MRenderer* renderer = new MRenderer;
    return renderer;
}

MFragmentManager* MRenderer::getFragmentManager() const
{
    // The static belongs to the function and not to the renderer object, so there is one manager
    // for the whole process.
    static MFragmentManager* manager = new MFragmentManager;
    return manager;
}

} // namespace MHWRender

// --- Render view and 3D views ------------------------------------------------------------------

bool MRenderView::doesRenderEditorExist() { return false; }
// The render view calls below all refuse in the same way, in line with doesRenderEditorExist
// returning false. Pixels passed to updatePixels are not read.
MStatus MRenderView::setCurrentCamera(const MDagPath&) { return MS::kNotImplemented; }
MStatus MRenderView::startRender(unsigned int, unsigned int, bool, bool) { return MS::kNotImplemented; }
MStatus MRenderView::startRegionRender(unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
    unsigned int, bool, bool)
{
    return MS::kNotImplemented;
}
MStatus MRenderView::updatePixels(unsigned int, unsigned int, unsigned int, unsigned int, RV_PIXEL*, bool, int)
{
    return MS::kNotImplemented;
}
MStatus MRenderView::refresh(unsigned int, unsigned int, unsigned int, unsigned int) { return MS::kNotImplemented; }
MStatus MRenderView::endRender() { return MS::kNotImplemented; }
MStatus MRenderView::getRenderRegion(unsigned int&, unsigned int&, unsigned int&, unsigned int&)
{
    // The four references are left untouched, so the caller's variables keep their earlier values.
    return MS::kNotImplemented;
}

// Always hands back a default view, so the status is the only sign that there is no active one.
M3dView M3dView::active3dView(MStatus* status)
{
    if (status)
        *status = MS::kNotImplemented;
    return M3dView();
}

unsigned int M3dView::numberOf3dViews() { return 0; }
MStatus M3dView::getCamera(MDagPath&) { return MS::kNotImplemented; }

int M3dView::portWidth(MStatus* status) const
{
    // The size is 0 whenever this status is set, so check it before dividing by the width.
    // portHeight follows the same rule.
    if (status)
        *status = MS::kNotImplemented;
    return 0;
}

int M3dView::portHeight(MStatus* status) const
{
    if (status)
        *status = MS::kNotImplemented;
    return 0;
}

MStatus M3dView::refresh(bool, bool) { return MS::kNotImplemented; }

// --- Proxy bases ---------------------------------------------------------------------------------

MPxCommand::MPxCommand() = default;
MPxCommand::~MPxCommand() = default;
// The base command does nothing and reports kNotImplemented; a real command overrides doIt, and
// also undoIt, redoIt and isUndoable if it can be undone.
MStatus MPxCommand::doIt(const MArgList&) { return MS::kNotImplemented; }
MStatus MPxCommand::undoIt() { return MS::kNotImplemented; }
MStatus MPxCommand::redoIt() { return MS::kNotImplemented; }
bool MPxCommand::isUndoable() const { return false; }
bool MPxCommand::hasSyntax() const { return true; }
void MPxCommand::clearResult() {}
// Results are discarded, in this and the other setResult and appendToResult overloads, so there is
// nothing for clearResult to clear.
void MPxCommand::setResult(bool) {}
void MPxCommand::setResult(int) {}
void MPxCommand::setResult(double) {}
void MPxCommand::setResult(const MString&) {}
void MPxCommand::setResult(const char*) {}
void MPxCommand::appendToResult(int) {}
void MPxCommand::appendToResult(double) {}
void MPxCommand::appendToResult(const MString&) {}
void MPxCommand::appendToResult(const char*) {}
// Forwards to MGlobal, so command messages get the same thread check, prefix and log entry as
// direct ones.
void MPxCommand::displayInfo(const MString& text) { MGlobal::displayInfo(text); }
void MPxCommand::displayWarning(const MString& text) { MGlobal::displayWarning(text); }
void MPxCommand::displayError(const MString& text) { MGlobal::displayError(text); }

MPxDragAndDropBehavior::MPxDragAndDropBehavior() = default;
MPxDragAndDropBehavior::~MPxDragAndDropBehavior() = default;
// By declining every pair of objects the base behavior gives no reason to reach the connect
// functions, which refuse anyway.
bool MPxDragAndDropBehavior::shouldBeUsedFor(MObject&, MObject&, MPlug&, MPlug&) { return false; }
MStatus MPxDragAndDropBehavior::connectAttrToAttr(MPlug&, MPlug&, bool) { return MS::kNotImplemented; }
MStatus MPxDragAndDropBehavior::connectAttrToNode(MPlug&, MObject&, bool) { return MS::kNotImplemented; }
MStatus MPxDragAndDropBehavior::connectNodeToAttr(MObject&, MPlug&, bool) { return MS::kNotImplemented; }
MStatus MPxDragAndDropBehavior::connectNodeToNode(MObject&, MObject&, bool) { return MS::kNotImplemented; }

MPxRenderer::MPxRenderer() = default;
MPxRenderer::~MPxRenderer() = default;
MStatus MPxRenderer::startAsync() { return MS::kNotImplemented; }
MStatus MPxRenderer::stopAsync() { return MS::kNotImplemented; }
// Never running fits with startAsync refusing, and with isSafeToUnload returning true: this base
// holds no work that an unload could cut short.
bool MPxRenderer::isRunningAsync() { return false; }
MStatus MPxRenderer::beginSceneUpdate() { return MS::kNotImplemented; }
MStatus MPxRenderer::endSceneUpdate() { return MS::kNotImplemented; }
MStatus MPxRenderer::destroyScene() { return MS::kNotImplemented; }
bool MPxRenderer::isSafeToUnload() { return true; }
void MPxRenderer::progress(double) {}
