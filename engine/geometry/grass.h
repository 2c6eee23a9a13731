#pragma once
// Grass: blades grown on a mesh. Two steps do the work. scatterElements
// spreads points over the mesh's polygons with a density per square metre,
// each with a shading frame and the surface's 16 UV channels there. Then
// Grass::createOrUpdate turns every scattered point into one blade, a cubic
// Bézier curve of four control points with radii, stored in the Grass curve
// set.
//
// Everything is deterministic: the random numbers come from PCG32 streams
// that start from fixed states at every call and are walked in element order,
// so the same mesh and settings always give the same grass, and changing one
// shape setting reshapes every blade without moving any.

#include <functional>

#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/geometry/curve_set.h"
#include "engine/geometry/shading_frame.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

class Mesh;

// The scattering stops at this many elements (memory: a frame and 16 UV
// pairs each while scattering, four control points per blade afterwards).
inline constexpr u32 kMaxGrassElements = 20000000;

// The fixed random streams of the grass and the hair generators: the
// starting state and the increment of each.
struct GrassStream {
    u64 state;
    u64 increment;
};
inline constexpr GrassStream kScatterStream = {0xEA1B84321029EE21ull, 0xB47C73972972B7B7ull};
inline constexpr GrassStream kDensityStream = {0x49559AD21820B96Cull, 279296469ull};
inline constexpr GrassStream kLengthStream = {0x524B7759FDE136F5ull, 279296471ull};
inline constexpr GrassStream kRotationStream = {0x405FBE4A32603BE3ull, 279296467ull};

// A PCG32 stream started from a fixed state (no seeding steps): each draw
// gives the output of the current state, then steps.
class GrassRandom {
public:
    explicit GrassRandom(const GrassStream& stream) : state_(stream.state), increment_(stream.increment) {}

    u32 next();
    // next() as a float in [0, 1): the output times the float just below 2^-32.
    float nextFloat();

private:
    u64 state_;
    u64 increment_;
};

// Scattered elements: n points (object space), n frames and 16·n UV pairs.
struct ScatterOutput {
    Vector<math::Vec3f> points;
    Vector<ShadingFrame> frames;
    Vector<math::Vec2f> uvs;
};

// Frees the three arrays.
void releaseScatterOutput(ScatterOutput& out);

// Scatters density · area · areaFactor elements (truncated) over the
// mesh's polygons, each polygon chosen with probability proportional to its
// area. density and maxBlades saturate at 2^32 - 1; the count is capped at
// maxBlades (logged as information) and then at kMaxGrassElements (a
// warning). Returns the mesh's UV channel count (at least 1) when elements
// were scattered; 0 when none were (no density, no cap, no area, a polygon
// index past the points, or an allocation failure), the output then freed.
// availableBytes, when not 0, is the memory available now: a count whose
// blades need more (at about kGrassBladeBytesEstimate each) scatters none,
// reported as an error on `named` (the density input) when given.
u32 scatterElements(const Mesh& mesh, ScatterOutput& out, u64 density, u64 maxBlades, double areaFactor,
                    u64 availableBytes = 0, const tovra_sdk::Input* named = nullptr);

// About what one blade costs while the render prepares: its scattered
// point, frame and UVs, its control points and its share of the ray-tracing
// hierarchy. A rough figure, erring high.
inline constexpr u64 kGrassBladeBytesEstimate = 512;

// The same with the grass node's "density" and "maxBlades" inputs, bounded
// by the memory available now; the area factor ((sx + sy + sz)/3)² comes
// from the scale of the density input's scene.
u32 scatterElements(const Mesh& mesh, ScatterOutput& out, tovra_sdk::Input density, tovra_sdk::Input maxBlades);

// The shape settings of the blades (node values, or one element's evaluated
// values). Lengths and radii in centimetres; rotations in turns.
struct BladeSettings {
    float densityMultiplier = 0.5f;
    float length = 10.0f;
    float lengthMultiplier = 1.0f;
    float lengthVariation = 0.5f;
    float baseRadius = 0.25f;
    float tipRadius = 0.0f;
    float stiffness = 0.5f;
    float bend = 0.5f;
    float roundness = 0.5f;
    float rotation = 0.0f;
    float rotationVariation = 0.5f;

    // Stiffness, bend and roundness into [0.001, 1] (NaN to 0.001); the
    // rotation modulo 1.
    void clampShape();
};

// The four control points (x, y, z, radius) of one blade of length `length`
// (scene units) rooted at `root`, growing along the unit normal and bending
// towards the unit tangent. `centimetre` is one centimetre in scene units.
void bladeControlPoints(math::Vec4f out[4], const math::Vec3f& root, const math::Vec3f& normal,
                        const math::Vec3f& tangent, float length, const BladeSettings& settings, float centimetre);

class Grass : public CurveSet {
public:
    // Evaluates an element's connected inputs into its settings (the
    // element's index, point and 16 UV pairs are given).
    using ElementEvaluator =
        std::function<void(BladeSettings& settings, u64 element, const math::Vec3f& point, const math::Vec2f* uvs)>;

    Grass();

    // Builds the blades of the grass node on the scattered elements: reads
    // the node's settings, evaluates its connected inputs per element (with
    // the instance path) and calls buildBlades. False when the arrays
    // disagree in length (the grass is then cleared); true otherwise, also
    // with no elements.
    bool createOrUpdate(const tovra_sdk::Path& path, const tovra_sdk::Node& grassNode, const ScatterOutput& elements);

    // The blade build on plain settings. `centimetre` is one centimetre in
    // scene units; with areaMapping each blade keeps its root's channel-0 UV.
    // False (the grass cleared) when the arrays disagree in length or hold
    // more than kMaxGrassElements elements, or an allocation fails.
    bool buildBlades(const BladeSettings& settings, float centimetre, bool areaMapping, const ScatterOutput& elements,
                     const ElementEvaluator& evaluate = ElementEvaluator());

    // Frees the curve starts, the control points, the normals and the
    // per-curve UVs.
    void clear();

    // The grass node of the latest build.
    tovra_sdk::Node grassNode;
};

} // namespace ox::tovra
