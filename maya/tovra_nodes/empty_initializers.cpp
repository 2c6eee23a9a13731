// Attribute definitions of the node types whose attributes are not defined
// yet: each registers its type with no attributes of its own and succeeds.
// A type leaves this list when its real definition is written.

#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

#define TOVRA_EMPTY_INITIALIZER(Class) \
    MStatus Class::initialize() { return MStatus::kSuccess; }

TOVRA_EMPTY_INITIALIZER(tovraBlobSystem)
TOVRA_EMPTY_INITIALIZER(tovraBox)
TOVRA_EMPTY_INITIALIZER(tovraClipPlane)
TOVRA_EMPTY_INITIALIZER(tovraCompare)
TOVRA_EMPTY_INITIALIZER(tovraCylinder)
TOVRA_EMPTY_INITIALIZER(tovraDir)
TOVRA_EMPTY_INITIALIZER(tovraDisk)
TOVRA_EMPTY_INITIALIZER(tovraGrass)
TOVRA_EMPTY_INITIALIZER(tovraGrassPlane)
TOVRA_EMPTY_INITIALIZER(tovraGroundPlane)
TOVRA_EMPTY_INITIALIZER(tovraHair)
TOVRA_EMPTY_INITIALIZER(tovraInputImagePath)
TOVRA_EMPTY_INITIALIZER(tovraInputPath)
TOVRA_EMPTY_INITIALIZER(tovraInstancer)
TOVRA_EMPTY_INITIALIZER(tovraInvert)
TOVRA_EMPTY_INITIALIZER(tovraNumber)
TOVRA_EMPTY_INITIALIZER(tovraOutputImagePath)
TOVRA_EMPTY_INITIALIZER(tovraOutputPath)
TOVRA_EMPTY_INITIALIZER(tovraPercent)
TOVRA_EMPTY_INITIALIZER(tovraPlane)
TOVRA_EMPTY_INITIALIZER(tovraPolygon)
TOVRA_EMPTY_INITIALIZER(tovraRampInOut)
TOVRA_EMPTY_INITIALIZER(tovraRandomNumber)
TOVRA_EMPTY_INITIALIZER(tovraRibbon)
TOVRA_EMPTY_INITIALIZER(tovraScalarOp)
TOVRA_EMPTY_INITIALIZER(tovraScalarToVector)
TOVRA_EMPTY_INITIALIZER(tovraScatter)
TOVRA_EMPTY_INITIALIZER(tovraSmoothNormals)
TOVRA_EMPTY_INITIALIZER(tovraSpectrum)
TOVRA_EMPTY_INITIALIZER(tovraSphere)
TOVRA_EMPTY_INITIALIZER(tovraSpheres)
TOVRA_EMPTY_INITIALIZER(tovraString)
TOVRA_EMPTY_INITIALIZER(tovraSubdivision)
TOVRA_EMPTY_INITIALIZER(tovraTerrain)
TOVRA_EMPTY_INITIALIZER(tovraVectorOp)
TOVRA_EMPTY_INITIALIZER(tovraVectorToScalar)

} // namespace ox::tovra_maya::nodes
