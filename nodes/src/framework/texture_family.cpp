// Init, Prep and Free of the texture family's records: 3D textures, file
// textures and the maps built on them and the procedural patterns. Their Eval
// lives with each type.
//
// Prep runs the binding convention on the whole record, then what each type
// derives once: a 3D texture its projection and space kinds, Voronoi its
// dimension and pattern, flakes and scratches their dimension.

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

TOVRA_EVAL_PENDING(noise)
TOVRA_EVAL_PENDING(thicknessMap)
TOVRA_EVAL_PENDING(flakes)
TOVRA_EVAL_PENDING(scratches)
TOVRA_EVAL_PENDING(voronoi)

// The file textures descend from the path type, whose procedure set is
// complete; a type without an Eval of its own would take that whole set and
// never build its record. Until the image is read here, their Eval answers
// no output, as a type without one does.
#define TOVRA_FILE_TEXTURE_PROCS(type, Record)                                                    \
    TOVRA_NODE_INIT_FREE(type, Record)                                                            \
    TOVRA_TEXTURE3D_PREP(type, Record)                                                            \
    TOVRA_NODE_API bool type##Eval(EvalCtx*, void*) { return false; }

// fileTexture: file_texture.cpp.
// bumpMap, normalMap: textures/bump_map.cpp, textures/normal_map.cpp.
TOVRA_FILE_TEXTURE_PROCS(displacementMap, DisplacementMapRecord)

TOVRA_NODE_INIT_FREE(checker, CheckerRecord)
TOVRA_TEXTURE3D_PREP(checker, CheckerRecord)

TOVRA_NODE_INIT_FREE(grid, GridRecord)
TOVRA_TEXTURE3D_PREP(grid, GridRecord)

TOVRA_NODE_INIT_FREE(noise, NoiseRecord)
TOVRA_TEXTURE3D_PREP(noise, NoiseRecord)

TOVRA_NODE_INIT_FREE(thicknessMap, ThicknessMapRecord)
TOVRA_TEXTURE3D_PREP(thicknessMap, ThicknessMapRecord)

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

// The coordinate transforms (texform, mayaTexform) live in texture_transforms.cpp.

// The colour textures (colorBlend, colorRamp, rgbXform) live in nodes/src/color/, the
// triplanar and bitmap textures in triplanar.cpp and bitmap_texture.cpp.
