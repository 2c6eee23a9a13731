#pragma once
// The node classes of the plug-in's node types and their viewport overrides.
//
// Every class is named after its host type and brings, besides the two
// type-name operations of Node:
//   attribute(name)  its table of the host attribute objects its attribute
//                    definition made, by long name (a missing name gets a null
//                    object, stored, so later stores through it are seen);
//   creator()        the host's creator of a new node of the class;
//   initialize()     its attribute definition, run once at registration;
//   nodeTypeInfo()   the builder of its node-type record.
// Surface shaders add surfaceOutputs(), the class's block of the host's
// standard surface-shader attributes. A type drawn through a viewport override
// has a class of the same name followed by "Shader".
//
// A reference returned by attribute() is used or copied at once: a later
// insertion into the same table may move its entries.

#include <maya/MDataBlock.h>
#include <maya/MImage.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <ox/ds/hashmap.h>
#include <ox/string.h>
#include <ox/types.h>

#include "src/node.h"
#include "tovra_nodes/node_classes_list.h"
#include "tovra_nodes/node_classes_overrides.h"
#include "tovra_nodes/node_type_info.h"

namespace ox::tovra_maya::nodes {

// Whether a change to a node of the plain type reaches, over its message
// plug, the material that uses the node: the layer, scattering and thin-film
// nodes. The bevel, and every other plain type, keep the host's handling.
bool dirtiesAlongMessage(const char* mayaTypeName);

// Attribute long name -> the attribute object; children of compounds under
// their own joined names ("overrides_color").
using AttributeTable = ox::ds::HashMap<ox::String, MObject>;

// A plain node's compute: the node base's, which computes nothing, for every
// type but those that give their outputs values on the host side too (each
// such type specialises this below).
template <class Class>
MStatus computeOwnOutputs(Node& node, const MPlug& plug, MDataBlock& data)
{
    return node.Node::compute(plug, data);
}

#define TOVRA_NODE_CLASS_MEMBERS                  \
public:                                           \
    static void* creator();                       \
    static MStatus initialize();                  \
    static NodeTypeInfo& nodeTypeInfo();          \
    static MObject& attribute(ox::String name);   \
    MString engineTypeName() const override;      \
    MString mayaTypeName() const override;

// A plain node dirties as the host does, but for the auxiliary nodes a material
// reaches through a message connection (dirtiesAlongMessage).
#define TOVRA_DECLARE_NODE(Class, engine)                                          \
    class Class : public Node {                                                   \
        TOVRA_NODE_CLASS_MEMBERS                                                  \
        MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override; \
        MStatus compute(const MPlug& plug, MDataBlock& data) override;                \
    };

#define TOVRA_DECLARE_SURFACE_SHADER(Class, engine, colour)                                          \
    class Class : public SurfaceShader {                                                             \
        TOVRA_NODE_CLASS_MEMBERS                                                                     \
        Class(SurfaceShaderOutputs* outputs, MObject colorAttribute) : SurfaceShader(outputs, colorAttribute) {} \
        static SurfaceShaderOutputs& surfaceOutputs();                                               \
    };                                                                                               \
    TOVRA_SURFACE_SHADER_OVERRIDE(Class)

#define TOVRA_DECLARE_SHADING_NODE(Class, engine)                                      \
    class Class : public ShadingNode {                                                 \
        TOVRA_NODE_CLASS_MEMBERS                                                       \
    };                                                                                 \
    TOVRA_SHADING_NODE_OVERRIDE(Class)

// The shading nodes that show their image file in the host's own shading: the
// image loaded now and its size. imagePath is "dirty" once the file inputs
// changed and "invalid" after a failed load.
#define TOVRA_DECLARE_IMAGE_NODE(Class, engine)                                        \
    class Class : public ShadingNode {                                                 \
        TOVRA_NODE_CLASS_MEMBERS                                                       \
        MString imagePath;                                                             \
        MImage previewImage;                                                           \
        u64 imageWidth = 0;                                                            \
        u64 imageHeight = 0;                                                           \
    };                                                                                 \
    TOVRA_SHADING_NODE_OVERRIDE(Class)

TOVRA_NODE_CLASSES(TOVRA_DECLARE_NODE, TOVRA_DECLARE_SURFACE_SHADER, TOVRA_DECLARE_SHADING_NODE,
    TOVRA_DECLARE_IMAGE_NODE)

#undef TOVRA_DECLARE_NODE
#undef TOVRA_DECLARE_SURFACE_SHADER
#undef TOVRA_DECLARE_SHADING_NODE
#undef TOVRA_DECLARE_IMAGE_NODE
#undef TOVRA_NODE_CLASS_MEMBERS

// The decimal time splits its time of day into hour, minute and second.
template <>
MStatus computeOwnOutputs<tovraDecimalTime>(Node& node, const MPlug& plug, MDataBlock& data);

} // namespace ox::tovra_maya::nodes
