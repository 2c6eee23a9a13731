// Init, Prep and Free of the texture family's records: 3D textures, file
// textures and the maps built on them, the procedural patterns, the colour
// textures and the coordinate transforms. Their Eval lives with each type.
//
// Prep runs the binding convention on the whole record, then what each type
// derives once: a 3D texture its projection and space kinds, Voronoi its
// dimension and pattern, flakes and scratches their dimension, a colour blend
// its layers, a colour ramp its stops, a bitmap texture its pixel array.

#include "framework/texture_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ox::nodes {

namespace {

i32 projectionKindOf(const String& text)
{
    if (String::compareNoCase(text.buf(), "cubic") == 0)
        return ProjectionCubic;
    if (String::compareNoCase(text.buf(), "planar") == 0)
        return ProjectionPlanar;
    if (String::compareNoCase(text.buf(), "spherical") == 0)
        return ProjectionSpherical;
    if (String::compareNoCase(text.buf(), "cylindrical") == 0)
        return ProjectionCylindrical;
    return ProjectionSurface;
}

i32 spaceKindOf(const String& text)
{
    if (String::compareNoCase(text.buf(), "object") == 0)
        return SpaceObject;
    if (String::compareNoCase(text.buf(), "world") == 0)
        return SpaceWorld;
    return SpaceUniform;
}

i32 voronoiModeOf(const String& text)
{
    if (String::compareNoCase(text.buf(), "edge") == 0)
        return VoronoiEdge;
    if (String::compareNoCase(text.buf(), "voronoise") == 0)
        return VoronoiVoronoise;
    if (String::compareNoCase(text.buf(), "watercolor") == 0)
        return VoronoiWatercolor;
    return VoronoiClosest;
}

bool isThreeD(const String& dimension) { return String::compareNoCase(dimension.buf(), "3D") == 0; }

// Position of a blend mode in its enumeration; the exact spelling first, then
// without case; -1 for a text the enumeration does not have.
i32 blendModeIndex(const String& text)
{
    const i32 n = static_cast<i32>(std::size(kBlendModes));
    for (i32 i = 0; i < n; ++i)
        if (text == kBlendModes[i])
            return i;
    for (i32 i = 0; i < n; ++i)
        if (String::compareNoCase(text.buf(), kBlendModes[i]) == 0)
            return i;
    return -1;
}

// A member of the i-th element of an object array, as an input path.
String elementPath(const char* array, u64 index, const char* member)
{
    return String::format("%s[%llu].%s", array, static_cast<unsigned long long>(index), member);
}

// Binds a binding that Prep makes for itself and applies the Prep rule to it.
template <class B>
bool bindAndPrep(INode* node, B& binding)
{
    return binding.bind(node) && binding.prep();
}

// A text setting of the node that the record does not keep as a binding,
// taken by the Prep rule (constant, or the connection evaluated once).
bool prepText(INode* node, const char* name, String& out)
{
    InString binding(name);
    if (!bindAndPrep(node, binding))
        return false;
    out = binding.prepValue();
    return true;
}

u64 elementCount(INode* node, const char* array)
{
    const sdk::Input in = sdk::Node(node).findInput(String(array));
    return in ? in.inputCount() : 0;
}

template <class R>
R* texture3dPrep(INode* node, void* userData)
{
    R* record = recordPrep<R>(node, userData);
    if (record)
        texture3dPrepKinds(*record);
    return record;
}

} // namespace

void texture3dPrepKinds(Texture3dRecord& record)
{
    record.projectionKind = projectionKindOf(record.projection.prepValue());
    record.spaceKind = spaceKindOf(record.space.prepValue());
}

} // namespace ox::nodes

using namespace ox::nodes;

// ---- 3D textures and the types that only add bindings ---------------------------

#define TOVRA_TEXTURE3D_PREP(type, Record)                                                        \
    TOVRA_NODE_API bool type##Prep(INode* node, void* userData)                                   \
    {                                                                                             \
        return texture3dPrep<Record>(node, userData) != nullptr;                                  \
    }

TOVRA_NODE_INIT_FREE(texture3d, Texture3dRecord)
TOVRA_TEXTURE3D_PREP(texture3d, Texture3dRecord)

// A type with Init and Free but no Eval of its own would take its base's
// whole procedure set (texture or texture3d), and with it the base's record.
// Until a type's evaluation is written, this Eval keeps it on its own record
// and answers no output. Remove a type's line when its Eval lands.
#define TOVRA_EVAL_PENDING(type)                                                                   \
    TOVRA_NODE_API bool type##Eval(EvalCtx*, void*) { return false; }

TOVRA_EVAL_PENDING(triplanar)
TOVRA_EVAL_PENDING(colorBlend)
TOVRA_EVAL_PENDING(colorRamp)
TOVRA_EVAL_PENDING(rgbXform)
TOVRA_EVAL_PENDING(bitmapTexture)

// The file textures descend from the path type, whose procedure set is
// complete; a type without an Eval of its own would take that whole set and
// never build its record. Until the image is read here, their Eval answers
// no output, as a type without one does.
#define TOVRA_FILE_TEXTURE_PROCS(type, Record)                                                    \
    TOVRA_NODE_INIT_FREE(type, Record)                                                            \
    TOVRA_TEXTURE3D_PREP(type, Record)                                                            \
    TOVRA_NODE_API bool type##Eval(EvalCtx*, void*) { return false; }

// fileTexture: file_texture.cpp.
TOVRA_FILE_TEXTURE_PROCS(bumpMap, BumpMapRecord)
TOVRA_FILE_TEXTURE_PROCS(normalMap, NormalMapRecord)
// displacementMap: patterns/displacement_maps.cpp.

TOVRA_NODE_INIT_FREE(checker, CheckerRecord)
TOVRA_TEXTURE3D_PREP(checker, CheckerRecord)

TOVRA_NODE_INIT_FREE(grid, GridRecord)
TOVRA_TEXTURE3D_PREP(grid, GridRecord)

TOVRA_NODE_INIT_FREE(noise, NoiseRecord)
TOVRA_TEXTURE3D_PREP(noise, NoiseRecord)

TOVRA_NODE_INIT_FREE(thicknessMap, ThicknessMapRecord)
TOVRA_TEXTURE3D_PREP(thicknessMap, ThicknessMapRecord)

TOVRA_NODE_INIT_FREE(triplanar, TriplanarRecord)
TOVRA_TEXTURE3D_PREP(triplanar, TriplanarRecord)

// ---- 3D textures with settings of their own ---------------------------------------

TOVRA_NODE_INIT_FREE(flakes, FlakesRecord)

TOVRA_NODE_API bool flakesPrep(INode* node, void* userData)
{
    FlakesRecord* r = texture3dPrep<FlakesRecord>(node, userData);
    if (!r)
        return false;
    r->is3d = isThreeD(r->dimension.prepValue()) ? 1 : 0;
    return true;
}

TOVRA_NODE_INIT_FREE(scratches, ScratchesRecord)

TOVRA_NODE_API bool scratchesPrep(INode* node, void* userData)
{
    ScratchesRecord* r = texture3dPrep<ScratchesRecord>(node, userData);
    if (!r)
        return false;
    r->is3d = isThreeD(r->dimension.prepValue()) ? 1 : 0;
    return true;
}

TOVRA_NODE_INIT_FREE(voronoi, VoronoiRecord)

TOVRA_NODE_API bool voronoiPrep(INode* node, void* userData)
{
    VoronoiRecord* r = texture3dPrep<VoronoiRecord>(node, userData);
    if (!r)
        return false;
    r->dimensionKind = isThreeD(r->dimension.prepValue()) ? 1 : 0;
    r->modeKind = voronoiModeOf(r->mode.prepValue());
    return true;
}

// ---- colour textures ------------------------------------------------------------

TOVRA_NODE_INIT_FREE(colorBlend, ColorBlendRecord)

TOVRA_NODE_API bool colorBlendPrep(INode* node, void* userData)
{
    ColorBlendRecord* r = recordPrep<ColorBlendRecord>(node, userData);
    if (!r)
        return false;
    // Rebuilt from scratch: the layers of an earlier Prep may name elements
    // that are gone.
    r->layers.clear();
    const ox::u64 count = elementCount(node, "colors");
    r->layers.reserve(count);
    for (ox::u64 i = 0; i < count; ++i) {
        ox::String modeText;
        if (!prepText(node, elementPath("colors", i, "blendMode").buf(), modeText))
            return false;
        ox::i32 mode = blendModeIndex(modeText);
        if (mode == kBlendModeIgnore)
            continue;
        if (mode < 0) {
            ox::logWarning("Unknown blend mode '%s' on '%s', using 'normal'.", modeText.buf(),
                           elementPath("colors", i, "blendMode").buf());
            mode = kBlendModeNormal;
        }
        ColorBlendLayer& layer =
            r->layers.emplace_back(elementPath("colors", i, "color"), elementPath("colors", i, "opacity"));
        layer.blendMode = mode;
        if (!bindAndPrep(node, layer.color) || !bindAndPrep(node, layer.opacity)) {
            r->layers.pop_back();
            return false;
        }
    }
    return true;
}

TOVRA_NODE_INIT_FREE(colorRamp, ColorRampRecord)

TOVRA_NODE_API bool colorRampPrep(INode* node, void* userData)
{
    ColorRampRecord* r = recordPrep<ColorRampRecord>(node, userData);
    if (!r)
        return false;
    r->stopColors.clear();
    r->stops.clear();

    ox::String modeText;
    if (!prepText(node, "mode", modeText))
        return false;
    r->interpolation = modeText == "closest" ? RampClosest : modeText == "smoothStep" ? RampSmoothStep : RampLinear;

    const ox::u64 count = elementCount(node, "stops");
    r->stopColors.reserve(count);
    r->stops.reserve(count);
    for (ox::u64 i = 0; i < count; ++i) {
        InRgba& color = r->stopColors.emplace_back(elementPath("stops", i, "color").buf());
        InReal position(elementPath("stops", i, "position").buf());
        if (!bindAndPrep(node, color) || !bindAndPrep(node, position)) {
            r->stopColors.clear();
            r->stops.clear();
            return false;
        }
        ColorRampStop stop;
        stop.position = position.prepValue();
        stop.colorIndex = static_cast<double>(i);
        r->stops.push_back(stop);
    }
    // A NaN position would break the ordering the sort relies on; such a stop
    // goes last.
    const auto key = [](double p) { return std::isnan(p) ? std::numeric_limits<double>::infinity() : p; };
    std::stable_sort(r->stops.begin(), r->stops.end(),
                     [&](const ColorRampStop& a, const ColorRampStop& b) { return key(a.position) < key(b.position); });
    for (std::size_t k = 0; k + 1 < r->stops.size(); ++k) {
        const double span = r->stops[k + 1].position - r->stops[k].position;
        r->stops[k].invSpan = span > 1e-12 ? 1.0 / span : 0.0;
    }
    return true;
}

// The colour matrix and the colour processors are built with the type's Eval.
TOVRA_NODE_INIT_FREE(rgbXform, RgbXformRecord)
TOVRA_NODE_PREP(rgbXform, RgbXformRecord)

// The coordinate transforms (texform, mayaTexform) live in texture_transforms.cpp.

// ---- pixels held in the scene ---------------------------------------------------

TOVRA_NODE_INIT_FREE(bitmapTexture, BitmapTextureRecord)

TOVRA_NODE_API bool bitmapTexturePrep(INode* node, void* userData)
{
    BitmapTextureRecord* r = recordPrep<BitmapTextureRecord>(node, userData);
    if (!r)
        return false;
    ox::tovra::PixelBuffer::release(r->image);
    r->colorSpaceText = r->colorSpace.prepValue();
    r->interpolationText = r->interpolation.prepValue();
    r->borderConnected = r->borderColor.connected() ? 1 : 0;

    r->hasPixels = r->is8Bit = r->isFloat = 0;
    r->channels = 0;
    r->pixelData = ox::BufRef();
    struct Source {
        const InBuffer* binding;
        ox::i32 channels;
        bool isFloat;
    };
    const Source sources[] = {{&r->hdrRgba, 4, true}, {&r->hdrRgb, 3, true}, {&r->ldrRgba, 4, false}, {&r->ldrRgb, 3, false}};
    for (const Source& s : sources) {
        const ox::BufRef pixels = s.binding->prepValue();
        if (!pixels.ptr || pixels.count == 0)
            continue;
        r->pixelData = pixels;
        r->channels = s.channels;
        r->isFloat = s.isFloat ? 1 : 0;
        r->is8Bit = s.isFloat ? 0 : 1;
        break;
    }
    // Eval indexes the array by xRes and yRes: it must really hold that many
    // pixels of the expected size.
    const ox::u64 w = r->xRes.prepValue();
    const ox::u64 h = r->yRes.prepValue();
    const ox::BufRef& p = r->pixelData;
    const ox::u64 pixelSize = static_cast<ox::u64>(r->channels) * (r->isFloat ? sizeof(float) : 1);
    r->hasPixels = (r->channels > 0 && p.isValid() && p.typeSize() == pixelSize && w > 0 && h > 0 && w <= p.count / h)
                       ? 1
                       : 0;
    return true;
}
