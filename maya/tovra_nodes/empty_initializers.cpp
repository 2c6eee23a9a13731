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

TOVRA_EMPTY_INITIALIZER(tovraAces)
TOVRA_EMPTY_INITIALIZER(tovraAlbedoPass)
TOVRA_EMPTY_INITIALIZER(tovraAlphaPass)
TOVRA_EMPTY_INITIALIZER(tovraAreaLight)
TOVRA_EMPTY_INITIALIZER(tovraBeautyPassDev2)
TOVRA_EMPTY_INITIALIZER(tovraBeautyPassOrvaneDev)
TOVRA_SURFACE_INITIALIZER(tovraBitmapTexture)
TOVRA_EMPTY_INITIALIZER(tovraBumpMap)
TOVRA_EMPTY_INITIALIZER(tovraCameraResponse)
TOVRA_EMPTY_INITIALIZER(tovraChecker)
TOVRA_SURFACE_INITIALIZER(tovraColorBlend)
TOVRA_EMPTY_INITIALIZER(tovraColorDome)
TOVRA_SURFACE_INITIALIZER(tovraColorRamp)
TOVRA_SURFACE_INITIALIZER(tovraComplexIor)
TOVRA_SURFACE_INITIALIZER(tovraComplexLayer)
TOVRA_EMPTY_INITIALIZER(tovraDateTime)
TOVRA_EMPTY_INITIALIZER(tovraDecimalTime)
TOVRA_EMPTY_INITIALIZER(tovraDirectionalLight)
TOVRA_EMPTY_INITIALIZER(tovraDisplacementMap)
TOVRA_EMPTY_INITIALIZER(tovraEmitterProjector)
TOVRA_EMPTY_INITIALIZER(tovraFalseColor)
TOVRA_EMPTY_INITIALIZER(tovraFalsePass)
TOVRA_EMPTY_INITIALIZER(tovraFilmGrain)
TOVRA_EMPTY_INITIALIZER(tovraFilmicHable)
TOVRA_EMPTY_INITIALIZER(tovraFilterCaustics)
TOVRA_SURFACE_INITIALIZER(tovraFlakes)
TOVRA_EMPTY_INITIALIZER(tovraGratingFilter)
TOVRA_EMPTY_INITIALIZER(tovraGrid)
TOVRA_EMPTY_INITIALIZER(tovraIesLight)
TOVRA_EMPTY_INITIALIZER(tovraImageDome)
TOVRA_EMPTY_INITIALIZER(tovraLightPass)
TOVRA_EMPTY_INITIALIZER(tovraLiveLights)
TOVRA_EMPTY_INITIALIZER(tovraLocation)
TOVRA_EMPTY_INITIALIZER(tovraMaterialPass)
TOVRA_EMPTY_INITIALIZER(tovraMayaTexform)
TOVRA_EMPTY_INITIALIZER(tovraNdFilter)
TOVRA_SURFACE_INITIALIZER(tovraNoise)
TOVRA_EMPTY_INITIALIZER(tovraNormalMap)
TOVRA_EMPTY_INITIALIZER(tovraNormalPass)
TOVRA_EMPTY_INITIALIZER(tovraObjectPass)
TOVRA_EMPTY_INITIALIZER(tovraPointLight)
TOVRA_SURFACE_INITIALIZER(tovraRandomColor)
TOVRA_EMPTY_INITIALIZER(tovraRegion)
TOVRA_EMPTY_INITIALIZER(tovraReinhard)
TOVRA_EMPTY_INITIALIZER(tovraRenderFlags)
TOVRA_EMPTY_INITIALIZER(tovraRgbXform)
TOVRA_SURFACE_INITIALIZER(tovraScratches)
TOVRA_EMPTY_INITIALIZER(tovraSensor)
TOVRA_EMPTY_INITIALIZER(tovraSensorNoise)
TOVRA_EMPTY_INITIALIZER(tovraShadowPass)
TOVRA_EMPTY_INITIALIZER(tovraSkyDome)
TOVRA_SURFACE_INITIALIZER(tovraSpd)
TOVRA_EMPTY_INITIALIZER(tovraSpotLight)
TOVRA_EMPTY_INITIALIZER(tovraSun)
TOVRA_EMPTY_INITIALIZER(tovraTangentPass)
TOVRA_SURFACE_INITIALIZER(tovraTemperature)
TOVRA_EMPTY_INITIALIZER(tovraTexform)
TOVRA_EMPTY_INITIALIZER(tovraThickLens)
TOVRA_SURFACE_INITIALIZER(tovraThicknessMap)
TOVRA_EMPTY_INITIALIZER(tovraThinLens)
TOVRA_EMPTY_INITIALIZER(tovraTimeSpan)
TOVRA_SURFACE_INITIALIZER(tovraTriplanar)
TOVRA_EMPTY_INITIALIZER(tovraUvPass)
TOVRA_EMPTY_INITIALIZER(tovraVisionTone)
TOVRA_SURFACE_INITIALIZER(tovraVoronoi)
TOVRA_EMPTY_INITIALIZER(tovraZPass)

} // namespace ox::tovra_maya::nodes
