// Attributes of tovraSun, a directional light placed by date, time and place
// unless a connected transform gives its direction.

#include "tovra_nodes/definitions/light_attributes.h"
#include "tovra_nodes/definitions/solar_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Builds the light from shared helpers instead of spelling out each attribute, each helper being
// instantiated for this node class. The call order is kept as the creation order, and the
// dependencies are declared last, because they name attributes that the calls above create.
MStatus tovraSun::initialize()
{
    using namespace solar_attributes;
    using namespace light_attributes;
    using T = tovraSun;

    addUseDst<T>();
    addCity<T>();
    addNode<T>("direction", "Direction");
    light_attributes::addModifiers<T>();
    addHour<T>();
    light_attributes::addColor<T>();
    addMultiplier<T>();
    addIntensity<T>();
    addLongitude<T>();
    addMonth<T>();
    addSecond<T>();
    addNode<T>("location", "Location");
    addHorizon<T>();
    addYear<T>();
    addLatitude<T>();
    addOutput<T>();
    addRotation<T>();
    addNode<T>("dateTime", "Date Time");
    addDay<T>();
    addMinute<T>();
    // Hard limits are 0 and 120, but the slider covers only 0 to 10, close to the small default.
    addReal<T>("size", "Angular Size", 0.532745800792, 0, 120, 0, 10);
    addSunOutputs<T>();

    declareSunAffects<T>({"useDst", "city", "color", "multiplier", "intensity", "longitude", "month", "horizon",
        "latitude", "output", "rotation", "size"});
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
