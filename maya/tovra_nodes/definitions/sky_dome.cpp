// Attributes of tovraSkyDome, the physical sky whose sun stands where a date,
// a time of day and a place on Earth put it.

#include "tovra_nodes/definitions/solar_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Puts together the sky's attributes from shared solar templates and a few direct calls for those
// that belong to the sky alone. The sequence of calls sets the creation order, while names,
// defaults and limits of the shared ones live in the templates, so editing a template also changes
// the other nodes that use it. Inputs and sun outputs come first, and the dependencies last,
// because these are looked up by name.
MStatus tovraSkyDome::initialize()
{
    using namespace solar_attributes;
    using T = tovraSkyDome;
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    addUseDst<T>();
    addCity<T>();
    addNode<T>("direction", "Direction");
    // The numbers are default, hard limits, then slider limits, so turbidity starts at 3 and stays
    // between 1 and 10.
    addReal<T>("turbidity", "Turbidity", 3, 1, 10, 1, 10);
    addHour<T>();
    attribute("lowerDome") = addEnumAttribute(info, "lowerDome", "Lower Dome", none, true, false, nullptr, "ground",
        {"black", "ground", "extend", "reflect"},
        {"Render black", "Render ground", "Extend horizon", "Reflect top dome"});
    attribute("sunShadows") = addBoolAttribute(info, "sunShadows", "Sun Shadows", none, true, false, nullptr, true);
    addNode<T>("location", "Location");
    addLongitude<T>();
    addNode<T>("dateTime", "Date Time");
    addSecond<T>();
    attribute("groundAlbedo") =
        addColorAttribute(info, "groundAlbedo", "Ground Albedo", none, true, false, nullptr, 0.2, 0.2, 0.2);
    addHorizon<T>();
    addYear<T>();
    addLatitude<T>();
    addRotation<T>();
    addMonth<T>();
    addDay<T>();
    addMinute<T>();
    attribute("hemispherical") =
        addBoolAttribute(info, "hemispherical", "Hemispherical", none, true, false, nullptr, false);
    addSunOutputs<T>();

    // Each name is paired with each of the four sun outputs, so twelve names give 48 dependencies.
    // They must be spelled as created above.
    declareSunAffects<T>({"useDst", "city", "turbidity", "lowerDome", "sunShadows", "longitude", "groundAlbedo",
        "horizon", "latitude", "rotation", "month", "hemispherical"});
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
