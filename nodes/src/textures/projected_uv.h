#pragma once
// Pattern coordinates of 3D textures. With the "surface" projection a texture
// reads its uvCoord input as it stands; with any other projection the shading
// point is projected (evalLocalFrame), and the projected pair is installed
// as every UV channel of the context while the uvCoord input (and, for the
// grouped forms, the inputs a family reads alongside it) is evaluated, so
// that whatever feeds them sees the projection as if it were the surface UV. The context's UV set
// is restored before these return. They run during Eval, on render threads.

#include "textures/texture_base.h"

namespace ox::nodes {

// The uvCoord value of record at ctx, inside the projection's UV scope.
Vec2 evalUvCoord(EvalCtx* ctx, const Texture3dRecord& record);

// The grouped forms: the family's group is evaluated, in the order listed,
// inside the same scope, and written to the destinations.
struct FlakesUvGroup {
    double size = 0, density = 0, variation = 0, deviation = 0;
    Mat3 tangentFrame;
};
struct ThicknessMapUvGroup {
    double map = 0, min = 0, max = 0;
};
struct FileTextureUvGroup {
    Rgba borderColor;
    double variation = 0;
};
struct CheckerUvGroup {
    Rgba color1, color2;
};
struct ScratchesUvGroup {
    double scale = 0, width = 0, depth = 0, anisotropy = 0, rotation = 0;
};
struct GridUvGroup {
    Rgba color, background;
    Vec2 count, thickness;
};

Vec2 evalUvCoord(EvalCtx* ctx, const FlakesRecord& record, FlakesUvGroup& group);
Vec2 evalUvCoord(EvalCtx* ctx, const ThicknessMapRecord& record, ThicknessMapUvGroup& group);
Vec2 evalUvCoord(EvalCtx* ctx, const FileTextureRecord& record, FileTextureUvGroup& group);
Vec2 evalUvCoord(EvalCtx* ctx, const CheckerRecord& record, CheckerUvGroup& group);
Vec2 evalUvCoord(EvalCtx* ctx, const ScratchesRecord& record, ScratchesUvGroup& group);
Vec2 evalUvCoord(EvalCtx* ctx, const GridRecord& record, GridUvGroup& group);

} // namespace ox::nodes
