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
#include "src/surface_shader.h"
#include "tovra_nodes/node_classes_list.h"
#include "tovra_nodes/node_classes_overrides.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya::nodes {

// Attribute long name -> the attribute object; children of compounds under
// their own joined names ("overrides_color").
using AttributeTable = ox::ds::HashMap<ox::String, MObject>;

// A node's compute: its base class's (which computes nothing for a plain or
// shading node, and shades the preview colour for a surface shader), but for
// the types that give their outputs values on the host side too: each such
// type specialises this below.
template <class Class>
MStatus computeOwnOutputs(Class& node, const MPlug& plug, MDataBlock& data)
{
    return node.Class::Base::compute(plug, data);
}

// A node's dirty propagation: the host's, but for the types whose changes
// must reach further (each specialised below).
template <class Class>
MStatus dirtyDependents(Class& node, const MPlug& plug, MPlugArray& affected)
{
    return node.MPxNode::setDependentsDirty(plug, affected);
}

#define TOVRA_NODE_CLASS_MEMBERS                  \
public:                                           \
    static void* creator();                       \
    static MStatus initialize();                  \
    static NodeTypeInfo& nodeTypeInfo();          \
    static MObject& attribute(ox::String name);   \
    MString engineTypeName() const override;      \
    MString mayaTypeName() const override;        \
    MStatus compute(const MPlug& plug, MDataBlock& data) override; \
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;

#define TOVRA_DECLARE_NODE(Class, engine)                                          \
    class Class : public Node {                                                   \
        TOVRA_NODE_CLASS_MEMBERS                                                  \
        using Base = Node;                                                        \
    };

#define TOVRA_DECLARE_SURFACE_SHADER(Class, engine, colour)                                          \
    class Class : public SurfaceShader {                                                             \
        TOVRA_NODE_CLASS_MEMBERS                                                                     \
        using Base = SurfaceShader;                                                                  \
        Class(SurfaceShaderOutputs* outputs, MObject colorAttribute) : SurfaceShader(outputs, colorAttribute) {} \
        static SurfaceShaderOutputs& surfaceOutputs();                                               \
    };                                                                                               \
    TOVRA_SURFACE_SHADER_OVERRIDE(Class)

#define TOVRA_DECLARE_SHADING_NODE(Class, engine)                                      \
    class Class : public ShadingNode {                                                 \
        TOVRA_NODE_CLASS_MEMBERS                                                       \
        using Base = ShadingNode;                                                      \
    };                                                                                 \
    TOVRA_SHADING_NODE_OVERRIDE(Class)

// The shading nodes that show their image file in the host's own shading: the
// image loaded now and its size. imagePath is "dirty" once the file inputs
// changed and "invalid" after a failed load.
#define TOVRA_DECLARE_IMAGE_NODE(Class, engine)                                        \
    class Class : public ShadingNode {                                                 \
        TOVRA_NODE_CLASS_MEMBERS                                                       \
        using Base = ShadingNode;                                                      \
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

// The types that compute their outputs on the host side.
template <>
MStatus computeOwnOutputs<tovraBlendMaterial>(tovraBlendMaterial& node, const MPlug& plug, MDataBlock& data);
template <>
MStatus computeOwnOutputs<tovraBumpMap>(tovraBumpMap& node, const MPlug& plug, MDataBlock& data);
template <>
MStatus computeOwnOutputs<tovraChecker>(tovraChecker& node, const MPlug& plug, MDataBlock& data);
template <>
MStatus computeOwnOutputs<tovraColor>(tovraColor& node, const MPlug& plug, MDataBlock& data);
template <>
MStatus computeOwnOutputs<tovraDecimalTime>(tovraDecimalTime& node, const MPlug& plug, MDataBlock& data);
template <>
MStatus computeOwnOutputs<tovraFileTexture>(tovraFileTexture& node, const MPlug& plug, MDataBlock& data);
template <>
MStatus computeOwnOutputs<tovraGrid>(tovraGrid& node, const MPlug& plug, MDataBlock& data);
template <>
MStatus computeOwnOutputs<tovraNormalMap>(tovraNormalMap& node, const MPlug& plug, MDataBlock& data);
template <>
MStatus computeOwnOutputs<tovraRandomColor>(tovraRandomColor& node, const MPlug& plug, MDataBlock& data);
template <>
MStatus computeOwnOutputs<tovraRgbXform>(tovraRgbXform& node, const MPlug& plug, MDataBlock& data);
template <>
MStatus computeOwnOutputs<tovraTexform>(tovraTexform& node, const MPlug& plug, MDataBlock& data);

// The types whose changes reach further than the host's own propagation.
template <>
MStatus dirtyDependents<tovraBumpMap>(tovraBumpMap& node, const MPlug& plug, MPlugArray& affected);
template <>
MStatus dirtyDependents<tovraFileTexture>(tovraFileTexture& node, const MPlug& plug, MPlugArray& affected);
template <>
MStatus dirtyDependents<tovraNormalMap>(tovraNormalMap& node, const MPlug& plug, MPlugArray& affected);
template <>
MStatus dirtyDependents<tovraLayer>(tovraLayer& node, const MPlug& plug, MPlugArray& affected);
template <>
MStatus dirtyDependents<tovraScattering>(tovraScattering& node, const MPlug& plug, MPlugArray& affected);
template <>
MStatus dirtyDependents<tovraThinFilm>(tovraThinFilm& node, const MPlug& plug, MPlugArray& affected);
template <>
MStatus dirtyDependents<tovraConductor>(tovraConductor& node, const MPlug& plug, MPlugArray& affected);
template <>
MStatus dirtyDependents<tovraDielectric>(tovraDielectric& node, const MPlug& plug, MPlugArray& affected);
template <>
MStatus dirtyDependents<tovraSheet>(tovraSheet& node, const MPlug& plug, MPlugArray& affected);
template <>
MStatus dirtyDependents<tovraInputImagePath>(tovraInputImagePath& node, const MPlug& plug, MPlugArray& affected);

} // namespace ox::tovra_maya::nodes
