#pragma once
// The node base of every plug-in node type, with the dirty propagation its
// classes share. The surface-shader base is in surface_shader.h, the
// drag-and-drop behaviour in drag_and_drop.h and the string conversions in
// conversions.h.
//
// A plug-in node remembers the value an input held when a connection into it
// was made and writes it back when that connection is broken, so the user gets
// their own value back instead of the attribute's reset value. It also runs the
// plug-in's MEL hook tovraOnNodeAddedToModel once, when a node first created
// under a pattern name ("tovraLambert#") receives its real name.

#include <maya/MDataBlock.h>
#include <maya/MNodeMessage.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPxNode.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <ox/ds/hashmap.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_maya::nodes {

struct NodeTypeInfo;

// Whether the record's type is the named type or has it among its base types.
// A name without the "tovra" prefix is taken in host form: "material" and
// "tovraMaterial" ask the same; "" asks for "tovra".
bool hasBase(const NodeTypeInfo& info, MString name);

// The value of one input taken when a connection into it was checked.
// dataType is set when the value was read as numeric data (two- and
// three-component compounds: MFn::kAttribute2Double .. kAttribute3Int);
// unitType when it was read through the plug's data handle (single numeric
// attributes: MFnNumericData::kBoolean .. k3Double). Only the member of the
// saved kind is meaningful.
struct SavedPlugValue {
    i32 dataType = 0;
    i32 unitType = 0;
    union Value {
        unsigned char bytes[32]; // first, so that value-initialisation zeroes all 32 bytes
        bool b[1];
        char c[1];
        short s[3];
        int i[3];
        i64 l[1];
        float f[3];
        double d[3];
    } value{};
};

using SavedPlugValueMap = ox::ds::HashMap<ox::String, SavedPlugValue>;

class Node : public MPxNode {
public:
    Node();
    ~Node() override;

    // Registers the name and attribute callbacks and sets the icon
    // ("<mayaTypeName>.svg"); a failing icon is reported and the node stays usable.
    void postConstructor() override;
    // Computes nothing: hands the plug to MPxNode, whose status tells the host
    // the plug is not handled here.
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    // When this node's plug is the destination, saves the plug's current value;
    // the answer is MPxNode's.
    MStatus legalConnection(const MPlug& plug, const MPlug& otherPlug, bool asSrc, bool& isLegal) const override;
    // kSerial for every node type.
    SchedulingType schedulingType() const override;

    // The engine (SDK) node type this node is exported as, such as "lambert".
    virtual MString engineTypeName() const = 0;
    // The Maya node type name, which is also the class name ("tovraLambert").
    virtual MString mayaTypeName() const = 0;
    // Called on every rename to a name without a trailing '#'; does nothing here.
    virtual void nameChanged();

    // Saves the plug's value under its short partial name (replacing an earlier one).
    void savePlugValue(const MPlug& plug) const;
    // Writes the saved value of the plug back; nothing when none was saved.
    void restorePlugValue(const MPlug& plug);

    static void onNameChanged(MObject& node, const MString& previousName, void* clientData);
    static void onAttributeChanged(MNodeMessage::AttributeMessage message, MPlug& plug, MPlug& otherPlug,
        void* clientData);

    // The key of a plug's saved value: its short partial name, "attr" or "attr[3]".
    static ox::String savedValueKey(const MPlug& plug);

    const SavedPlugValueMap& savedPlugValues() const { return savedValues; }
    bool hasSeenPatternName() const { return sawPatternName; }
    bool hasNotifiedAddedToModel() const { return addedToModelNotified; }
    MCallbackId nameCallbackId() const { return nameChangedCallbackId; }
    MCallbackId attributeCallbackId() const { return attributeChangedCallbackId; }

private:
    // Written from legalConnection, which the host calls on a const node.
    mutable SavedPlugValueMap savedValues;
    bool sawPatternName = false;
    bool addedToModelNotified = false;
    MCallbackId nameChangedCallbackId = 0;
    MCallbackId attributeChangedCallbackId = 0;
};

// Marks the texture types whose viewport drawing uses their own shade
// fragments; no data or operations of its own.
class ShadingNode : public Node {
public:
    ShadingNode() = default;
};

// ---- dirty propagation of the classes that override setDependentsDirty ------------
// Each returns what the class's setDependentsDirty returns; the classes call
// them with their own attribute-table entries. A change to a node that a
// material uses through a message connection must reach the material, so these
// nodes also dirty their own "message" plug.

// Layer, scattering and thin-film nodes: "message" itself adds nothing and
// skips the base call; any other plug adds the message plug, then the base call.
MStatus dirtyAlongMessage(MPxNode& node, const MPlug& plug, MPlugArray& affected);

// Bump map, file texture and normal map nodes: as dirtyAlongMessage, and
// imageInputChanged is set when the plug is one of the inputs that name the
// image ("path", "dir", "file", "ext", "colorSpace"), so the class drops its
// preview image.
MStatus dirtyImageNode(MPxNode& node, const MPlug& plug, MPlugArray& affected, bool& imageInputChanged);

// Conductor, dielectric and sheet nodes: a change of "layers" or one of its
// elements dirties the element and the array (the array and all its existing
// elements for the array itself); then the base call for every plug.
MStatus dirtyLayers(MPxNode& node, const MObject& layersAttribute, const MPlug& plug, MPlugArray& affected);

// Input image path nodes: a change of dir, file or ext also dirties "message";
// then the base call for every plug.
MStatus dirtyImagePath(MPxNode& node, const MObject& dir, const MObject& file, const MObject& ext,
    const MPlug& plug, MPlugArray& affected);

} // namespace ox::tovra_maya::nodes
