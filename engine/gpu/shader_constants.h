#pragma once
// The push-constant blocks of the compute shaders as the host fills them,
// byte for byte (little-endian, the offsets the shaders' blocks declare).

#include <cstddef>

#include <ox/types.h>

#include "engine/runtime/cam16.h"

namespace ox::tovra {

// The common head of every tone-mapping block: the four operators'
// parameters and the selected one. Only the selected operator's fields are
// read.
struct TonemapConstantsHead {
    enum Operator : u32 { Reinhard = 0, Aces = 1, FilmicHable = 2, FalseColour = 3 };
    float reinhardExposureBias = 1.0f;
    float reinhardBurn = 1.0f;
    float falseColourExposureBias = 0.0f;
    float falseColourGamma = 0.0f;
    float acesExposureBias = 0.0f;
    float hableA = 0.0f, hableB = 0.0f, hableC = 0.0f, hableD = 0.0f, hableE = 0.0f, hableF = 0.0f;
    float hableExposureBias = 0.0f;
    float hableInverseWhite = 0.0f;
    u32 op = Reinhard;
};
static_assert(sizeof(TonemapConstantsHead) == 56);
static_assert(offsetof(TonemapConstantsHead, acesExposureBias) == 16);
static_assert(offsetof(TonemapConstantsHead, hableA) == 20);
static_assert(offsetof(TonemapConstantsHead, op) == 52);

// Tonemap plain, kernel, merged and luminance: one run over the render region.
struct RegionTonemapConstants {
    TonemapConstantsHead head;
    u32 sizeImage[2] = {0, 0};
    u32 sizeRegion[2] = {0, 0};
    u32 beginRegion[2] = {0, 0};
    u32 endRegion[2] = {0, 0};
    float factor = 1.0f;
};
static_assert(sizeof(RegionTonemapConstants) == 92);
static_assert(offsetof(RegionTonemapConstants, sizeImage) == 56);
static_assert(offsetof(RegionTonemapConstants, factor) == 88);

// Tonemap merged 2x2 and 1x1: one run over the whole image.
struct ImageTonemapConstants {
    TonemapConstantsHead head;
    u32 sizeImage1x1[2] = {0, 0};
    float factorImageMultiplier = 1.0f;
};
static_assert(sizeof(ImageTonemapConstants) == 68);
static_assert(offsetof(ImageTonemapConstants, factorImageMultiplier) == 64);

// Basic splat and both production splats.
struct SplatConstants {
    u32 sizeImage1x1[2] = {0, 0};
    u32 sizeSamples = 0;
    u32 pad = 0;
};
static_assert(sizeof(SplatConstants) == 16);

struct ProgressiveFilterConstants {
    u32 sizeImage[2] = {0, 0};
    u32 sizeRegion[2] = {0, 0};
    u32 beginRegion[2] = {0, 0};
    u32 outRegion[2] = {0, 0}; // the region's end, exclusive
    u32 iIteration = 0;
};
static_assert(sizeof(ProgressiveFilterConstants) == 36);

// Outlier measure (`value` = the Gini factor) and outlier merge (`value` = the
// production iterations past the basic ones).
struct OutlierConstants {
    u32 sizeImage2x2[2] = {0, 0};
    float value = 0.0f;
};
static_assert(sizeof(OutlierConstants) == 12);

struct LuminanceHalvesConstants {
    u32 sizeImage1x1[2] = {0, 0};
    u32 sizeImage2x2[2] = {0, 0};
};
static_assert(sizeof(LuminanceHalvesConstants) == 16);

struct OklabErrorConstants {
    u32 sizeImage[2] = {0, 0};
    u32 isErrorInitialized = 0;
};
static_assert(sizeof(OklabErrorConstants) == 12);

// The CAM16 error's viewing conditions: the thirteen derived values of a
// Cam16ViewingConditions record (surround factor to achromatic white, in the
// record's order), padded to sixteen floats.
struct Cam16ErrorConstants {
    float setupCam16[16] = {};
    u32 sizeImage[2] = {0, 0};
    u32 isErrorInitialized = 0;
};
static_assert(sizeof(Cam16ErrorConstants) == 76);
static_assert(offsetof(Cam16ErrorConstants, sizeImage) == 64);

// Kernel downsample and clamp copy.
struct ResolveConstants {
    u32 sizeImage1x1[2] = {0, 0};
};
static_assert(sizeof(ResolveConstants) == 8);

struct ClearBufferConstants {
    u32 lengthBuffer = 0;
};
static_assert(sizeof(ClearBufferConstants) == 4);

// The CAM16 error's block for images of w x h pixels under the given
// conditions (the engine's defaults when null).
Cam16ErrorConstants cam16ErrorConstants(u32 width, u32 height, bool errorInitialized,
                                        const Cam16ViewingConditions* conditions = nullptr);

} // namespace ox::tovra
