#pragma once
#include <maya/MFnBase.h>
#include <maya/MObject.h>
#include <maya/MPxNode.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>
#include <maya/MTypes.h>

class MSyntax;
typedef MSyntax (*MCreateSyntaxFunction)();

// Function set of the plug-in object handed to initializePlugin and
// uninitializePlugin: everything the plug-in registers goes through it.
class TOVRA_HOST_API MFnPlugin : public MFnBase {
public:
    MFnPlugin() = default;
    explicit MFnPlugin(const MObject& object, const char* vendor = "Unknown", const char* version = "Unknown",
        const char* requiredApiVersion = "Any", MStatus* status = nullptr);

    MFn::Type type() const override;

    MString vendor(MStatus* status = nullptr) const;
    MString version(MStatus* status = nullptr) const;
    MString apiVersion(MStatus* status = nullptr) const;
    MString name(MStatus* status = nullptr) const;
    // The folder the plug-in module was loaded from.
    MString loadPath(MStatus* status = nullptr) const;
    MStatus setName(const MString& newName, bool allowRename = true);

    MStatus registerNode(const MString& typeName, const MTypeId& typeId, MCreatorFunction creatorFunction,
        MInitializeFunction initFunction, MPxNode::Type type = MPxNode::kDependNode,
        const MString* classification = nullptr);
    MStatus deregisterNode(const MTypeId& typeId);

    MStatus registerCommand(const MString& commandName, MCreatorFunction creatorFunction,
        MCreateSyntaxFunction createSyntaxFunction = nullptr);
    MStatus deregisterCommand(const MString& commandName);

    MStatus registerDragAndDropBehavior(const MString& behaviorName, MCreatorFunction creatorFunction);
    MStatus deregisterDragAndDropBehavior(const MString& behaviorName);

    MStatus registerRenderer(const MString& name, MCreatorFunction creatorFunction);
    MStatus deregisterRenderer(const MString& name);

private:
    MString m_vendor;
    MString m_version;
    MString m_apiVersion;
};

// The API version and signature the host reads from a module before calling
// its entry points. Defined once per module: by the one unit that includes
// this header without MNoVersionString.
#ifndef MNoVersionString
extern "C" {
__attribute__((visibility("default"))) extern const int MApiVersion = MAYA_API_VERSION;
__attribute__((visibility("default"))) extern const char ADSK_PLUGIN_SIGNATURE[] = "tovra-host-plugin";
}
#endif
