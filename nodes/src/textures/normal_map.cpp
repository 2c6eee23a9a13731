// The normal map: a tangent-space normal decoded from a colour (a connected
// texture or the node's own image) and taken to world space through the
// tangent frame, or, under a projection other than Surface, through the face
// the projection picked. Prep measures once how the UV chain upstream turns
// the texture, and Eval turns the decoded normal back by that much.

#include <cmath>

#include "textures/bump_map.h"
#include "textures/file_texture.h"
#include "textures/texture_base.h"

namespace ox::nodes {

namespace {

constexpr double kTiny = 1e-12;
// 17 units of 2^-24: a step along U that survives float UV channels.
constexpr double kProbe = 1.0132789611816406e-06;
constexpr float kProbeU = 0.5000010132789612f;

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A context over sixteen UV channels of its own, for the Prep-time probe.
class ProbeCtx final : public EvalCtx {
public:
    u64 numUVs() const override { return 16; }
    const math::VecT<2, float>* uvs() const override { return m_uvs; }
    void setUVs(const math::VecT<2, float>*) override {}
    void fill(float u, float v)
    {
        for (auto& c : m_uvs)
            c = math::VecT<2, float>(u, v);
    }

private:
    math::VecT<2, float> m_uvs[16] = {};
};

Vec2 probeUv(const NormalMapRecord& r, ProbeCtx& ctx)
{
    if (r.uvCoordInput) {
        // Read through the output: the input's own getter answers a uvCoord
        // with the context's UV, whatever the chain does to it.
        if (const sdk::Output chain = r.uvCoordInput.output())
            return chain.asVec2(&ctx);
        return r.uvCoordInput.asVec2(true, &ctx);
    }
    return readUvCoord(r.uvCoord, &ctx);
}

// Minus the signed angle from +U to where the chain takes a step along U.
double measureUvRotation(const NormalMapRecord& r)
{
    ProbeCtx ctx;
    ctx.fill(0.5f, 0.5f);
    const Vec2 uv0 = probeUv(r, ctx);
    ctx.fill(kProbeU, 0.5f);
    const Vec2 uv1 = probeUv(r, ctx);
    const Vec2 b = uv1 - uv0;
    const Vec2 a(kProbe, 0);
    const double la = kProbe;
    const double lb = math::length(b);
    if (!(lb > 0) || !std::isfinite(lb))
        return 0;
    const double theta = 2 * std::atan2(math::length(b * la - a * lb), math::length(b * la + a * lb));
    return b.y < 0 ? theta : -theta;
}

Vec3 turnAboutZ(double angle, const Vec3& v)
{
    const Quat q(0, 0, std::sin(angle / 2), std::cos(angle / 2));
    return math::rotate(q, v);
}

Vec3 columnTimes(const Mat3& m, const Vec3& v)
{
    return Vec3(math::dot(m[0], v), math::dot(m[1], v), math::dot(m[2], v));
}

} // namespace

Vec3 decodeNormalColor(const Rgba& c, double strength, bool flipRed, bool flipGreen, bool fullRangeBlue)
{
    const double x = (2 * c.r - 1) * (flipRed ? -1 : 1) * strength;
    const double y = (1 - 2 * c.g) * (flipGreen ? -1 : 1) * strength;
    const double z = fullRangeBlue ? 0.5 * c.b : 2 * c.b - 1;
    return Vec3(x, y, z);
}

bool projectedNormalResult(const Vec3& t, const Vec3& n, i32 axis, double wAxis, i32 spaceKind, const Mat4& path,
                           Vec3& out)
{
    Vec3 nf, v;
    const bool positive = wAxis > 0;
    switch (axis) {
    case 0:
        nf = Vec3(positive ? 1 : -1, 0, 0);
        v = positive ? Vec3(t.z, t.x, -t.y) : Vec3(-t.z, -t.x, -t.y);
        break;
    case 1:
        nf = Vec3(0, positive ? 1 : -1, 0);
        v = positive ? Vec3(-t.x, t.z, -t.y) : Vec3(t.x, -t.z, -t.y);
        break;
    default:
        nf = Vec3(0, 0, positive ? 1 : -1);
        v = positive ? Vec3(t.x, -t.y, t.z) : Vec3(-t.x, -t.y, -t.z);
        break;
    }
    if (spaceKind != SpaceWorld) {
        const Mat3 rot = rotationOf(path);
        v = columnTimes(math::inverse(rot), v);
        nf = nf * rot;
    }
    const double len = math::length(v);
    // A decoded vector without a direction cannot replace the face's normal.
    if (!(len >= kTiny) || !std::isfinite(len))
        return false;
    out = v / len + n - nf;
    return true;
}

} // namespace ox::nodes

using namespace ox::nodes;
using ox::String;
namespace math = ox::math;

TOVRA_NODE_API bool normalMapInit(INode* node, void** userData)
{
    if (!node)
        return detail::reportNullInitNode();
    if (!userData)
        return false;
    if (!*userData) {
        auto* record = new (std::nothrow) NormalMapRecord();
        if (!record)
            return false;
        *userData = record;
    }
    NormalMapRecord& r = *static_cast<NormalMapRecord*>(*userData);
    if (!fileTextureInitRecord(node, r, true))
        return false;
    if (!(r.map.bind(node) && r.normal.bind(node) && r.tangentFrame.bind(node) && r.strength.bind(node) &&
          r.flipRed.bind(node) && r.flipGreen.bind(node) && r.fullRangeBlue.bind(node) && r.outNormal.bind(node)))
        return false;
    r.uvRotation = 0;
    r.normalConnected = r.mapConnected = 0;
    r.uvCoordInput = sdk::Input();
    return true;
}

TOVRA_NODE_API bool normalMapPrep(INode* node, void* userData)
{
    NormalMapRecord* r = recordPrep<NormalMapRecord>(node, userData);
    if (!r || !fileTexturePrepRecord(node, *r))
        return false;
    r->uvRotation = 0;
    r->normalConnected = r->normal.connected() ? 1 : 0;
    r->mapConnected = r->map.connected() ? 1 : 0;
    r->uvCoordInput = sdk::Input();
    if (r->mapConnected) {
        const sdk::Node source = sdk::Node(node).input(String("map")).output().node();
        const String uvName("uvCoord");
        if (source && source.hasInput(uvName))
            r->uvCoordInput = source.input(uvName);
    }
    r->uvRotation = measureUvRotation(*r);
    return true;
}

TOVRA_NODE_API bool normalMapEval(EvalCtx* ctx, void* out)
{
    const NormalMapRecord* r = evalRecord<NormalMapRecord>(ctx);
    if (!r)
        return false;
    if (!r->outNormal.is(ctx)) {
        if (!r->mapConnected)
            return fileTextureEvalRecord(ctx, *r, out);
        const Vec3 c = r->map.value(ctx);
        return writeTextureOutput(*r, ctx, Rgba(c.x, c.y, c.z, 1), out);
    }

    const double s = r->strength.value(ctx);
    const Mat3 frame = mapTangentFrame(r->tangentFrame, ctx);
    const Vec3 n0 = r->normalConnected ? r->normal.value(ctx) : frame[2];

    Vec3 c;
    if (r->mapConnected) {
        c = r->map.value(ctx);
    } else if (r->outVector.output) {
        const EvalCtx::DataScope scope(ctx, r);
        if (!r->outVector.output->asVec3(&c, ctx))
            c = Vec3(0, 0, 0);
    }
    // Black is what a missing image gives: no normal in it.
    if (std::fabs(c.x) < kTiny && std::fabs(c.y) < kTiny && std::fabs(c.z) < kTiny)
        return writeOut(out, n0);

    const Mat4 path = ctx->pathTransform();
    const bool mirrored = isMirrored(path);
    Vec3 t = decodeNormalColor(Rgba(c.x, c.y, c.z, 1), s, r->flipRed.value(ctx), r->flipGreen.value(ctx),
                               r->fullRangeBlue.value(ctx));

    Vec3 result;
    if (r->projectionKind == ProjectionSurface) {
        double rot = r->uvRotation;
        if (mirrored) {
            rot = -rot;
            t.y = -t.y;
        }
        t = turnAboutZ(rot, t);
        const Mat3 columns = inverseTranspose(frame);
        result = columns[0] * t.x + columns[1] * t.y + columns[2] * t.z;
    } else {
        const Mat4 m = r->spaceKind == SpaceWorld ? Mat4::identity() : path;
        const TextureProjection face = dominantNormalAxis(m, frame[2]);
        t = turnAboutZ(r->uvRotation, t);
        const double wAxis = face.normal[face.axis];
        // A decoded vector without a direction leaves the normal unperturbed.
        if (!projectedNormalResult(t, frame[2], face.axis, wAxis, r->spaceKind, path, result))
            return writeOut(out, n0);
    }
    if (r->normalConnected)
        result = result + n0;
    if (!finite(result))
        result = n0;
    return writeOut(out, result);
}

TOVRA_NODE_API bool normalMapFree(INode* node, void** userData) { return recordFree<NormalMapRecord>(node, userData); }
