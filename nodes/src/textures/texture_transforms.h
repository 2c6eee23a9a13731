#pragma once
// Texture-space transforms: texform (flips, repeat, offset, rotation in the
// standard, decal or USD convention, mirrored and staggered tiles, wrapping)
// and mayaTexform (a placement frame with coverage, translation and rotation
// inside the UV square, then repeat, offset, tiles and rotation tied to that
// frame, in a space whose V axis runs downwards). A texture reads its UV
// through one of them when its uvCoord is connected to the transform's outUV.

#include "framework/texture_records.h"

namespace ox::nodes {

enum TexformMode : i32 {
    TexformStandard = 0,
    TexformDecal = 1,
    TexformUsd = 2,
};

// The flips, mirrored tiles, wrapping and stagger both transforms read from
// inputs of the same names.
struct TileSettings {
    bool flipU = false, flipV = false;
    bool mirrorU = false, mirrorV = false;
    bool wrapU = true, wrapV = true;
    bool stagger = false;
};

// Everything a texform evaluation reads, already resolved.
struct TexformSettings : TileSettings {
    Vec2 repeat{1, 1}; // repeat.y already follows autoAspect
    Vec2 offset{0, 0};
    double rotate = 0; // degrees
    Vec2 center{0.5, 0.5};
    i32 mode = TexformStandard;
};

struct MayaTexformSettings : TileSettings {
    Vec2 coverage{1, 1};
    Vec2 translateFrame{0, 0};
    double rotateFrame = 0; // degrees
    Vec2 repeat{1, 1};
    Vec2 offset{0, 0};
    double rotate = 0; // degrees
};

// The texform's mode from its text: trimmed, case ignored, Standard unless
// "decal" or "usd".
i32 texformModeOf(const String& text);

Vec2 texformTransform(const TexformSettings& s, Vec2 uv);

// A coordinate outside the frame (without wrapping) comes out as
// (1.1, 1 - 1.1).
Vec2 mayaTexformTransform(const MayaTexformSettings& s, Vec2 uv);

} // namespace ox::nodes
