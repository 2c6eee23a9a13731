// Host-wide services, registries and the plug-in function set.
#include "core/host_state.h"
#include "scene/scene.h"

#include <maya/MFnMessageAttribute.h>

#include <maya/MCommonSystemUtils.h>
#include <maya/MDrawRegistry.h>
#include <maya/MEventMessage.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MMessage.h>
#include <maya/MNodeMessage.h>
#include <maya/MPxCommand.h>
#include <maya/MPxDragAndDropBehavior.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MPxSurfaceShadingNodeOverride.h>
#include <maya/MRenderView.h>
#include <maya/MRenderer.h>
#include <maya/MSceneMessage.h>
#include <maya/MSyntax.h>
#include <maya/MTimerMessage.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using tovra_host::LogLine;
namespace detail = tovra_host::detail;

namespace {

// Backs the host-wide API: message display, environment access, and the plug-in function set that
// fills the type, command and creator registries. Register calls check the thread, give an
// injected failure the first say, validate their arguments, change a registry under its mutex and
// then tell the ledger; deregister calls take both entries out again. Node types and creator lists
// live in detail::scene(), while commands and the Maya state live in detail::state(), each guarded
// by its own mutex. Text from the display calls goes to stdout with a prefix and to the log
// without one.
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
    // The state is copied into the return value before the lock is released, so the caller gets a
    // snapshot that may be out of date by the time it is used.
    std::lock_guard lock(detail::state().mutex);
    return detail::state().mayaState;
}

void MGlobal::displayInfo(const MString& text) { display(LogLine::Kind::Info, "", text); }
// The prefix reaches stdout only: displayWarning("x") prints "// Warning: x", while the log gets
// plain "x" with kind Warning. Code that reads the log has to tell messages apart by kind, not by
// text.
void MGlobal::displayWarning(const MString& text) { display(LogLine::Kind::Warning, "// Warning: ", text); }
void MGlobal::displayError(const MString& text) { display(LogLine::Kind::Error, "// Error: ", text); }

// Reports an empty selection with success, whatever the list held before; the flag is ignored.
MStatus MGlobal::getActiveSelectionList(MSelectionList& list, bool)
{
    list.clear();
    return MS::kSuccess;
}

MStatus MGlobal::getSelectionListByName(const MString& name, MSelectionList& list)
{
    // Cleared first, so the list ends up with just what add() finds for the name, and add()'s
    // status becomes the result.
    list.clear();
    return list.add(name);
}

// --- MCommonSystemUtils -----------------------------------------------------------------

MString MCommonSystemUtils::getEnv(const MString& variable, MStatus* status)
{
    if (status)
        *status = MS::kSuccess;
    const char* value = std::getenv(variable.asChar());
    // getenv gives null for an unset variable, which must not reach MString as a pointer. Unset
    // and set-but-empty therefore both come back as "" with success.
    return MString(value ? value : "");
}

MStatus MCommonSystemUtils::putEnv(const MString& variable, const MString& value)
{
    // The last argument makes setenv replace a value that already exists.
    return ::setenv(variable.asChar(), value.asChar(), 1) == 0 ? MS::kSuccess : MS::kFailure;
}

// --- MFnPlugin --------------------------------------------------------------------------------

MFnPlugin::MFnPlugin(const MObject& object, const char* vendor, const char* version, const char* requiredApiVersion,
    MStatus* status)
    : m_vendor(vendor), m_version(version), m_apiVersion(requiredApiVersion)
{
    // The handle is kept even when it is null. Such an object still answers vendor(), version()
    // and apiVersion(), while name() and loadPath() find no record and return "" with
    // kInvalidParameter.
    m_object = object;
    if (status)
        *status = object.isNull() ? MS::kInvalidParameter : MS::kSuccess;
}

MFn::Type MFnPlugin::type() const { return MFn::kPlugin; }

// This string and the next two come from the constructor arguments held in this object, not from
// the plug-in's record, so two function sets on one plug-in can report different values.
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
    const detail::Record* r = detail::Access::record(m_object);
    if (status)
        *status = r ? MS::kSuccess : MS::kInvalidParameter;
    return MString(r ? r->name.c_str() : "");
}

MString MFnPlugin::loadPath(MStatus* status) const
{
    const detail::Record* r = detail::Access::record(m_object);
    if (status)
        *status = r ? MS::kSuccess : MS::kInvalidParameter;
    return MString(r ? r->pluginPath.c_str() : "");
}

// Renames the record itself, so other function sets on the same plug-in see the new name. Types
// registered earlier keep the old one, since registerNode copies the name into each type.
MStatus MFnPlugin::setName(const MString& newName, bool)
{
    detail::Record* r = detail::Access::record(m_object);
    if (!r || newName.length() == 0)
        return MS::kInvalidParameter;
    r->name = newName.asChar();
    return MS::kSuccess;
}

MStatus MFnPlugin::registerNode(const MString& typeName, const MTypeId& typeId, MCreatorFunction creatorFunction,
    MInitializeFunction initFunction, MPxNode::Type type, const MString* classification)
{
    detail::checkMainThread("MFnPlugin::registerNode");
    const std::string name = typeName.asChar();
    // Asked before the arguments are checked, so an injected failure is returned even for a call
    // that would be rejected anyway.
    if (auto failure = tovra_host::takeInjectedFailure("MFnPlugin::registerNode", name))
        return *failure;
    if (name.empty() || !creatorFunction)
        return MS::kInvalidParameter;
    detail::Scene& sc = detail::scene();
    std::lock_guard lock(sc.mutex);
    // Name and id must each be unused: a new name with a known id fails just as a known name with
    // a new id does. The lock stays held from this check until the type is stored, so no other
    // thread can take either in between.
    if (detail::findType(name) || detail::findType(typeId))
        return MS::kFailure;
    auto nodeType = std::make_shared<detail::NodeType>();
    nodeType->name = name;
    nodeType->id = typeId;
    nodeType->creator = creatorFunction;
    nodeType->initializer = initFunction;
    nodeType->kind = type;
    nodeType->classification = classification ? classification->asChar() : "";
    nodeType->plugin = this->name(nullptr).asChar();
    nodeType->fn = MFn::kPluginDependNode;
    // Locators and surface shapes also answer to the DAG and shape function sets; other kinds stay
    // plain dependency nodes.
    nodeType->fns = {MFn::kDependencyNode};
    if (type == MPxNode::kLocatorNode || type == MPxNode::kSurfaceShape) {
        nodeType->dag = true;
        nodeType->shape = true;
        nodeType->fns.push_back(MFn::kDagNode);
        nodeType->fns.push_back(MFn::kShape);
    }
    // Every node has the inherited message attribute, before the type's own.
    MObject message = MFnMessageAttribute().create("message", "msg");
    // The owner is set by hand here because sc.initializing does not point at the new type until
    // the next steps.
    detail::attributeData(message)->ownerType = name;
    nodeType->attributes.push_back(message);
    // Names the type under construction while its initializer runs, and is reset straight after,
    // before the result is looked at, so that a failed initializer does not leave it pointing at a
    // dropped type.
    sc.initializing = nodeType;
    const MStatus initialized = initFunction ? initFunction() : MStatus(MS::kSuccess);
    sc.initializing.reset();
    // Returning here leaves no trace in sc.types or the ledger, so the same name and id can be
    // registered again after a failed initializer.
    if (!initialized)
        return initialized;
    sc.types[name] = nodeType;
    detail::ledgerAdd(tovra_host::LedgerEntry::Kind::NodeType, name);
    return MS::kSuccess;
}

MStatus MFnPlugin::deregisterNode(const MTypeId& typeId)
{
    detail::checkMainThread("MFnPlugin::deregisterNode");
    detail::Scene& sc = detail::scene();
    std::lock_guard lock(sc.mutex);
    // The lookup comes before the injected failure because failures are matched by type name and
    // the caller gives only an id. An unknown id is matched as "".
    auto type = detail::findType(typeId);
    if (auto failure = tovra_host::takeInjectedFailure("MFnPlugin::deregisterNode", type ? type->name : ""))
        return *failure;
    if (!type)
        return MS::kInvalidParameter;
    // Nodes of the type still in the scene would outlive the module's code.
    for (const MObject& n : sc.nodes)
        if (detail::nodeData(n)->type == type)
            return MS::kFailure;
    sc.types.erase(type->name);
    detail::ledgerRemove(tovra_host::LedgerEntry::Kind::NodeType, type->name);
    return MS::kSuccess;
}

// The syntax function may be null and is stored as given; only the name and the creator are
// required. A name already taken is refused rather than replaced, so the first registration stays
// in force.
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
        // The inner block ends the lock on state() before ledgerAdd runs, so the ledger call is
        // made without this mutex held.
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
        // erase() returns the number of entries removed, so 0 means the command was not
        // registered. The ledger is then left alone and keeps matching the registry.
        if (detail::state().commands.erase(name) == 0)
            return MS::kFailure;
    }
    detail::ledgerRemove(tovra_host::LedgerEntry::Kind::Command, name);
    return MS::kSuccess;
}

namespace {

// Shared body for the creator lists; the member pointer picks which list of the scene is used. An
// entry is identified by name and registrant together, so two registrants may use one name, but
// the same pair twice in one list fails.
MStatus addRegistration(std::vector<detail::Registration> detail::Scene::*list, const char* function,
    tovra_host::LedgerEntry::Kind kind, const std::string& name, const std::string& registrant, void* creator)
{
    detail::checkMainThread(function);
    if (auto failure = tovra_host::takeInjectedFailure(function, name))
        return *failure;
    if (name.empty() || !creator)
        return MS::kInvalidParameter;
    {
        detail::Scene& sc = detail::scene();
        std::lock_guard lock(sc.mutex);
        for (const detail::Registration& r : sc.*list)
            if (r.name == name && r.registrant == registrant)
                return MS::kFailure;
        (sc.*list).push_back({name, registrant, creator});
    }
    // The ledger key is the bare name without a registrant, else both parts: "a" and "b" give
    // "a|b". removeRegistration must build the key in the same way, or the entry would stay in the
    // ledger.
    detail::ledgerAdd(kind, registrant.empty() ? name : name + "|" + registrant);
    return MS::kSuccess;
}

MStatus removeRegistration(std::vector<detail::Registration> detail::Scene::*list, const char* function,
    tovra_host::LedgerEntry::Kind kind, const std::string& name, const std::string& registrant)
{
    detail::checkMainThread(function);
    if (auto failure = tovra_host::takeInjectedFailure(function, name))
        return *failure;
    {
        detail::Scene& sc = detail::scene();
        std::lock_guard lock(sc.mutex);
        auto& all = sc.*list;
        // Both parts must match, so a registrant can take out only an entry made under its own id.
        // addRegistration keeps the pair unique within a list, so erasing the first match is
        // enough.
        auto it = std::find_if(all.begin(), all.end(),
            [&](const detail::Registration& r) { return r.name == name && r.registrant == registrant; });
        if (it == all.end())
            return MS::kFailure;
        all.erase(it);
    }
    detail::ledgerRemove(kind, registrant.empty() ? name : name + "|" + registrant);
    return MS::kSuccess;
}

} // namespace

MStatus MFnPlugin::registerDragAndDropBehavior(const MString& behaviorName, MCreatorFunction creatorFunction)
{
    // Behaviours have no registrant, so "" is passed and the name alone must be unique. The
    // creator is stored as void* and has to be cast back to its own function type before it is
    // called.
    return addRegistration(&detail::Scene::behaviors, "MFnPlugin::registerDragAndDropBehavior",
        tovra_host::LedgerEntry::Kind::Behavior, behaviorName.asChar(), "", reinterpret_cast<void*>(creatorFunction));
}

MStatus MFnPlugin::deregisterDragAndDropBehavior(const MString& behaviorName)
{
    return removeRegistration(&detail::Scene::behaviors, "MFnPlugin::deregisterDragAndDropBehavior",
        tovra_host::LedgerEntry::Kind::Behavior, behaviorName.asChar(), "");
}

MStatus MFnPlugin::registerRenderer(const MString& name, MCreatorFunction creatorFunction)
{
    return addRegistration(&detail::Scene::renderers, "MFnPlugin::registerRenderer",
        tovra_host::LedgerEntry::Kind::Renderer, name.asChar(), "", reinterpret_cast<void*>(creatorFunction));
}

MStatus MFnPlugin::deregisterRenderer(const MString& name)
{
    return removeRegistration(&detail::Scene::renderers, "MFnPlugin::deregisterRenderer",
        tovra_host::LedgerEntry::Kind::Renderer, name.asChar(), "");
}

// --- Viewport --------------------------------------------------------------------------------

namespace MHWRender {

MStatus MDrawRegistry::registerSurfaceShadingNodeOverrideCreator(const MString& drawClassification,
    const MString& registrantId, SurfaceShadingNodeOverrideCreator creator)
{
    // Surface and shading overrides are kept in separate lists but share the ledger kind
    // DrawOverride. One classification and registrant can thus be in both lists, which gives two
    // ledger entries with the same key.
    return addRegistration(&detail::Scene::surfaceOverrides, "MDrawRegistry::registerSurfaceShadingNodeOverrideCreator",
        tovra_host::LedgerEntry::Kind::DrawOverride, drawClassification.asChar(), registrantId.asChar(),
        reinterpret_cast<void*>(creator));
}

MStatus MDrawRegistry::deregisterSurfaceShadingNodeOverrideCreator(const MString& drawClassification,
    const MString& registrantId)
{
    return removeRegistration(&detail::Scene::surfaceOverrides,
        "MDrawRegistry::deregisterSurfaceShadingNodeOverrideCreator", tovra_host::LedgerEntry::Kind::DrawOverride,
        drawClassification.asChar(), registrantId.asChar());
}

MStatus MDrawRegistry::registerShadingNodeOverrideCreator(const MString& drawClassification,
    const MString& registrantId, ShadingNodeOverrideCreator creator)
{
    return addRegistration(&detail::Scene::shadingOverrides, "MDrawRegistry::registerShadingNodeOverrideCreator",
        tovra_host::LedgerEntry::Kind::DrawOverride, drawClassification.asChar(), registrantId.asChar(),
        reinterpret_cast<void*>(creator));
}

MStatus MDrawRegistry::deregisterShadingNodeOverrideCreator(const MString& drawClassification,
    const MString& registrantId)
{
    return removeRegistration(&detail::Scene::shadingOverrides, "MDrawRegistry::deregisterShadingNodeOverrideCreator",
        tovra_host::LedgerEntry::Kind::DrawOverride, drawClassification.asChar(), registrantId.asChar());
}

} // namespace MHWRender

// --- Proxy bases ---------------------------------------------------------------------------------

// MPxCommand's bodies live with the MEL dispatcher (mel_command.cpp).

MPxDragAndDropBehavior::MPxDragAndDropBehavior() = default;
MPxDragAndDropBehavior::~MPxDragAndDropBehavior() = default;
// The base declines every connection and its connect methods report kNotImplemented, so a
// behaviour takes part only through what its subclass overrides.
bool MPxDragAndDropBehavior::shouldBeUsedFor(MObject&, MObject&, MPlug&, MPlug&) { return false; }
MStatus MPxDragAndDropBehavior::connectAttrToAttr(MPlug&, MPlug&, bool) { return MS::kNotImplemented; }
MStatus MPxDragAndDropBehavior::connectAttrToNode(MPlug&, MObject&, bool) { return MS::kNotImplemented; }
MStatus MPxDragAndDropBehavior::connectNodeToAttr(MObject&, MPlug&, bool) { return MS::kNotImplemented; }
MStatus MPxDragAndDropBehavior::connectNodeToNode(MObject&, MObject&, bool) { return MS::kNotImplemented; }

