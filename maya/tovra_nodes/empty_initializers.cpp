// Attribute definitions of the node types whose attributes are not defined
// yet: each registers its type with no attributes of its own and succeeds.
// A type leaves this list when its real definition is written.
//
// The materials and surface textures among them already carry the host's
// surface-shader interface, with an outColor of its own, so the host previews
// them (grey until their colour attribute exists) and can shade with them.

#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

#define TOVRA_EMPTY_INITIALIZER(Class) \
    MStatus Class::initialize() { return MStatus::kSuccess; }

#define TOVRA_SURFACE_INITIALIZER(Class) \
    MStatus Class::initialize() { return addSurfaceShaderAttributes(surfaceOutputs(), MObject()); }

TOVRA_SURFACE_INITIALIZER(tovraBitmapTexture)
TOVRA_EMPTY_INITIALIZER(tovraBlobSystem)
TOVRA_EMPTY_INITIALIZER(tovraBox)
TOVRA_EMPTY_INITIALIZER(tovraBumpMap)
TOVRA_EMPTY_INITIALIZER(tovraChecker)
TOVRA_EMPTY_INITIALIZER(tovraClipPlane)
TOVRA_SURFACE_INITIALIZER(tovraColorBlend)
TOVRA_SURFACE_INITIALIZER(tovraColorRamp)
TOVRA_EMPTY_INITIALIZER(tovraCompare)
TOVRA_SURFACE_INITIALIZER(tovraComplexIor)
TOVRA_SURFACE_INITIALIZER(tovraComplexLayer)
TOVRA_EMPTY_INITIALIZER(tovraCylinder)
TOVRA_EMPTY_INITIALIZER(tovraDir)
TOVRA_EMPTY_INITIALIZER(tovraDisk)
TOVRA_EMPTY_INITIALIZER(tovraDisplacementMap)
TOVRA_SURFACE_INITIALIZER(tovraFlakes)
TOVRA_EMPTY_INITIALIZER(tovraGrass)
TOVRA_EMPTY_INITIALIZER(tovraGrassPlane)
TOVRA_EMPTY_INITIALIZER(tovraGrid)
TOVRA_EMPTY_INITIALIZER(tovraGroundPlane)
TOVRA_EMPTY_INITIALIZER(tovraHair)
TOVRA_EMPTY_INITIALIZER(tovraInputImagePath)
TOVRA_EMPTY_INITIALIZER(tovraInputPath)
TOVRA_EMPTY_INITIALIZER(tovraInstancer)
TOVRA_EMPTY_INITIALIZER(tovraInvert)
TOVRA_EMPTY_INITIALIZER(tovraMayaTexform)
TOVRA_SURFACE_INITIALIZER(tovraNoise)
TOVRA_EMPTY_INITIALIZER(tovraNormalMap)
TOVRA_EMPTY_INITIALIZER(tovraNumber)
TOVRA_EMPTY_INITIALIZER(tovraOutputImagePath)
TOVRA_EMPTY_INITIALIZER(tovraOutputPath)
TOVRA_EMPTY_INITIALIZER(tovraPercent)
TOVRA_EMPTY_INITIALIZER(tovraPlane)
TOVRA_EMPTY_INITIALIZER(tovraPolygon)
TOVRA_EMPTY_INITIALIZER(tovraRampInOut)
TOVRA_SURFACE_INITIALIZER(tovraRandomColor)
TOVRA_EMPTY_INITIALIZER(tovraRandomNumber)
TOVRA_EMPTY_INITIALIZER(tovraRgbXform)
TOVRA_EMPTY_INITIALIZER(tovraRibbon)
TOVRA_EMPTY_INITIALIZER(tovraScalarOp)
TOVRA_EMPTY_INITIALIZER(tovraScalarToVector)
TOVRA_EMPTY_INITIALIZER(tovraScatter)
TOVRA_SURFACE_INITIALIZER(tovraScratches)
TOVRA_EMPTY_INITIALIZER(tovraSmoothNormals)
TOVRA_SURFACE_INITIALIZER(tovraSpd)
TOVRA_EMPTY_INITIALIZER(tovraSpectrum)
TOVRA_EMPTY_INITIALIZER(tovraSphere)
TOVRA_EMPTY_INITIALIZER(tovraSpheres)
TOVRA_EMPTY_INITIALIZER(tovraString)
TOVRA_EMPTY_INITIALIZER(tovraSubdivision)
TOVRA_SURFACE_INITIALIZER(tovraTemperature)
TOVRA_EMPTY_INITIALIZER(tovraTerrain)
TOVRA_EMPTY_INITIALIZER(tovraTexform)
TOVRA_SURFACE_INITIALIZER(tovraThicknessMap)
TOVRA_SURFACE_INITIALIZER(tovraTriplanar)
TOVRA_EMPTY_INITIALIZER(tovraVectorOp)
TOVRA_EMPTY_INITIALIZER(tovraVectorToScalar)
TOVRA_SURFACE_INITIALIZER(tovraVoronoi)

} // namespace ox::tovra_maya::nodes
