/*
 * Grows grass in two passes that meet only in a ScatterOutput. The first chooses polygons by area
 * and stores a point, a frame and UVs per element; the second walks those arrays in order and
 * bends one cubic curve per kept element. Each pass settles its count and checks its inputs before
 * it allocates, and a failed pass leaves empty arrays behind, not half-filled ones. The random
 * streams restart from fixed states on each call and advance by a fixed number of draws per
 * element, so the number and order of draws is part of the result.
 */
#include "engine/geometry/grass.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <ox/log.h>
#include <ox/os.h>
#include <ox/pcg_rng.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/mesh.h"
#include "engine/image/colour_stencil.h"
#include "engine/runtime/thread_services.h"
#include "engine/sampling/distribution.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterTurn = 1.5707963f;

// x clamped to [lo, hi]; NaN gives lo (a NaN must not pass a clamp).
float clampOr(float x, float lo, float hi)
{
    if (!(x > lo))
        return lo;
    return x < hi ? x : hi;
}

u32 saturate32(u64 x) { return x > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(x); }

// The named input of a node, empty when the node has none.
sdk::Input inputNamed(const sdk::Node& node, const char* name) { return nodeInput(node, name); }

} // namespace

// ---- random streams ------------------------------------------------------------

u32 GrassRandom::next() { return pcg32Step(state_, increment_); }

float GrassRandom::nextFloat() { return pcg32ToFloat(next()); }

// ---- scattering ----------------------------------------------------------------------

void releaseScatterOutput(ScatterOutput& out)
{
    out.points.release();
    out.frames.release();
    out.uvs.release();
}

u32 scatterElements(const Mesh& mesh, ScatterOutput& out, u64 densityValue, u64 maxValue, double areaFactor,
                    u64 availableBytes, const sdk::Input* named)
{
    logDevInfo("---> Mesh::scatterElements");
    releaseScatterOutput(out);
    // Both settle into 32 bits by saturating: dropping the high bits would
    // turn a huge density or cap into a small arbitrary one.
    const u32 density = saturate32(densityValue);
    const u32 cap = saturate32(maxValue);
    // Written as a negated comparison so that a NaN factor is turned away too; the same form
    // guards the total area and the wanted count below.
    if (density == 0 || cap == 0 || !(areaFactor >= 1e-12))
        return 0;
    const Vector<math::Vec4u>& quads = mesh._vQuads;
    // The area and sampling code reads the corners unchecked.
    if (quads.empty() || !embree::indicesInRange(&quads[0].x, quads.size() * 4, mesh._vVertices.size()))
        return 0;
    Vector<float> areas;
    const float total = mesh.computeFaceAreas(areas);
    // A negative total gets past this test, but it makes the wanted count negative, which the test
    // for at least one element then refuses.
    if (!(std::fabs(total) >= 1e-5f))
        return 0;

    // The count in double first, capped before it becomes an integer, so
    // that no large or non-finite product can wrap into a small count.
    const double wanted = double(float(density) * total) * areaFactor;
    if (!(wanted >= 1.0))
        return 0;
    u32 n = 0;
    // Compared as doubles, so an infinite product ends at the cap and the cast below only sees
    // values that fit 32 bits. With a cap of 1000, a wanted 2500.7 gives 1000 and 999.9 gives 999.
    if (wanted > double(cap)) {
        logInfo("Restricting grass to max blades: %u", cap);
        n = cap;
    } else {
        n = u32(wanted);
    }
    if (n > kMaxGrassElements) {
        logWarning("Restricting grass to 20 million blades, if you need more, you may duplicate your geometry.");
        n = kMaxGrassElements;
    }
    // Refused before any of it is made: a few bytes of scene must not run the
    // machine out of memory.
    if (availableBytes != 0 && double(n) * double(kGrassBladeBytesEstimate) > double(availableBytes)) {
        // At 512 bytes a blade, the limit of 20,000,000 blades comes to about 9.5 GiB.
        constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
        const String text = String::format(
            "%u blades need about %.1f GiB of memory, more than the %.1f GiB available now; the grass is left out.", n,
            double(n) * double(kGrassBladeBytesEstimate) / kGiB, double(availableBytes) / kGiB);
        if (named != nullptr && *named)
            reportInput(LogType::Error, *named, text);
        else
            logError("Grass: %s", text.buf());
        return 0;
    }

    Distribution1D faces;
    if (faces.build(areas.data(), areas.size()) <= 0.0)
        return 0;
    logDevInfo("       nQuads: %llu, nAreas: %llu, nElements: %u, nNorms: %llu",
               static_cast<unsigned long long>(quads.size()), static_cast<unsigned long long>(areas.size()), n,
               static_cast<unsigned long long>(mesh._vNormals.size()));
    // Either all three arrays exist or none stays: when one creation fails, those that succeeded
    // are freed, so a result of 0 comes with an empty output.
    if (!out.points.create(n) || !out.frames.create(n) || !out.uvs.create(u64(n) * kHitUvChannels)) {
        logDevInfo("Mesh::scatterElements: no memory for %u elements", n);
        releaseScatterOutput(out);
        return 0;
    }

    // Vertex normals only when every point has one.
    const bool faceNormals = mesh.options.flatNormals != 0 || mesh._vNormals.size() < mesh._vVertices.size();
    GrassRandom random(kScatterStream);
    for (u32 k = 0; k < n; ++k) {
        // Three draws per element, in this order; another order or a further draw would move the
        // elements. The count n only decides where the loop stops, so a higher density on the same
        // mesh appends elements and leaves the earlier ones in place.
        const float r0 = random.nextFloat();
        const float u2 = random.nextFloat();
        const float u1 = random.nextFloat();
        u32 polygon = Distribution1D::none;
        faces.sample(polygon, double(r0));
        // Whatever index the sampler leaves, one past the end becomes the last quad, which keeps
        // the unchecked quads[polygon] below in range.
        if (polygon >= quads.size())
            polygon = u32(quads.size() - 1);
        math::Vec3f point, faceNormal;
        math::Vec2f uv;
        mesh.samplePointOnFace(point, faceNormal, uv, math::Vec2f(u1, u2), polygon);
        // The normal and the UV channels are both read at the uv of the sampled point, so they
        // describe the same spot on the polygon.
        math::Vec3f normal = faceNormals ? faceNormal : mesh.normalAtQuad(quads[polygon], uv.x, uv.y);
        if (mesh.options.flipNormals)
            normal = -normal;
        // Interpolated vertex normals are in general not of unit length. Blades measure their
        // height along this vector, so a shorter normal would give a shorter blade.
        normal = safeNormalize(normal);
        out.points[k] = point;
        out.frames[k] = ShadingFrame::fromNormal(normal);
        // Element k owns the kHitUvChannels consecutive slots from k * kHitUvChannels; with 16
        // channels, element 3 has slots 48 to 63. buildBlades reads them back by the same rule.
        mesh.uvChannelsAtQuad(&out.uvs[u64(k) * kHitUvChannels], quads[polygon], uv.x, uv.y);
    }
    // A mesh without UVs still scattered: the answer must not read as none.
    return u32(std::max<u64>(1, std::min<u64>(mesh.options.uvChannelCount, kHitUvChannels)));
}

u32 scatterElements(const Mesh& mesh, ScatterOutput& out, sdk::Input density, sdk::Input maxBlades)
{
    // The squared mean scale turns an area in scene units into square metres. At a scale of 0.01
    // on each axis the factor is 0.0001, so a mesh of 20,000 square units counts as 2 square
    // metres and a density of 1000 gives 2000 elements.
    const math::VecT<3, double> s = density ? density.node().scene().scale() : math::VecT<3, double>{1, 1, 1};
    const double mean = (s.x + s.y + s.z) / 3.0;
    return scatterElements(mesh, out, density.asUInt(), maxBlades.asUInt(), mean * mean, os::availableMemory(),
                           &density);
}

// ---- blades ------------------------------------------------------------------------

void BladeSettings::clampShape()
{
    // The lower bound on bend matters most: bladeControlPoints divides by the sine of bend times a
    // quarter turn, which must not be zero.
    stiffness = clampOr(stiffness, 0.001f, 1.0f);
    bend = clampOr(bend, 0.001f, 1.0f);
    roundness = clampOr(roundness, 0.001f, 1.0f);
    // Whole turns change nothing, and fmod keeps the sign: -1.25 becomes -0.25.
    rotation = std::fmod(rotation, 1.0f);
}

void bladeControlPoints(math::Vec4f out[4], const math::Vec3f& p, const math::Vec3f& n, const math::Vec3f& t,
                        float length, const BladeSettings& s, float centimetre)
{
    const float r0 = s.baseRadius * centimetre;
    const float r3 = s.tipRadius * centimetre;
    // The blade grows straight along the normal for W, then its free part F
    // bends over on a circle of radius q through the angle 2α; roundness
    // blends the middle control point between that arc and the straight
    // chord.
    const float w = length * s.stiffness;
    const float f = length - w;
    const float x = std::sin(s.bend * kQuarterTurn);
    const float y = std::cos(s.bend * kQuarterTurn);
    // The circle leaves the stem along the normal and passes through the tip (x, y). With its
    // centre at (q, 0) this requires (x - q)² + y² = q², hence q = (x² + y²) / 2x.
    const float q = (x * x + y * y) * (0.5f / x);
    // The cosine of the full arc angle is 1 - x/q. At bend 1 this sits at -1, where rounding could
    // push it outside the domain of acos and give NaN, so it is clamped first.
    const float alpha = std::acos(std::min(1.0f, std::max(-1.0f, 1.0f - x / q))) * 0.5f;
    const float rho = s.roundness;
    // The arc's midpoint is (q(1 - cos α), q sin α) and the chord's is (x/2, y/2). A roundness of
    // 1 takes the first, and values near 0 approach the second.
    const float a = f * (rho * (1.0f - std::cos(alpha)) * q + (1.0f - rho) * x * 0.5f);
    const float c = f * (rho * std::sin(alpha) * q + (1.0f - rho) * y * 0.5f) + w;

    const math::Vec3f p1 = p + n * w;
    const math::Vec3f p2 = p + t * a + n * c;
    const math::Vec3f p3 = p + t * (f * x) + n * (f * y + w);
    out[0] = math::Vec4f(p.x, p.y, p.z, r0);
    // The radii run linearly from base to tip in thirds: 0.25 and 0 give 0.25, 0.167, 0.083 and 0.
    out[1] = math::Vec4f(p1.x, p1.y, p1.z, r0 * 0.6666666f + r3 * 0.33333334f);
    out[2] = math::Vec4f(p2.x, p2.y, p2.z, r0 * 0.3333333f + r3 * 0.6666667f);
    out[3] = math::Vec4f(p3.x, p3.y, p3.z, r3);
}

Grass::Grass() = default;

// The bounds are recomputed after the arrays are released, so they no longer describe the old
// blades.
void Grass::clear()
{
    indices.release();
    points.release();
    normals.release();
    segmentUvs.release();
    updateBounds();
    dirty = true;
}

// Blades are gathered in temporary arrays sized for the case that no element drops out. The
// counter b advances only for kept blades, so the filled part is a prefix without gaps.
bool Grass::buildBlades(const BladeSettings& base, float centimetre, bool areaMapping, const ScatterOutput& e,
                        const ElementEvaluator& evaluate)
{
    const u64 n = e.points.size();
    // The loop indexes frames and UVs without checks, so 3 points need exactly 3 frames and 48 UV
    // pairs. The element limit also keeps the curve starts, at most four times the count, inside
    // 32 bits.
    if (e.frames.size() != n || e.uvs.size() != n * kHitUvChannels || n > kMaxGrassElements) {
        clear();
        return false;
    }
    if (n == 0) {
        clear();
        return true;
    }

    Vector<u32> starts;
    Vector<math::Vec4f> controls;
    Vector<math::Vec2f> bladeUvs;
    if (!starts.create(n) || !controls.create(n * 4) || (areaMapping && !bladeUvs.create(n))) {
        logDevInfo("Grass::createOrUpdate: no memory for %llu blades", static_cast<unsigned long long>(n));
        clear();
        return false;
    }

    BladeSettings fixed = base;
    fixed.clampShape();
    GrassRandom density(kDensityStream);
    GrassRandom lengths(kLengthStream);
    GrassRandom rotations(kRotationStream);
    u64 b = 0;
    for (u64 k = 0; k < n; ++k) {
        const math::Vec2f* uvs = &e.uvs[k * kHitUvChannels];
        // A fresh copy for each element, so values evaluated for one blade do not carry over to
        // the next.
        BladeSettings s = fixed;
        if (evaluate) {
            evaluate(s, k, e.points[k], uvs);
            // Evaluated inputs overwrite the clamped values, so the limits have to be applied
            // again before the shape is computed.
            s.clampShape();
        }
        // Every stream steps once per element, kept or not, so that the
        // blades that stay never move when others drop out.
        const float rRotation = rotations.nextFloat();
        const float rDensity = density.nextFloat();
        const float rLength = lengths.nextFloat();

        const ShadingFrame& frame = e.frames[k];
        // The draw spreads the rotation evenly around the set value, in turns. With rotation 0 and
        // variation 0.5 the range is a full circle, and a draw of 0.75 turns the blade by a
        // quarter turn.
        const float phi = ((2.0f * rRotation - 1.0f) * s.rotationVariation + s.rotation) * kTwoPi;
        math::Vec3f tangent = frame.tangent;
        rotateAroundAxis(tangent, frame.normal, phi);

        // The multiplier acts as the chance to survive. Draws lie in [0, 1), so 0 drops every
        // blade and 1 keeps them all; lowering it only removes blades.
        if (rDensity >= clampOr(s.densityMultiplier, 0.0f, 1.0f))
            continue;
        const float r = s.length * centimetre;
        const float v = s.lengthVariation;
        // Interpolates between (1 - v)·r and (1 + v)·r. A length of 10 with variation 0.5 runs
        // from 5 to 15, and a draw of 0.25 gives 7.5 before the multiplier. Zero, negative and NaN
        // lengths are skipped below.
        const float length = ((1.0f - rLength) * (r - v * r) + rLength * (1.0f + v) * r) * s.lengthMultiplier;
        if (!(length > 1e-6f))
            continue;

        bladeControlPoints(&controls[b * 4], e.points[k], frame.normal, tangent, length, s, centimetre);
        // A start is the index of the curve's first control point, not a blade number: the third
        // kept blade starts at 8.
        starts[b] = u32(b * 4);
        if (areaMapping)
            bladeUvs[b] = uvs[0];
        ++b;
    }

    indices.release();
    points.release();
    normals.release();
    segmentUvs.release();
    bool stored = true;
    // With no blade dropped the temporary arrays already have the right size and are moved.
    // Otherwise only the filled prefix is copied, so array sizes match the blade count. With none
    // kept, the arrays stay empty and the build still succeeds.
    if (b == n) {
        indices = static_cast<Vector<u32>&&>(starts);
        points = static_cast<Vector<math::Vec4f>&&>(controls);
        if (areaMapping)
            segmentUvs = static_cast<Vector<math::Vec2f>&&>(bladeUvs);
    } else if (b > 0) {
        stored = indices.assign(starts.begin(), starts.begin() + b) &&
                 points.assign(controls.begin(), controls.begin() + b * 4) &&
                 (!areaMapping || segmentUvs.assign(bladeUvs.begin(), bladeUvs.begin() + b));
    }
    if (!stored) {
        clear();
        return false;
    }
    logDevInfo("       nTotalBlades: %llu, nCurves: %llu, nVertices: %llu", static_cast<unsigned long long>(b),
               static_cast<unsigned long long>(b), static_cast<unsigned long long>(b * 4));
    updateBounds();
    dirty = true;
    return true;
}

bool Grass::createOrUpdate(const sdk::Path& path, const sdk::Node& node, const ScatterOutput& elements)
{
    logDevInfo("---> Grass::createOrUpdate");
    grassNode = node;
    flatBlades = inputNamed(node, "type").asString().compareNoCase(String("flat")) == 0;
    const bool areaMapping = inputNamed(node, "mapping").asString() == String("area");

    sdk::Scene scene = node.scene();
    const math::VecT<3, double> sc = scene ? scene.scale() : math::VecT<3, double>{1, 1, 1};
    // One hundredth divided by the mean scale: 0.01 units at scale 1, and 1 unit at scale 0.01.
    const float centimetre = float(0.03 / (sc.x + sc.y + sc.z));

    // The eleven settings that may be connected, with where each lands and
    // whether it is evaluated in single precision.
    struct Setting {
        const char* name;
        float BladeSettings::*field;
        bool single;
    };
    static const Setting kSettings[] = {
        {"densityMultiplier", &BladeSettings::densityMultiplier, true},
        {"length", &BladeSettings::length, true},
        {"lengthMultiplier", &BladeSettings::lengthMultiplier, true},
        {"lengthVariation", &BladeSettings::lengthVariation, true},
        {"baseRadius", &BladeSettings::baseRadius, false},
        {"tipRadius", &BladeSettings::tipRadius, false},
        {"stiffness", &BladeSettings::stiffness, false},
        {"bend", &BladeSettings::bend, false},
        {"roundness", &BladeSettings::roundness, false},
        {"rotation", &BladeSettings::rotation, true},
        {"rotationVariation", &BladeSettings::rotationVariation, true},
    };
    BladeSettings base;
    struct Connected {
        sdk::Input input;
        const Setting* setting;
    };
    // The entries point into the static settings table, which outlives them. A setting the node
    // lacks keeps its BladeSettings default.
    std::vector<Connected> connected;
    for (const Setting& s : kSettings) {
        sdk::Input input = inputNamed(node, s.name);
        if (!input)
            continue;
        if (input.connected())
            connected.push_back({input, &s});
        else
            base.*s.field = float(input.asReal());
    }

    ElementEvaluator evaluate;
    // Left empty when nothing is connected, so buildBlades skips the call per element. The
    // captures by reference hold because buildBlades uses the evaluator only while this function
    // runs.
    if (!connected.empty()) {
        evaluate = [&](BladeSettings& settings, u64, const math::Vec3f& point, const math::Vec2f* uvs) {
            const float position[3] = {point.x, point.y, point.z};
            for (const Connected& c : connected) {
                EvaluateContext context;
                context.initForElement(path, c.input, uvs, position, true);
                settings.*c.setting->field = c.setting->single ? context.evalFloat() : float(context.evalReal());
            }
        };
    }
    return buildBlades(base, centimetre, areaMapping, elements, evaluate);
}

} // namespace ox::tovra
