// Attributes of the point, spot and directional lights and of the emitter
// projector, which confines an emitter material's light to a cone.

#include "tovra_nodes/definitions/light_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Each initialize creates the attributes of one node class and keeps every directly created handle
// under its long name through attribute(). The three lights take colour, intensity, modifiers and
// multiplier from the light_attributes templates and differ in what they add and in the sequence
// of calls; the projector uses none of those templates.
MStatus tovraPointLight::initialize()
{
    using namespace light_attributes;
    addColor<tovraPointLight>();
    addIntensity<tovraPointLight>();
    addModifiers<tovraPointLight>();
    addMultiplier<tovraPointLight>();
    return MS::kSuccess;
}

MStatus tovraSpotLight::initialize()
{
    using namespace light_attributes;
    const NodeTypeInfo* info = &nodeTypeInfo();
    // An empty object in the parent position leaves the attribute at the top level; a child would
    // pass its compound's object here.
    const MObject none;

    addModifiers<tovraSpotLight>();
    // Penumbra is signed: the default 0 sits in the middle of -180 to 180.
    attribute("penumbra") =
        addRealAttribute(info, "penumbra", "Penumbra", none, true, false, nullptr, 0, -180, 180, -10, 10);
    addColor<tovraSpotLight>();
    addIntensity<tovraSpotLight>();
    attribute("radius") = addRealAttribute(info, "radius", "Radius", none, true, false, nullptr, 0, 0, 1000000, 0, 10);
    addMultiplier<tovraSpotLight>();
    // The lower limit of 0.1 keeps the cone from closing to a zero angle.
    attribute("aperture") =
        addRealAttribute(info, "aperture", "Aperture", none, true, false, nullptr, 90, 0.1, 180, 0.1, 180);
    addOutput<tovraSpotLight>();
    return MS::kSuccess;
}

MStatus tovraDirectionalLight::initialize()
{
    using namespace light_attributes;
    addModifiers<tovraDirectionalLight>();
    addColor<tovraDirectionalLight>();
    addIntensity<tovraDirectionalLight>();
    addMultiplier<tovraDirectionalLight>();
    addOutput<tovraDirectionalLight>();
    attribute("size") =
        addRealAttribute(&nodeTypeInfo(), "size", "Size", MObject(), true, false, nullptr, 1, 0, 120, 0, 10);
    return MS::kSuccess;
}

MStatus tovraEmitterProjector::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("aperture") =
        addRealAttribute(info, "aperture", "Aperture", none, true, false, nullptr, 90, 0.1, 180, 0.1, 180);
    // Keys and labels pair up by position, and the default is given as a key, not as an index.
    attribute("energy") = addEnumAttribute(info, "energy", "Energy", none, true, false, nullptr, "focus",
        {"focus", "waste"}, {"Focus Energy on Aperture", "Waste Energy"});
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
