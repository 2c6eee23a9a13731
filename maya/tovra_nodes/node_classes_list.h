#pragma once
// The plug-in's node classes, one line each, in the alphabetical order of their
// host type names (the order in which the registry is built). The class name is
// the host type name; the text beside it is the engine node type it stands for.
//
// Four kinds, each expanded by its own macro argument:
//   NODE(class, engine)                    a plain node, on Node
//   SURFACE_SHADER(class, engine, colour)  on SurfaceShader, drawn through a surface
//                                          shading override; colour names the
//                                          attribute its preview colour comes from,
//                                          or is nullptr for grey
//   SHADING_NODE(class, engine)            on ShadingNode, drawn through a shading
//                                          node override
//   IMAGE_NODE(class, engine)              a shading node that also keeps a
//                                          preview image of its file
#define TOVRA_NODE_CLASSES(NODE, SURFACE_SHADER, SHADING_NODE, IMAGE_NODE) \
    NODE(tovraAces, "aces") \
    NODE(tovraAlbedoPass, "albedoPass") \
    NODE(tovraAlphaPass, "alphaPass") \
    NODE(tovraAreaLight, "areaLight") \
    NODE(tovraBeautyPass, "beautyPass") \
    NODE(tovraBeautyPassDev2, "beautyPassDev2") \
    NODE(tovraBeautyPassOrvaneDev, "beautyPassOrvaneDev") \
    NODE(tovraBevel, "bevel") \
    SURFACE_SHADER(tovraBitmapTexture, "bitmapTexture", nullptr) \
    SURFACE_SHADER(tovraBlendMaterial, "blendMaterial", nullptr) \
    NODE(tovraBlobSystem, "blobSystem") \
    NODE(tovraBox, "box") \
    IMAGE_NODE(tovraBumpMap, "bumpMap") \
    NODE(tovraCamera, "camera") \
    NODE(tovraCameraResponse, "cameraResponse") \
    SURFACE_SHADER(tovraCarPaint, "carPaint", "color") \
    SURFACE_SHADER(tovraCeramic, "ceramic", "color") \
    SHADING_NODE(tovraChecker, "checker") \
    NODE(tovraClipPlane, "clipPlane") \
    SHADING_NODE(tovraColor, "color") \
    SURFACE_SHADER(tovraColorBlend, "colorBlend", "colors_color") \
    NODE(tovraColorDome, "colorDome") \
    SURFACE_SHADER(tovraColorRamp, "colorRamp", "stops_color") \
    NODE(tovraCompare, "compare") \
    SURFACE_SHADER(tovraComplexIor, "complexIor", nullptr) \
    SURFACE_SHADER(tovraComplexLayer, "complexLayer", "transmittance") \
    SURFACE_SHADER(tovraComplexMaterial, "complexMaterial", nullptr) \
    SURFACE_SHADER(tovraComplexSheet, "complexSheet", "transmittance") \
    SURFACE_SHADER(tovraConductor, "conductor", "reflectance") \
    NODE(tovraCylinder, "cylinder") \
    NODE(tovraDateTime, "dateTime") \
    NODE(tovraDecimalTime, "decimalTime") \
    SURFACE_SHADER(tovraDielectric, "dielectric", "transmittance") \
    NODE(tovraDir, "dir") \
    NODE(tovraDirectionalLight, "directionalLight") \
    NODE(tovraDisk, "disk") \
    SHADING_NODE(tovraDisplacementMap, "displacementMap") \
    SURFACE_SHADER(tovraEmitter, "emitter", "color") \
    NODE(tovraEmitterProjector, "emitterProjector") \
    NODE(tovraFalseColor, "falseColor") \
    NODE(tovraFalsePass, "falsePass") \
    IMAGE_NODE(tovraFileTexture, "fileTexture") \
    NODE(tovraFilmGrain, "filmGrain") \
    NODE(tovraFilmicHable, "filmicHable") \
    NODE(tovraFilterCaustics, "filterCaustics") \
    SURFACE_SHADER(tovraFlakes, "flakes", nullptr) \
    SURFACE_SHADER(tovraGlass, "glass", "color") \
    NODE(tovraGrass, "grass") \
    NODE(tovraGrassPlane, "grassPlane") \
    NODE(tovraGratingFilter, "gratingFilter") \
    SHADING_NODE(tovraGrid, "grid") \
    NODE(tovraGroundPlane, "groundPlane") \
    NODE(tovraHair, "hair") \
    NODE(tovraIesLight, "iesLight") \
    NODE(tovraImageDome, "imageDome") \
    NODE(tovraInputImagePath, "inputImagePath") \
    NODE(tovraInputPath, "inputPath") \
    NODE(tovraInstancer, "instancer") \
    NODE(tovraInvert, "invert") \
    SURFACE_SHADER(tovraLambert, "lambert", "reflectance") \
    NODE(tovraLayer, "layer") \
    NODE(tovraLightPass, "lightPass") \
    NODE(tovraLiveLights, "liveLights") \
    NODE(tovraLocation, "location") \
    NODE(tovraMaterialPass, "materialPass") \
    SHADING_NODE(tovraMayaTexform, "mayaTexform") \
    SURFACE_SHADER(tovraMetal, "metal", "color") \
    NODE(tovraNdFilter, "ndFilter") \
    SURFACE_SHADER(tovraNoise, "noise", nullptr) \
    IMAGE_NODE(tovraNormalMap, "normalMap") \
    NODE(tovraNormalPass, "normalPass") \
    NODE(tovraNumber, "number") \
    NODE(tovraObjectPass, "objectPass") \
    SURFACE_SHADER(tovraOrenNayar, "orenNayar", "reflectance") \
    NODE(tovraOutputImagePath, "outputImagePath") \
    NODE(tovraOutputPath, "outputPath") \
    SURFACE_SHADER(tovraPbr, "pbr", "overrides_color") \
    NODE(tovraPercent, "percent") \
    NODE(tovraPlane, "plane") \
    SURFACE_SHADER(tovraPlastic, "plastic", "color") \
    NODE(tovraPointLight, "pointLight") \
    NODE(tovraPolygon, "polygon") \
    SURFACE_SHADER(tovraPolypropylene, "polypropylene", "color") \
    SURFACE_SHADER(tovraPrincipled, "principled", "base_color") \
    SURFACE_SHADER(tovraQuickMaterial, "quickMaterial", "color") \
    NODE(tovraRampInOut, "rampInOut") \
    SURFACE_SHADER(tovraRandomColor, "randomColor", nullptr) \
    NODE(tovraRandomNumber, "randomNumber") \
    NODE(tovraRegion, "region") \
    NODE(tovraReinhard, "reinhard") \
    NODE(tovraRenderFlags, "renderFlags") \
    SHADING_NODE(tovraRgbXform, "rgbXform") \
    NODE(tovraRibbon, "ribbon") \
    NODE(tovraScalarOp, "scalarOp") \
    NODE(tovraScalarToVector, "scalarToVector") \
    NODE(tovraScatter, "scatter") \
    NODE(tovraScattering, "scattering") \
    SURFACE_SHADER(tovraScratches, "scratches", nullptr) \
    NODE(tovraSensor, "sensor") \
    NODE(tovraSensorNoise, "sensorNoise") \
    NODE(tovraSettings, "settings") \
    NODE(tovraShadowPass, "shadowPass") \
    SURFACE_SHADER(tovraSheet, "sheet", "transmittance") \
    NODE(tovraSkyDome, "skyDome") \
    NODE(tovraSmoothNormals, "smoothNormals") \
    SURFACE_SHADER(tovraSpd, "spd", nullptr) \
    NODE(tovraSpectrum, "spectrum") \
    NODE(tovraSphere, "sphere") \
    NODE(tovraSpheres, "spheres") \
    NODE(tovraSpotLight, "spotLight") \
    NODE(tovraString, "string") \
    NODE(tovraSubdivision, "subdivision") \
    SURFACE_SHADER(tovraSubsurface, "subsurface", "color") \
    NODE(tovraSun, "sun") \
    NODE(tovraTangentPass, "tangentPass") \
    SURFACE_SHADER(tovraTemperature, "temperature", nullptr) \
    NODE(tovraTerrain, "terrain") \
    SHADING_NODE(tovraTexform, "texform") \
    NODE(tovraThickLens, "thickLens") \
    SURFACE_SHADER(tovraThicknessMap, "thicknessMap", nullptr) \
    NODE(tovraThinFilm, "thinFilm") \
    NODE(tovraThinLens, "thinLens") \
    NODE(tovraTimeSpan, "timeSpan") \
    SURFACE_SHADER(tovraTriplanar, "triplanar", nullptr) \
    SURFACE_SHADER(tovraUber, "uber", "thinMedium_color") \
    SURFACE_SHADER(tovraUrethane, "urethane", "color") \
    NODE(tovraUvPass, "uvPass") \
    NODE(tovraVectorOp, "vectorOp") \
    NODE(tovraVectorToScalar, "vectorToScalar") \
    NODE(tovraVisionTone, "visionTone") \
    SURFACE_SHADER(tovraVolumetricMaterial, "volumetricMaterial", nullptr) \
    SURFACE_SHADER(tovraVoronoi, "voronoi", nullptr) \
    SURFACE_SHADER(tovraWater, "water", "color") \
    NODE(tovraZPass, "zPass")
