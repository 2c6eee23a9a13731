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

#include "node_lib.h"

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

// What a file texture decided at its last Prep about the image it shows. Prep
// builds a new one and compares it with this one to tell whether the image
// must be opened again.
struct FileTextureState {
    u8 loaded = 0;
    Path path;
    String colorSpaceText{"auto"};
    u8 colorSpaceAuto = 1;
    String colorSpace{"auto"}; // the effective space once "auto" is resolved
    String inputColorSpace;
    String interpolationText{"none"};
    i32 interpolation = 0; // 0 none, 1 "bilinear", 2 "bicubic"
    i32 setting = 0;
    double gamma = 2.2; // replaced by the image's "oiio:Gamma" when it has one
    u8 flags[3] = {0, 0, 0};
    i32 alphaChannel = -1;
    String orientationText{"useExif"};
    i32 orientation = 1; // an EXIF orientation, 1 to 8
    u8 variationActive = 0;
    u8 flag = 0;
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

    u8 flags[2] = {0, 0};
    FileTextureState state;
    OIIO::ImageBuf imageBuf;
    OIIO::ImageSpec imageSpec;
    sdk::Image image{static_cast<IRefCounted*>(nullptr)};
    // Holders of shared pixel buffers (one reference each, or null).
    tovra::PixelBuffer* pixels = nullptr;
    tovra::PixelBuffer* pixelsAux = nullptr;

    FileTextureRecord() = default;
    FileTextureRecord(const FileTextureRecord&) = delete;
    FileTextureRecord& operator=(const FileTextureRecord&) = delete;
    ~FileTextureRecord()
    {
        tovra::PixelBuffer::release(pixelsAux);
        tovra::PixelBuffer::release(pixels);
    }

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
    u64 derived[2] = {0, 0};
    sdk::Input mapInput;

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
    // Built by Prep, bottom layer first; layers that "ignore" are left out.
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
    // Set by Prep: the mode's position ("standard" 0, "decal" 1, "usd" 2) and
    // the output feeding uvCoord, if any.
    i64 modeKind = 0;
    sdk::Output source;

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
