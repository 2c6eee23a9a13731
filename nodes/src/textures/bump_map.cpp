// The bump map: a height, from a connected texture or from the node's own
// image, turned into a shading normal by finite differences one texel along
// U and one along V. Prep walks the texture chain upstream of `map` once for
// the texel size and the stretch of the UV chain; Eval samples the height
// three times under a local copy of the UV channels and puts the context back
// as it found it.

#include "textures/bump_map.h"

#include <cmath>

#include "textures/file_texture.h"

namespace ox::nodes {

namespace {

// Magnitudes below this count as zero, both in the guards ahead of divisions and in the test for a
// resolution that has not been found yet.
constexpr double kTiny = 1e-12;
constexpr double kDefaultResolution = 2048;
// An upstream chain longer than this is taken to loop back on itself.
constexpr int kMaxChain = 256;

bool tiny(double x) { return std::fabs(x) < kTiny; }
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Expands along the first row; d3 takes the three rows and three columns that remain and returns
// the determinant of that 3x3 minor.
double det4(const Mat4& m)
{
    const auto d3 = [&](int r0, int r1, int r2, int c0, int c1, int c2) {
        return m[r0][c0] * (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) -
               m[r0][c1] * (m[r1][c0] * m[r2][c2] - m[r1][c2] * m[r2][c0]) +
               m[r0][c2] * (m[r1][c0] * m[r2][c1] - m[r1][c1] * m[r2][c0]);
    };
    return m[0][0] * d3(1, 2, 3, 1, 2, 3) - m[0][1] * d3(1, 2, 3, 0, 2, 3) + m[0][2] * d3(1, 2, 3, 0, 1, 3) -
           m[0][3] * d3(1, 2, 3, 0, 1, 2);
}

// The derived values live in the record's tail, in this order.
enum BumpSlot { kResX, kResY, kScaleX, kScaleY, kStepX, kStepY, kSceneScale };
enum BumpFlag { kNormalConnected, kMapConnected };

// Must fill the same slots that bumpDerived reads back: Prep hands its results to Eval only
// through this array.
void storeDerived(BumpMapRecord& r, const BumpDerived& d)
{
    r.derived[kResX] = d.resolution.x;
    r.derived[kResY] = d.resolution.y;
    r.derived[kScaleX] = d.uvScale.x;
    r.derived[kScaleY] = d.uvScale.y;
    r.derived[kStepX] = d.texelStep.x;
    r.derived[kStepY] = d.texelStep.y;
    r.derived[kSceneScale] = d.sceneScale;
}

// A resolution of (0, 0) means "not found yet" to the search in Prep, while the scales start at 1
// so that factors can be multiplied in.
void resetDerived(BumpMapRecord& r)
{
    BumpDerived d;
    d.resolution = Vec2(0, 0);
    d.uvScale = Vec2(1, 1);
    d.texelStep = Vec2(0, 0);
    d.sceneScale = 1;
    storeDerived(r, d);
    r.flags[kNormalConnected] = r.flags[kMapConnected] = 0;
}

bool bindOwn(INode* node, BumpMapRecord& r)
{
    return r.map.bind(node) && r.normal.bind(node) && r.tangentFrame.bind(node) && r.strength.bind(node) &&
           r.outNormal.bind(node);
}

// The height at the context's current UVs and position.
double heightAt(const BumpMapRecord& r, EvalCtx* ctx)
{
    // A connected map wins over the node's own image, and a failed read of that image counts as
    // height 0, which is flat.
    if (r.flags[kMapConnected])
        return r.map.value(ctx);
    if (!r.outAverage.output)
        return 0;
    const EvalCtx::DataScope scope(ctx, &r);
    double h = 0;
    return r.outAverage.output->asReal(&h, ctx) ? h : 0.0;
}

Vec3 rowTimes(const Vec3& v, const Mat3& m) { return v * m; }

} // namespace

// Divides row i by the i-th scale, leaving the rotation. If one scale is near zero the division
// would blow up, so the whole result falls back to identity.
Mat3 rotationOf(const Mat4& m)
{
    const Vec3 s = math::scaleOf(m);
    if (tiny(s.x) || tiny(s.y) || tiny(s.z))
        return Mat3::identity();
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[i][j] / s[i];
    return r;
}

// A negative determinant means the transform flips handedness. The negated test also counts a NaN
// determinant as mirrored.
bool isMirrored(const Mat4& m) { return !(det4(m) >= 0); }

// Carries normals correctly through a frame that is skewed or not unit length; for an orthonormal
// frame it gives the frame back.
Mat3 inverseTranspose(const Mat3& f) { return math::transpose(math::inverse(f)); }

Mat3 mapTangentFrame(const InMat3& binding, EvalCtx* ctx)
{
    if (binding.connected() || !ctx)
        return binding.value(ctx);
    return ctx->tangentFrame();
}

BumpDerived bumpDerived(const BumpMapRecord& r)
{
    BumpDerived d;
    d.resolution = Vec2(r.derived[kResX], r.derived[kResY]);
    d.uvScale = Vec2(r.derived[kScaleX], r.derived[kScaleY]);
    d.texelStep = Vec2(r.derived[kStepX], r.derived[kStepY]);
    d.sceneScale = r.derived[kSceneScale];
    return d;
}

// Each axis is handled alone and by magnitude, so a negative repeat stretches like a positive one.
// From a scale of 1, a repeat of 4 gives 4, and dividing by a coverage of 0.5 then gives 8.
Vec2 stretchUvScale(const Vec2& scale, const Vec2& factor, bool divide)
{
    Vec2 out = scale;
    for (int i = 0; i < 2; ++i) {
        const double f = std::fabs(factor[i]);
        // A zero (or unreadable) axis would make the slope infinite or NaN.
        if (!(f >= kTiny) || !std::isfinite(f))
            continue;
        out[i] = divide ? out[i] / f : out[i] * f;
    }
    return out;
}

// Replaces only the unusable axis: (0, 512) becomes (2048, 512). The result can be inverted
// without dividing by zero.
Vec2 usableResolution(const Vec2& resolution)
{
    Vec2 out = resolution;
    for (int i = 0; i < 2; ++i)
        if (!(out[i] >= kTiny) || !std::isfinite(out[i]))
            out[i] = kDefaultResolution;
    return out;
}

Vec2 bumpSlope(double h0, double hU, double hV, double strength, const Vec2& uvScale)
{
    const double k = strength * strength * (strength * 10);
    double du = (h0 - hU) / uvScale.x * k;
    double dv = (h0 - hV) / uvScale.y * k;
    if (!std::isfinite(du))
        du = 0;
    if (!std::isfinite(dv))
        dv = 0;
    return Vec2(du, dv);
}

} // namespace ox::nodes

using namespace ox::nodes;
using ox::String;
namespace math = ox::math;

TOVRA_NODE_API bool bumpMapInit(INode* node, void** userData)
{
    if (!node)
        return detail::reportNullInitNode();
    if (!userData)
        return false;
    // An existing record is reused. A new one is stored in userData before the binding below, so
    // it stays reachable there if a later step fails.
    if (!*userData) {
        auto* record = new (std::nothrow) BumpMapRecord();
        if (!record)
            return false;
        *userData = record;
    }
    BumpMapRecord& r = *static_cast<BumpMapRecord*>(*userData);
    // The map always reads its own image when nothing drives `map`.
    if (!fileTextureInitRecord(node, r, true))
        return false;
    if (!bindOwn(node, r))
        return false;
    resetDerived(r);
    return true;
}

TOVRA_NODE_API bool bumpMapPrep(INode* node, void* userData)
{
    BumpMapRecord* r = recordPrep<BumpMapRecord>(node, userData);
    if (!r || !fileTexturePrepRecord(node, *r))
        return false;
    // The walk below multiplies into the stored scales, so without this reset a second Prep would
    // compound the factors of the first.
    resetDerived(*r);
    r->flags[kNormalConnected] = r->normal.connected() ? 1 : 0;
    r->flags[kMapConnected] = r->map.connected() ? 1 : 0;

    BumpDerived d = bumpDerived(*r);
    const sdk::Node self(node);
    if (r->flags[kMapConnected]) {
        const String mapName("map"), uvName("uvCoord"), repeatName("repeat"), coverageName("coverage"),
            resName("outRes");
        sdk::Node at = self.input(mapName).output().node();
        // A node with neither input ends the walk before its repeat, coverage or outRes is looked
        // at.
        for (int hop = 0; at && hop < kMaxChain && (at.hasInput(mapName) || at.hasInput(uvName)); ++hop) {
            if (at.hasInput(repeatName, AttrType::Vec2))
                d.uvScale = stretchUvScale(d.uvScale, at.input(repeatName).asVec2(true, nullptr), false);
            if (at.hasInput(coverageName, AttrType::Vec2))
                d.uvScale = stretchUvScale(d.uvScale, at.input(coverageName).asVec2(true, nullptr), true);
            // The first upstream node that reports a resolution wins; one nonzero axis is enough
            // to stop looking.
            if (tiny(d.resolution.x) && tiny(d.resolution.y) && at.hasOutput(resName, AttrType::Vec2))
                d.resolution = at.output(resName).asVec2(nullptr);
            // On a node that has both inputs only `map` is followed; if that is unconnected, the
            // walk ends there even when uvCoord is connected.
            const sdk::Input next = at.hasInput(mapName) ? at.input(mapName) : at.input(uvName);
            at = next && next.connected() ? next.output().node() : sdk::Node();
        }
    }
    if (tiny(d.resolution.x) && tiny(d.resolution.y) && r->outRes.output) {
        Vec2 own;
        if (r->outRes.output->asVec2(&own, nullptr))
            d.resolution = own;
    }
    // Also an axis left at zero by an upstream resolution such as (0, 512).
    d.resolution = usableResolution(d.resolution);
    d.texelStep = Vec2(1 / d.resolution.x, 1 / d.resolution.y);
    if (const sdk::Scene scene = self.scene()) {
        const Vec3 s = scene.scale();
        const double mean = (s.x + s.y + s.z) * 0.3333333333333333;
        // A scene scale of zero would put the offset samples at infinity.
        d.sceneScale = std::isfinite(mean) && !tiny(mean) ? mean : 1.0;
    }
    storeDerived(*r, d);
    return true;
}

TOVRA_NODE_API bool bumpMapEval(EvalCtx* ctx, void* out)
{
    const BumpMapRecord* r = evalRecord<BumpMapRecord>(ctx);
    if (!r)
        return false;
    if (!r->outNormal.is(ctx)) {
        if (!r->flags[kMapConnected])
            return fileTextureEvalRecord(ctx, *r, out);
        // With a connected map the other outputs show the plain height, as grey with the same
        // value in alpha.
        const double e = r->map.value(ctx);
        return writeTextureOutput(*r, ctx, Rgba(e, e, e, e), out);
    }

    const Mat3 frame = mapTangentFrame(r->tangentFrame, ctx);
    const Vec3 n0 = r->flags[kNormalConnected] ? r->normal.value(ctx) : frame[2];
    // This pointer is kept to restore the context later, and the offset arrays below hold exactly
    // 16 entries, so any other count returns the unbumped normal.
    const math::VecT<2, float>* uv = ctx->uvs();
    if (!uv || ctx->numUVs() != 16)
        return writeOut(out, n0);

    const BumpDerived d = bumpDerived(*r);
    const double s = r->strength.value(ctx);
    const Mat4 path = ctx->pathTransform();
    const bool mirrored = isMirrored(path);
    const bool surface = r->projectionKind == ProjectionSurface;
    Vec3 tangent = frame[0], bitangent = frame[1];
    // The offsets are added to the local position, so the directions are turned back by the
    // inverse of the path's rotation. Its scale is left out and does not alter the offset length.
    if (!surface) {
        const Mat3 back = math::inverse(rotationOf(path));
        tangent = rowTimes(tangent, back);
        bitangent = rowTimes(bitangent, back);
    }

    const Pos3 local = ctx->localPosition();
    math::VecT<2, float> shifted[16];
    // Handed over once, before it is filled, and refilled for V without another call: the sampling
    // relies on the context reading this array in place.
    ctx->setUVs(shifted);

    for (int k = 0; k < 16; ++k)
        shifted[k] = math::VecT<2, float>(static_cast<float>(double(uv[k].x) + d.texelStep.x), uv[k].y);
    // The position moves along with the UVs, so heights that depend on position change too. At
    // 2048 texels and a scene scale of 2 the offset is 1/4096 of the tangent.
    ctx->setLocalPosition(local + tangent * (d.texelStep.x / d.sceneScale));
    const double hU = heightAt(*r, ctx);

    for (int k = 0; k < 16; ++k)
        shifted[k] = math::VecT<2, float>(uv[k].x, static_cast<float>(double(uv[k].y) + d.texelStep.y));
    // Built from the saved position and UVs rather than the U sample's, so the two offsets do not
    // add up.
    ctx->setLocalPosition(local + bitangent * (d.texelStep.y / d.sceneScale));
    const double hV = heightAt(*r, ctx);

    // Must come before the h0 sample, which needs the unshifted context, and before returning,
    // since `shifted` dies with this function.
    ctx->setUVs(uv);
    ctx->setLocalPosition(local);
    const double h0 = heightAt(*r, ctx);

    Vec2 slope = bumpSlope(h0, hU, hV, s, d.uvScale);
    if (surface && mirrored)
        slope.y = -slope.y;

    // With an identity frame and a slope of (0.125, 0) the sum is (0.125, 0, 0.5): the normal
    // leans towards the side where the height falls. The length is not normalised here.
    const Mat3 columns = inverseTranspose(frame);
    Vec3 result = columns[0] * slope.x + columns[1] * slope.y + columns[2] * 0.5;
    if (r->flags[kNormalConnected])
        result = result + n0;
    // A degenerate frame gives nothing usable: keep the normal as it was.
    if (!finite(result))
        result = n0;
    return writeOut(out, result);
}

TOVRA_NODE_API bool bumpMapFree(INode* node, void** userData) { return recordFree<BumpMapRecord>(node, userData); }
