// Host-wide services, registries and the plug-in function set.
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

MCallbackId noCallback(MStatus* status)
{
    if (status)
        *status = MS::kNotImplemented;
    return 0;
}

void display(LogLine::Kind kind, const char* prefix, const MString& text)
{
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
    std::lock_guard lock(detail::state().mutex);
    return detail::state().mayaState;
}

void MGlobal::displayInfo(const MString& text) { display(LogLine::Kind::Info, "", text); }
void MGlobal::displayWarning(const MString& text) { display(LogLine::Kind::Warning, "// Warning: ", text); }
void MGlobal::displayError(const MString& text) { display(LogLine::Kind::Error, "// Error: ", text); }

MStatus MGlobal::getActiveSelectionList(MSelectionList& list, bool)
{
    list.clear();
    return MS::kSuccess;
}

MStatus MGlobal::getSelectionListByName(const MString& name, MSelectionList& list)
{
    list.clear();
    return list.add(name);
}

// --- MCommonSystemUtils -----------------------------------------------------------------

MString MCommonSystemUtils::getEnv(const MString& variable, MStatus* status)
{
    if (status)
        *status = MS::kSuccess;
    const char* value = std::getenv(variable.asChar());
    return MString(value ? value : "");
}

MStatus MCommonSystemUtils::putEnv(const MString& variable, const MString& value)
{
    return ::setenv(variable.asChar(), value.asChar(), 1) == 0 ? MS::kSuccess : MS::kFailure;
}

// --- Messages -------------------------------------------------------------------------------

MStatus MMessage::removeCallback(MCallbackId) { return MS::kNotImplemented; }
MCallbackId MMessage::currentCallbackId(MStatus* status) { return noCallback(status); }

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

MStatus MFnPlugin::registerNode(const MString&, const MTypeId&, MCreatorFunction, MInitializeFunction, MPxNode::Type,
    const MString*)
{
    return MS::kNotImplemented;
}

MStatus MFnPlugin::deregisterNode(const MTypeId&) { return MS::kNotImplemented; }
MStatus MFnPlugin::registerCommand(const MString& commandName, MCreatorFunction creatorFunction,
    MCreateSyntaxFunction createSyntaxFunction)
{
    detail::checkMainThread("MFnPlugin::registerCommand");
    const std::string name = commandName.asChar();
    if (auto failure = tovra_host::takeInjectedFailure("MFnPlugin::registerCommand", name))
        return *failure;
    if (name.empty() || !creatorFunction)
        return MS::kInvalidParameter;
    {
        std::lock_guard lock(detail::state().mutex);
        auto& commands = detail::state().commands;
        if (commands.count(name))
            return MS::kFailure;
        commands[name] = {name, creatorFunction, createSyntaxFunction};
    }
    detail::ledgerAdd(tovra_host::LedgerEntry::Kind::Command, name);
    return MS::kSuccess;
}

MStatus MFnPlugin::deregisterCommand(const MString& commandName)
{
    detail::checkMainThread("MFnPlugin::deregisterCommand");
    const std::string name = commandName.asChar();
    if (auto failure = tovra_host::takeInjectedFailure("MFnPlugin::deregisterCommand", name))
        return *failure;
    {
        std::lock_guard lock(detail::state().mutex);
        if (detail::state().commands.erase(name) == 0)
            return MS::kFailure;
    }
    detail::ledgerRemove(tovra_host::LedgerEntry::Kind::Command, name);
    return MS::kSuccess;
}

MStatus MFnPlugin::registerDragAndDropBehavior(const MString&, MCreatorFunction) { return MS::kNotImplemented; }
MStatus MFnPlugin::deregisterDragAndDropBehavior(const MString&) { return MS::kNotImplemented; }
MStatus MFnPlugin::registerRenderer(const MString&, MCreatorFunction) { return MS::kNotImplemented; }
MStatus MFnPlugin::deregisterRenderer(const MString&) { return MS::kNotImplemented; }

// --- Viewport --------------------------------------------------------------------------------

namespace MHWRender {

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

MPxSurfaceShadingNodeOverride::MPxSurfaceShadingNodeOverride(const MObject&) {}
MPxSurfaceShadingNodeOverride::~MPxSurfaceShadingNodeOverride() = default;
DrawAPI MPxSurfaceShadingNodeOverride::supportedDrawAPIs() const { return kOpenGL; }
MString MPxSurfaceShadingNodeOverride::primaryColorParameter() const { return MString(); }
MString MPxSurfaceShadingNodeOverride::transparencyParameter() const { return MString(); }
MString MPxSurfaceShadingNodeOverride::bumpAttribute() const { return MString(); }
bool MPxSurfaceShadingNodeOverride::allowConnections() const { return true; }

MPxShadingNodeOverride::MPxShadingNodeOverride(const MObject&) {}
MPxShadingNodeOverride::~MPxShadingNodeOverride() = default;
DrawAPI MPxShadingNodeOverride::supportedDrawAPIs() const { return kOpenGL; }
bool MPxShadingNodeOverride::allowConnections() const { return true; }

bool MFragmentManager::hasFragment(const MString&) const { return false; }
MString MFragmentManager::addShadeFragmentFromBuffer(const char*, bool) { return MString(); }
MString MFragmentManager::addShadeFragmentFromFile(const MString&, bool) { return MString(); }
MString MFragmentManager::addFragmentGraphFromBuffer(const char*) { return MString(); }
MString MFragmentManager::addFragmentGraphFromFile(const MString&) { return MString(); }
bool MFragmentManager::removeFragment(const MString&) { return false; }

MRenderer* MRenderer::theRenderer(bool)
{
    static MRenderer* renderer = new MRenderer;
    return renderer;
}

MFragmentManager* MRenderer::getFragmentManager() const
{
    static MFragmentManager* manager = new MFragmentManager;
    return manager;
}

} // namespace MHWRender

// --- Render view and 3D views ------------------------------------------------------------------

bool MRenderView::doesRenderEditorExist() { return false; }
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
    return MS::kNotImplemented;
}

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

// MPxCommand's bodies live with the MEL dispatcher (mel_command.cpp).

MPxDragAndDropBehavior::MPxDragAndDropBehavior() = default;
MPxDragAndDropBehavior::~MPxDragAndDropBehavior() = default;
bool MPxDragAndDropBehavior::shouldBeUsedFor(MObject&, MObject&, MPlug&, MPlug&) { return false; }
MStatus MPxDragAndDropBehavior::connectAttrToAttr(MPlug&, MPlug&, bool) { return MS::kNotImplemented; }
MStatus MPxDragAndDropBehavior::connectAttrToNode(MPlug&, MObject&, bool) { return MS::kNotImplemented; }
MStatus MPxDragAndDropBehavior::connectNodeToAttr(MObject&, MPlug&, bool) { return MS::kNotImplemented; }
MStatus MPxDragAndDropBehavior::connectNodeToNode(MObject&, MObject&, bool) { return MS::kNotImplemented; }

MPxRenderer::MPxRenderer() = default;
MPxRenderer::~MPxRenderer() = default;
MStatus MPxRenderer::startAsync() { return MS::kNotImplemented; }
MStatus MPxRenderer::stopAsync() { return MS::kNotImplemented; }
bool MPxRenderer::isRunningAsync() { return false; }
MStatus MPxRenderer::beginSceneUpdate() { return MS::kNotImplemented; }
MStatus MPxRenderer::endSceneUpdate() { return MS::kNotImplemented; }
MStatus MPxRenderer::destroyScene() { return MS::kNotImplemented; }
bool MPxRenderer::isSafeToUnload() { return true; }
void MPxRenderer::progress(double) {}
