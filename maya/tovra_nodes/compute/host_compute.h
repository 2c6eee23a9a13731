#pragma once
// The host-side values of the previewable node types: what the host gets when
// it evaluates one of their outputs itself, without the renderer (for its own
// shading of a material, or for a host attribute connected to the output).
//
// The arithmetic is kept apart from the host calls so that it reads as the
// formula it is; the computes of the node classes feed it their inputs and
// write its result.

#include <maya/MDataBlock.h>
#include <maya/MFloatVector.h>
#include <maya/MImage.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_maya::nodes {

// Whether a compute answers the attribute for the requested plug: the plug is
// the attribute's, or its parent's is (the channels of a colour or a pair).
bool answers(const MPlug& plug, const MObject& attribute);

// True (and reported with the compute unit and the line) when a host call failed.
bool computeFailed(const MStatus& status, int line);

// ---- the patterns -----------------------------------------------------------------

// Squares of half a unit: color2 where u and v fall in the same half of
// their unit, color1 elsewhere; invert swaps the two.
MFloatVector checkerColor(float u, float v, const MFloatVector& color1, const MFloatVector& color2, bool invert);

// Whether (u, v) lies on a grid line: count cells per unit, each line
// thickness (a fraction of a cell) wide and centred on the cell border.
// Worked in double precision; negative coordinates fall on lines, as the
// remainder keeps the sign of the coordinate.
bool onGridLine(float u, float v, float countU, float countV, float thicknessU, float thicknessV);

struct ColorAdjustment {
    MFloatVector color;
    bool invert = false;
    float hue = 0.0f; // in half turns about the grey axis
    float saturation = 0.0f;
    float brightness = 0.0f;
    float contrast = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
};

struct AdjustedColor {
    MFloatVector color;
    float alpha = 1.0f;
};

// The colour edited in sRGB (inverted, turned in hue, saturated, contrasted,
// brightened, held to min..max) and brought back to linear.
AdjustedColor adjustColor(const ColorAdjustment& adjustment);

struct UvTransform {
    float u = 0.0f, v = 0.0f;
    bool mirrorU = false, mirrorV = false;
    bool wrapU = false, wrapV = false;
    bool stagger = false;
    bool flipU = false, flipV = false;
    float repeatU = 1.0f, repeatV = 1.0f;
    float offsetU = 0.0f, offsetV = 0.0f;
    float centerU = 0.5f, centerV = 0.5f;
    float rotate = 0.0f; // degrees
    bool decal = false;
};

// The texture coordinate placed by a texform: tiled (the base tile lying at
// V 1..2) or as a decal about its centre, then mirrored, staggered and wrapped.
void transformUv(const UvTransform& t, float& outU, float& outV);

// ---- the preview images of the image nodes -------------------------------------------

// The preview-image state a node keeps (the node's own members): the file's
// resolved name or a marker, the image and its size.
struct PreviewImageState {
    MString& path;
    MImage& image;
    u64& width;
    u64& height;
};

// The markers path may hold: the name must be made again from the node's
// inputs, or the last attempt found no readable image.
inline constexpr const char* kImageDirty = "dirty";
inline constexpr const char* kImageInvalid = "invalid";

// Loads the node's image file once: nothing when the image has pixels. The
// name is made from the node's "dir", "file" and "ext" and looked up as the
// host finds texture files, then beside the open scene. An image that cannot
// be read marks the state "invalid"; one whose header claims more than the
// image decode limit is not read and is reported. colorSpace is the node's
// colour space ("auto" or "" chooses from the name).
void loadPreviewImage(const MPlug& plug, PreviewImageState state, const MString& colorSpace);

// The colour and alpha at (u, v): one pixel, no filtering and no wrapping;
// the border colour (alpha 1) off the image or when there is none.
void samplePreviewImage(const PreviewImageState& state, float u, float v, const MFloatVector& border,
    MFloatVector& color, float& alpha);

// Forgets the image, so the next compute loads it again.
void resetPreviewImage(PreviewImageState state);

} // namespace ox::tovra_maya::nodes
