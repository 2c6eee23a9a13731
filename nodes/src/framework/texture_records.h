#pragma once
// Instance records of the texture family. Every texture serves the same
// sixteen colour outputs from a pattern coordinate; 3D textures add how the
// coordinate is projected, file textures the image they read, and so on down
// the family. A derived record begins with the whole of its base.

#include <vector>

#include <OpenImageIO/color.h>
#include <OpenImageIO/imagebuf.h>

#include <ox/path.h>

#include <tovra_sdk/texture_image.h>

#include "framework/node_lib.h"

namespace ox::nodes {

// @section texture
struct TextureRecord {
    InVec2 uvCoord{"uvCoord"};
    Out outColor{"outColor"};
    Out outColorInv{"outColorInv"};
    Out outAlpha{"outAlpha"};
    Out outAlphaInv{"outAlphaInv"};
    Out outAverage{"outAverage"};
    Out outAverageInv{"outAverageInv"};
    Out outMin{"outMin"};
    Out outMax{"outMax"};
    Out outR{"outR"};
    Out outG{"outG"};
    Out outB{"outB"};
    Out outA{"outA"};
    Out outRInv{"outRInv"};
    Out outGInv{"outGInv"};
    Out outBInv{"outBInv"};
    Out outAInv{"outAInv"};

    auto bindings()
    {
        return std::tie(uvCoord, outColor, outColorInv, outAlpha, outAlphaInv, outAverage, outAverageInv, outMin,
                        outMax, outR, outG, outB, outA, outRInv, outGInv, outBInv, outAInv);
    }
};

// Writes the texture output that ctx evaluates for the colour c: outColor and
// outColorInv four doubles, the others one. False when ctx evaluates none of
// the sixteen (or out is null).
bool writeTextureOutput(const TextureRecord& record, const EvalCtx* ctx, const Rgba& c, void* out);

// The texture type's own steps, which every record built on TextureRecord
// runs first: Init binds uvCoord and the sixteen outputs, Prep the uvCoord.
bool textureBind(INode* node, TextureRecord& record);
bool texturePrepRecord(TextureRecord& record);
// @end texture

// ---- 3D textures ------------------------------------------------------------

// How a 3D texture finds its pattern coordinate: from the surface UVs, or by
// projecting the shading point.
enum ProjectionKind : i32 {
    ProjectionSurface = 0,
    ProjectionCubic = 1,
    ProjectionPlanar = 2,
    ProjectionSpherical = 3,
    ProjectionCylindrical = 4,
};

// The space in which the shading point is projected.
enum SpaceKind : i32 {
    SpaceObject = 0,
    SpaceUniform = 1, // object space scaled like the world, without its rotation
    SpaceWorld = 2,
};

struct Texture3dRecord : TextureRecord {
    InString projection{"projection"};
    InString space{"space"};
    InMat4 xform{"xform"};
    // Set by Prep from the two texts above.
    i32 projectionKind = ProjectionSurface;
    i32 spaceKind = SpaceObject;

    auto bindings() { return std::tuple_cat(TextureRecord::bindings(), std::tie(projection, space, xform)); }
};

// The kinds of a 3D texture from its texts (case ignored). Every record built
// on Texture3dRecord runs this right after the binding convention.
void texture3dPrepKinds(Texture3dRecord& record);

// ---- file textures ------------------------------------------------------------

// The lookup filter of a file texture.
enum TextureInterpolation : i32 {
    InterpolationNone = 0,
    InterpolationBilinear = 1,
    InterpolationBicubic = 2,
};

// What a file texture decided at its last Prep. Prep builds a new one from the
// node's inputs and compares it with the kept one to tell whether the image
// must be opened again (matches); loaded, resolvedColorSpace, borderConnected,
// hasAlpha and alphaChannel describe the image read and take no part in that.
struct FileTextureSettings {
    u8 loaded = 0; // an image is available for lookups
    Path path;
    String colorSpace{"auto"}; // the colorSpace input's text
    u8 isAuto = 1;
    String resolvedColorSpace{"auto"}; // the space the image is taken to be in
    String sceneColorSpace;            // the scene settings' colour space
    String interpolationName{"none"};
    i32 interpolation = InterpolationNone;
    u8 invert = 0;
    u8 used = 0; // an output that needs the image is connected
    u8 borderConnected = 0;
    u8 hasAlpha = 0;
    i64 alphaChannel = -1;
    String orientationName{"useExif"};
    i32 orientation = 1; // an EXIF orientation code, 1 to 8
    u8 variationActive = 0;
    u8 strictAlpha = 0;

    // Back to the initial state above; colorSpace and isAuto are kept when
    // keepColorSpace is set.
    void reset(bool borderConnected, bool variationActive, bool keepColorSpace, const String& sceneColorSpace);
    // Whether b asks for the same image, read the same way, as a: the settings
    // taken from inputs, then the file (canonical path, existence, mtime).
    static bool matches(const FileTextureSettings& a, const FileTextureSettings& b);
};

struct FileTextureRecord : Texture3dRecord {
    InBool invert{"invert"};
    InString colorSpace{"colorSpace"};
    InString interpolation{"interpolation"};
    InString orientation{"orientation"};
    InReal variation{"variation"};
    InBool strictAlpha{"strictAlpha"};
    InRgba borderColor{"borderColor"};
    InString dir{"dir"};
    InString file{"file"};
    InString ext{"ext"};
    Out outVector{"outVector"};
    Out outVectorInv{"outVectorInv"};
    Out outRes{"outRes"};
    Out outAspect{"outAspect"};
    Out outDir{"outDir"};
    Out outFile{"outFile"};
    Out outExt{"outExt"};
    Out outPath{"outPath"};
    Out outColorSpace{"outColorSpace"};

    // The slot held a record already at Init (a derived type's, or one bound
    // again): such a texture always counts as used.
    u8 embedded = 0;
    FileTextureSettings settings;
    // Pixels read by OpenImageIO itself when the shared loader refused the
    // image; Eval reads it only while pixels is null.
    OIIO::ImageBuf fallbackImage;
    OIIO::ImageSpec spec;
    // One reference to the shared decoded image, or null.
    tovra::PixelBuffer* pixels = nullptr;
    // From the image's colour space to "linear"; empty when none is needed.
    OIIO::ColorProcessorHandle toLinear;
    // Images opened by Prep over the record's life.
    u32 loadCount = 0;

    FileTextureRecord() = default;
    FileTextureRecord(const FileTextureRecord&) = delete;
    FileTextureRecord& operator=(const FileTextureRecord&) = delete;
    ~FileTextureRecord()
    {
        toLinear.reset();
        tovra::PixelBuffer::release(pixels);
    }

    // Forgets the image: settings back to their initial state (colour-space
    // text kept), no fallback pixels, and the processor the border colour is
    // converted with. The shared buffer and spec stay until the next load.
    void unload(bool borderConnected, bool variationActive, const String& sceneColorSpace);

    auto bindings()
    {
        return std::tuple_cat(Texture3dRecord::bindings(),
                              std::tie(invert, colorSpace, interpolation, orientation, variation, strictAlpha,
                                       borderColor, dir, file, ext, outVector, outVectorInv, outRes, outAspect,
                                       outDir, outFile, outExt, outPath, outColorSpace));
    }
};

struct BumpMapRecord : FileTextureRecord {
    InReal map{"map"};
    InVec3 normal{"normal"};
    InMat3 tangentFrame{"tangentFrame"};
    InReal strength{"strength"};
    Out outNormal{"outNormal"};
    // Recomputed by Prep: among them the map's resolution (2048 without one)
    // and its reciprocals.
    double derived[7] = {0, 0, 1, 1, 0, 0, 1};
    u8 flags[2] = {0, 0};

    auto bindings()
    {
        return std::tuple_cat(FileTextureRecord::bindings(), std::tie(map, normal, tangentFrame, strength, outNormal));
    }
};

struct NormalMapRecord : FileTextureRecord {
    InVec3 map{"map"};
    InVec3 normal{"normal"};
    InMat3 tangentFrame{"tangentFrame"};
    InReal strength{"strength"};
    InBool flipRed{"flipRed"};
    InBool flipGreen{"flipGreen"};
    InBool fullRangeBlue{"fullRangeBlue"};
    Out outNormal{"outNormal"};
    // Fixed by Prep: the turn the UV chain upstream gives the texture (undone
    // on the decoded normal), whether `normal` and `map` are driven, and the
    // uvCoord input of the node driving `map`.
    double uvRotation = 0;
    u8 normalConnected = 0;
    u8 mapConnected = 0;
    sdk::Input uvCoordInput;

    auto bindings()
    {
        return std::tuple_cat(FileTextureRecord::bindings(),
                              std::tie(map, normal, tangentFrame, strength, flipRed, flipGreen, fullRangeBlue,
                                       outNormal));
    }
};

struct DisplacementMapRecord : FileTextureRecord {
    InVec3 map{"map"};
    InMat3 tangentFrame{"tangentFrame"};
    InReal height{"height"};
    InReal offset{"offset"};
    InString mode{"mode"};
    Out outNormal{"outNormal"};
    Out outDisplacement{"outDisplacement"};
    i32 modeKind = 0;
    double scale = 0;
    u8 enabled = 1;

    auto bindings()
    {
        return std::tuple_cat(FileTextureRecord::bindings(),
                              std::tie(map, tangentFrame, height, offset, mode, outNormal, outDisplacement));
    }
};

// ---- procedural 3D textures ------------------------------------------------------

struct CheckerRecord : Texture3dRecord {
    InRgba color1{"color1"};
    InRgba color2{"color2"};
    InBool invert{"invert"};
    InReal blur{"blur"};

    auto bindings() { return std::tuple_cat(Texture3dRecord::bindings(), std::tie(color1, color2, invert, blur)); }
};

struct GridRecord : Texture3dRecord {
    InRgba color{"color"};
    InRgba background{"background"};
    InVec2 count{"count"};
    InVec2 thickness{"thickness"};
    InBool invert{"invert"};

    auto bindings()
    {
        return std::tuple_cat(Texture3dRecord::bindings(), std::tie(color, background, count, thickness, invert));
    }
};

struct NoiseRecord : Texture3dRecord {
    InReal scale{"scale"};
    InUInt octaves{"octaves"};
    InReal amplitude{"amplitude"};
    InReal lacunarity{"lacunarity"};
    InReal persistence{"persistence"};
    InReal range{"range"};
    InReal offset{"offset"};
    Out outValue{"outValue"};
    Out outVector{"outVector"};
    Out outVectorInv{"outVectorInv"};

    auto bindings()
    {
        return std::tuple_cat(Texture3dRecord::bindings(),
                              std::tie(scale, octaves, amplitude, lacunarity, persistence, range, offset, outValue,
                                       outVector, outVectorInv));
    }
};

struct FlakesRecord : Texture3dRecord {
    InString dimension{"dimension"};
    InReal size{"size"};
    InReal density{"density"};
    InReal variation{"variation"};
    InReal deviation{"deviation"};
    InMat3 tangentFrame{"tangentFrame"};
    Out outNormal{"outNormal"};
    Out outColor{"outColor"};
    Out outColorInv{"outColorInv"};
    Out outAlpha{"outAlpha"};
    Out outAlphaInv{"outAlphaInv"};
    u8 is3d = 0; // set by Prep: the dimension is "3D"

    auto bindings()
    {
        return std::tuple_cat(Texture3dRecord::bindings(),
                              std::tie(dimension, size, density, variation, deviation, tangentFrame, outNormal,
                                       outColor, outColorInv, outAlpha, outAlphaInv));
    }
};

struct ScratchesRecord : Texture3dRecord {
    InString dimension{"dimension"};
    InReal scale{"scale"};
    InReal width{"width"};
    InReal depth{"depth"};
    InReal anisotropy{"anisotropy"};
    InReal rotation{"rotation"};
    InMat3 tangentFrame{"tangentFrame"};
    Out outNormal{"outNormal"};
    Out outColor{"outColor"};
    Out outColorInv{"outColorInv"};
    Out outAlpha{"outAlpha"};
    Out outAlphaInv{"outAlphaInv"};
    u8 is3d = 0; // set by Prep: the dimension is "3D"

    auto bindings()
    {
        return std::tuple_cat(Texture3dRecord::bindings(),
                              std::tie(dimension, scale, width, depth, anisotropy, rotation, tangentFrame, outNormal,
                                       outColor, outColorInv, outAlpha, outAlphaInv));
    }
};

struct ThicknessMapRecord : Texture3dRecord {
    InReal map{"map"};
    InReal min{"min"};
    InReal max{"max"};
    Out outThickness{"outThickness"};

    auto bindings() { return std::tuple_cat(Texture3dRecord::bindings(), std::tie(map, min, max, outThickness)); }
};

struct TriplanarRecord : Texture3dRecord {
    InRgba xAxis{"xAxis"};
    InRgba yAxis{"yAxis"};
    InRgba zAxis{"zAxis"};
    InReal blend{"blend"};
    Out outVector{"outVector"};
    Out outVectorInv{"outVectorInv"};
    u16 axes = 0;
    u8 blended = 0;

    auto bindings()
    {
        return std::tuple_cat(Texture3dRecord::bindings(),
                              std::tie(xAxis, yAxis, zAxis, blend, outVector, outVectorInv));
    }
};

// The Voronoi patterns; the numbering is the one the cell kernels use.
enum VoronoiMode : i32 {
    VoronoiClosest = 0,
    VoronoiEdge = 1,
    VoronoiVoronoise = 2,
    VoronoiWatercolor = 3,
};

struct VoronoiRecord : Texture3dRecord {
    InString dimension{"dimension"};
    InString mode{"mode"};
    InReal scale{"scale"};
    InReal jitter{"jitter"};
    InReal smoothness{"smoothness"};
    InReal deviation{"deviation"};
    InBool chromatic{"chromatic"};
    InBool invert{"invert"};
    InReal saturation{"saturation"};
    InReal brightness{"brightness"};
    InReal contrast{"contrast"};
    InReal min{"min"};
    InReal max{"max"};
    InMat3 tangentFrame{"tangentFrame"};
    Out outNormal{"outNormal"};
    Out outValue{"outValue"};
    Out outVector{"outVector"};
    Out outVectorInv{"outVectorInv"};
    // Set by Prep: 1 for "3D", else 0; a VoronoiMode.
    i32 dimensionKind = 0;
    i32 modeKind = VoronoiClosest;

    auto bindings()
    {
        return std::tuple_cat(Texture3dRecord::bindings(),
                              std::tie(dimension, mode, scale, jitter, smoothness, deviation, chromatic, invert,
                                       saturation, brightness, contrast, min, max, tangentFrame, outNormal, outValue,
                                       outVector, outVectorInv));
    }
};

// ---- colour textures --------------------------------------------------------------

// One layer of a colour blend: an element of the node's colors array.
struct ColorBlendLayer {
    InRgba color;
    InReal opacity;
    i32 blendMode = 0; // position in the blend-mode enumeration: "add" 0 ... "vividLight" 25

    ColorBlendLayer(const String& colorPath, const String& opacityPath)
        : color(colorPath.buf()), opacity(opacityPath.buf())
    {
    }
};

struct ColorBlendRecord : TextureRecord {
    Out outVector{"outVector"};
    Out outVectorInv{"outVectorInv"};
    // Built by Prep in element order: the top layer first, the base last;
    // layers that "ignore" are left out.
    std::vector<ColorBlendLayer> layers;

    auto bindings() { return std::tuple_cat(TextureRecord::bindings(), std::tie(outVector, outVectorInv)); }
};

// Blend modes by position; "ignore" layers never reach the record.
inline constexpr const char* kBlendModes[] = {
    "add",       "average",     "colorBurn",   "colorDodge",  "darken",   "difference", "exclusion",
    "glow",      "hardLight",   "hardMix",     "ignore",      "lighten",  "linearBurn", "linearDodge",
    "linearLight", "multiply",  "negation",    "normal",      "overlay",  "phoenix",    "pinLight",
    "reflect",   "screen",      "softLight",   "subtract",    "vividLight",
};
inline constexpr i32 kBlendModeIgnore = 10;
inline constexpr i32 kBlendModeNormal = 17;

// One stop of a colour ramp, in ascending position order.
struct ColorRampStop {
    double position = 0;
    double colorIndex = 0; // which of the record's stop colours belongs to it
    double invSpan = 0;    // 1 / (next position - position); 0 for the last stop or an empty span
};

enum RampInterpolation : i32 {
    RampClosest = 0,
    RampLinear = 1,
    RampSmoothStep = 2,
};

struct ColorRampRecord : TextureRecord {
    InReal value{"value"};
    // Built by Prep from the stops array: one colour per element, in element order.
    std::vector<InRgba> stopColors;
    std::vector<ColorRampStop> stops;
    i32 interpolation = RampClosest;

    auto bindings() { return std::tuple_cat(TextureRecord::bindings(), std::tie(value)); }
};

struct RgbXformRecord : TextureRecord {
    InRgba map{"map"};
    InReal hue{"hue"};
    InReal saturation{"saturation"};
    InReal brightness{"brightness"};
    InReal contrast{"contrast"};
    InBool invert{"invert"};
    InReal min{"min"};
    InReal max{"max"};
    Out outVector{"outVector"};
    Out outVectorInv{"outVectorInv"};
    // Hue, saturation, brightness and contrast as one colour matrix.
    Mat4 colorMatrix{};
    u8 flags[2] = {0, 0};
    OIIO::ColorProcessorHandle toLinear;
    OIIO::ColorProcessorHandle fromLinear;

    auto bindings()
    {
        return std::tuple_cat(TextureRecord::bindings(),
                              std::tie(map, hue, saturation, brightness, contrast, invert, min, max, outVector,
                                       outVectorInv));
    }
};

// ---- coordinate transforms --------------------------------------------------------

// The texform types read their uvCoord through a binding of their own, after
// the one every texture has: both name the node's single uvCoord input.
struct TexformRecord : TextureRecord {
    InVec2 ownUvCoord{"uvCoord"};
    InBool mirrorU{"mirrorU"};
    InBool mirrorV{"mirrorV"};
    InBool wrapU{"wrapU"};
    InBool wrapV{"wrapV"};
    InBool stagger{"stagger"};
    InBool autoAspect{"autoAspect"};
    InVec2 repeat{"repeat"};
    InVec2 offset{"offset"};
    InReal rotate{"rotate"};
    InString mode{"mode"};
    InVec2 center{"center"};
    InBool flipU{"flipU"};
    InBool flipV{"flipV"};
    Out outU{"outU"};
    Out outV{"outV"};
    Out outUV{"outUV"};
    // Set by Prep: the mode's position ("standard" 0, "decal" 1, "usd" 2),
    // the output feeding uvCoord, if any, and the "outAspect" output of the
    // first node reading outUV that has one (the aspect of autoAspect).
    i64 modeKind = 0;
    sdk::Output source;
    sdk::Output aspectOutput;

    auto bindings()
    {
        return std::tuple_cat(TextureRecord::bindings(),
                              std::tie(ownUvCoord, mirrorU, mirrorV, wrapU, wrapV, stagger, autoAspect, repeat, offset,
                                       rotate, mode, center, flipU, flipV, outU, outV, outUV));
    }
};

struct MayaTexformRecord : TextureRecord {
    InVec2 ownUvCoord{"uvCoord"};
    InVec2 coverage{"coverage"};
    InVec2 translateFrame{"translateFrame"};
    InReal rotateFrame{"rotateFrame"};
    InBool mirrorU{"mirrorU"};
    InBool mirrorV{"mirrorV"};
    InBool wrapU{"wrapU"};
    InBool wrapV{"wrapV"};
    InBool stagger{"stagger"};
    InVec2 repeat{"repeat"};
    InVec2 offset{"offset"};
    InReal rotate{"rotate"};
    InBool flipU{"flipU"};
    InBool flipV{"flipV"};
    Out outU{"outU"};
    Out outV{"outV"};
    Out outUV{"outUV"};

    auto bindings()
    {
        return std::tuple_cat(TextureRecord::bindings(),
                              std::tie(ownUvCoord, coverage, translateFrame, rotateFrame, mirrorU, mirrorV, wrapU,
                                       wrapV, stagger, repeat, offset, rotate, flipU, flipV, outU, outV, outUV));
    }
};

// ---- pixels held in the scene ---------------------------------------------------

// Not a TextureRecord: it binds its own uvCoord and a subset of the outputs.
struct BitmapTextureRecord {
    InVec2 uvCoord{"uvCoord"};
    InString colorSpace{"colorSpace"};
    InString interpolation{"interpolation"};
    InRgba borderColor{"borderColor"};
    InUInt xRes{"xRes"};
    InUInt yRes{"yRes"};
    InBuffer ldrRgb{"ldrRgb"};
    InBuffer ldrRgba{"ldrRgba"};
    InBuffer hdrRgb{"hdrRgb"};
    InBuffer hdrRgba{"hdrRgba"};
    Out outColor{"outColor"};
    Out outColorInv{"outColorInv"};
    Out outVector{"outVector"};
    Out outVectorInv{"outVectorInv"};
    Out outAlpha{"outAlpha"};
    Out outAlphaInv{"outAlphaInv"};
    Out outRes{"outRes"};
    Out outMin{"outMin"};
    Out outMax{"outMax"};
    Out outAverage{"outAverage"};
    Out outAverageInv{"outAverageInv"};

    // Set by Prep. hasPixels only when the chosen array holds xRes x yRes
    // elements, so Eval can index it without further checks.
    u8 hasPixels = 0;
    u8 is8Bit = 0;
    u8 isFloat = 0;
    i32 channels = 0;
    BufRef pixelData;
    String colorSpaceText;
    String interpolationText;
    u8 borderConnected = 0;
    tovra::PixelBuffer* image = nullptr; // shared image holder, reset by Prep

    BitmapTextureRecord() = default;
    BitmapTextureRecord(const BitmapTextureRecord&) = delete;
    BitmapTextureRecord& operator=(const BitmapTextureRecord&) = delete;
    ~BitmapTextureRecord() { tovra::PixelBuffer::release(image); }

    auto bindings()
    {
        return std::tie(uvCoord, colorSpace, interpolation, borderColor, xRes, yRes, ldrRgb, ldrRgba, hdrRgb, hdrRgba,
                        outColor, outColorInv, outVector, outVectorInv, outAlpha, outAlphaInv, outRes, outMin, outMax,
                        outAverage, outAverageInv);
    }
};

} // namespace ox::nodes
