// Attribute tables, creators and type names of the node classes, and the
// creators of their viewport overrides.

#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Supplies the viewport override bases and, through macros, the repeated members of every listed
// node class. Each class gets its own attribute table, type names and creator, and forwards
// compute and dirty propagation to function templates, where either a specialisation or the
// general version answers. Surface shaders also get one static block of outputs, which their
// creator passes to each node together with the colour attribute. The attribute definitions must
// therefore have run before a creator does. The class list at the end expands all of it.
SurfaceShaderOverride::SurfaceShaderOverride(const MObject& node)
    : MHWRender::MPxSurfaceShadingNodeOverride(node), nodeObject(node)
{
}

SurfaceShaderOverride::~SurfaceShaderOverride() = default;

MHWRender::DrawAPI SurfaceShaderOverride::supportedDrawAPIs() const { return MHWRender::kAllDevices; }

// Names Maya's built-in Lambert fragment, so a surface shader is drawn as a Lambert surface unless
// its own override class returns another name.
MString SurfaceShaderOverride::fragmentName() const { return MString("mayaLambertSurface"); }

ShadingNodeOverride::ShadingNodeOverride(const MObject& node)
    : MHWRender::MPxShadingNodeOverride(node), nodeObject(node)
{
}

ShadingNodeOverride::~ShadingNodeOverride() = default;

MHWRender::DrawAPI ShadingNodeOverride::supportedDrawAPIs() const { return MHWRender::kAllDevices; }

MString ShadingNodeOverride::fragmentName() const { return MString(); }

// One table per class, made by its first lookup (in practice the class's
// attribute definition at registration) and kept until the module unloads.
#define TOVRA_COMMON_DEFINITIONS(Class, engine)                   \
    MObject& Class::attribute(ox::String name)                    \
    {                                                             \
        static AttributeTable table;                              \
        return table[name];                                       \
    }                                                             \
    MString Class::engineTypeName() const { return MString(engine); } \
    MString Class::mayaTypeName() const { return MString(#Class); } \
    MStatus Class::compute(const MPlug& plug, MDataBlock& data)    \
    {                                                             \
        return computeOwnOutputs<Class>(*this, plug, data);       \
    }                                                             \
    MStatus Class::setDependentsDirty(const MPlug& plug, MPlugArray& affected) \
    {                                                             \
        return dirtyDependents<Class>(*this, plug, affected);     \
    }

// For plain nodes: no viewport override and no output block, just a default-constructed object.
// The raw pointer passes to the host, which owns the node from then on.
#define TOVRA_DEFINE_NODE(Class, engine)                                               \
    TOVRA_COMMON_DEFINITIONS(Class, engine)                                            \
    void* Class::creator() { return new Class(); }

// The colour attribute is looked up when a node is made, after registration,
// so every node holds the object the attribute definition stored.
#define TOVRA_DEFINE_SURFACE_SHADER(Class, engine, colour)                          \
    TOVRA_COMMON_DEFINITIONS(Class, engine)                                         \
    SurfaceShaderOutputs& Class::surfaceOutputs()                                   \
    {                                                                               \
        static SurfaceShaderOutputs block;                                          \
        return block;                                                               \
    }                                                                               \
    void* Class::creator()                                                          \
    {                                                                               \
        const char* colourName = colour;                                            \
        MObject colorAttribute = colourName ? MObject(attribute(colourName)) : MObject(); \
        return new Class(&surfaceOutputs(), colorAttribute);                        \
    }                                                                               \
    MHWRender::MPxSurfaceShadingNodeOverride* Class##Shader::creator(const MObject& node) \
    {                                                                               \
        return new Class##Shader(node);                                             \
    }

// Differs from the plain node in the second creator, which makes the viewport override. The class
// name with "Shader" appended must already be declared, as the header does next to each node
// class.
#define TOVRA_DEFINE_SHADING_NODE(Class, engine)                                    \
    TOVRA_COMMON_DEFINITIONS(Class, engine)                                         \
    void* Class::creator() { return new Class(); }                                  \
    MHWRender::MPxShadingNodeOverride* Class##Shader::creator(const MObject& node)  \
    {                                                                               \
        return new Class##Shader(node);                                             \
    }

// The header expands the same list, so declarations and definitions stay in step. The shading-node
// macro is passed twice because the fourth group, the image nodes, only adds data members with
// their own initial values and needs no further definitions. The specialisations of
// computeOwnOutputs and dirtyDependents have to be declared before this point, since the expansion
// instantiates both templates for each class. initialize() is not defined by these macros: a new
// entry in the list also needs its attribute definition.
TOVRA_NODE_CLASSES(TOVRA_DEFINE_NODE, TOVRA_DEFINE_SURFACE_SHADER, TOVRA_DEFINE_SHADING_NODE,
    TOVRA_DEFINE_SHADING_NODE)

} // namespace ox::tovra_maya::nodes
