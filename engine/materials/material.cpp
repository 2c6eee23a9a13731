/*
 * Reads the inputs that material kinds share and gives default answers for the operations a kind
 * may override. parseNode turns node inputs into plain fields: opacity as a constant or a
 * connected input, a clamped priority, bevel settings and a UV channel. At a hit, beginShading
 * uses them to fill the record's coverage, lets adjustShadingFrame apply the normal input and bend
 * the normal, and only then expresses wo in the resulting frame. The sampling and evaluation
 * defaults add nothing, so a kind that scatters light has to override them. The shading methods
 * here write no field of the material, which lets threads share it.
 */
#include "engine/materials/material.h"

#include <cmath>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/rotation.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

constexpr i64 kPriorityLimit = 1000000;
// How far past perpendicular to wo a bent normal is turned: 0.1 degree.
constexpr float kBendAngle = 0.0017453293f;
constexpr float kSmallestNormalFloat = 1.17549435e-38f;

bool isMaterialNode(const sdk::Node& node) { return node.isTypeOf(String("material")); }

// x limited to at most 1; NaN gives 1.
float atMostOne(double x) { return x <= 1.0 ? static_cast<float>(x) : 1.0f; }

} // namespace

math::Vec3f usableNormal(const math::Vec3f& n)
{
    const float len2 = math::dot(n, n);
    if (len2 >= kSmallestNormalFloat)
        return n / std::sqrt(len2);
    // Too short to normalise (or NaN): the signed axis of the largest
    // component; ties go to x, then y.
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    // A zero vector ends here as +x, since all three magnitudes tie and 0 counts as positive. For
    // (0, -1e-30, 0) the squared length underflows to 0, yet the y test below still recovers the
    // direction as (0, -1, 0).
    if (ax >= ay && ax >= az)
        return math::Vec3f(n.x >= 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
    if (ay >= az)
        return math::Vec3f(0.0f, n.y >= 0.0f ? 1.0f : -1.0f, 0.0f);
    if (az >= 0.0f) // false only for NaN components
        return math::Vec3f(0.0f, 0.0f, n.z >= 0.0f ? 1.0f : -1.0f);
    return math::Vec3f(1.0f, 0.0f, 0.0f);
}

// Does not call parseNode, so until a kind's parse runs the fields hold their declared defaults.
// Other node types keep the default black id colour. Alpha is stored without the limit, and
// negative colour values pass through.
Material::Material(const sdk::Node& n) : node(n)
{
    if (isMaterialNode(node)) {
        const math::RgbaT<double> id = nodeInput(node, "id").asRgba(true);
        idColor = math::Vec4f(atMostOne(id.r), atMostOne(id.g), atMostOne(id.b), static_cast<float>(id.a));
    }
}

Material::~Material()
{
    opacityInput = sdk::Input();
    normalInput = sdk::Input();
    uvNode = sdk::Node();
    node = sdk::Node();
}

void Material::parseNode(const sdk::Node& source)
{
    // These resets come before the type test, so a node of another type ends up opaque and marked
    // dirty. Its priority, bevel and input fields keep whatever they held before.
    dirty = 1;
    contextFree = 0;
    constantOpacity = 1.0f;
    flags &= static_cast<u8>(~(kMaterialTranslucent | kMaterialClear));
    if (!isMaterialNode(source))
        return;

    // Clamped while still 64 bits wide: 4294967301 becomes 1000000, whereas narrowing it first
    // would wrap it to 5.
    const i64 p = nodeInput(source, "priority").asInt(true);
    priority = static_cast<i32>(p < -kPriorityLimit ? -kPriorityLimit : (p > kPriorityLimit ? kPriorityLimit : p));

    opacityInput = nodeInput(source, "opacity");
    // A connected input counts as translucent even if it evaluates to 1 everywhere, because its
    // value is known only at a hit. constantOpacity then stays 1.
    if (opacityInput.connected()) {
        flags |= kMaterialTranslucent;
    } else {
        // The input is a percentage: 25 gives 0.25 and sets the translucent bit, while 100 or 150
        // gives 1 and clears it. The bit follows the narrowed float, so a value that rounds to
        // 1.0f counts as opaque.
        const double x = opacityInput.asReal(true) * 0.01;
        // NaN gives 0.
        constantOpacity = x > 0.0 ? (x < 1.0 ? static_cast<float>(x) : 1.0f) : 0.0f;
        if (constantOpacity < 1.0f)
            flags |= kMaterialTranslucent;
        else
            flags &= static_cast<u8>(~kMaterialTranslucent);
    }

    // Cleared first, so a bevel that was removed or switched off since the last parse leaves
    // nothing behind.
    bevelRadius = 0.0f;
    bevelSamples = 0;
    bevelSelfOnly = 0;
    sdk::Scene scene = source.scene();
    const sdk::Node settings = scene ? scene.settings() : sdk::Node();
    const String bevelSwitch = nodeInput(settings, "bevel").asString(true);
    if (bevelSwitch.compareNoCase(String("disabled")) != 0) {
        const sdk::Node bevel = nodeInput(source, "bevel").asNode(true);
        if (bevel) {
            // Saturated to fit the u8 field: 300 becomes 255, where a bare cast would give 44.
            // With zero samples the radius stays 0 too.
            const u64 samples = nodeInput(bevel, "samples").asUInt(true);
            bevelSamples = static_cast<u8>(samples < 255 ? samples : 255);
            bevelSelfOnly = nodeInput(bevel, "interaction").asString(true).compareNoCase(String("self")) == 0 ? 1 : 0;
            if (bevelSamples != 0)
                bevelRadius = static_cast<float>(nodeInput(bevel, "radius").asReal(true) * 0.001);
        }
    }

    // Dropped before the environment test, so an environment node keeps no normal input and its
    // channel stays -1.
    normalInput = sdk::Input();
    uvNode = sdk::Node();
    uvChannel = -1;
    if (source.isTypeOf(String("environment")))
        return;
    const sdk::Input normal = nodeInput(source, "normal");
    const sdk::Input reflectance = nodeInput(source, "reflectance");
    // The normal input decides the channel when both are connected. Reflectance supplies only a
    // channel and leaves uvNode empty. A search that leaves -1 falls back to channel 0, while -2
    // (a named UV) is kept.
    if (normal.connected()) {
        normalInput = normal;
        const sdk::Node behind = normal.output().node();
        if (behind)
            uvNode = findUvSource(behind, uvChannel);
        if (uvChannel == -1)
            uvChannel = 0;
    } else if (reflectance.connected()) {
        const sdk::Node behind = reflectance.output().node();
        if (behind)
            findUvSource(behind, uvChannel);
        if (uvChannel == -1)
            uvChannel = 0;
    } else {
        uvChannel = 0;
    }
}

// ---- virtual operations --------------------------------------------------------

void Material::prepare() {}

bool Material::prepareWavelengths(const WavelengthSetTable*) { return false; }

bool Material::beginShading(ShadingRecord& record, RandomManager*, const math::Vec3f& wo,
                            const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32,
                            u8 skipBend)
{
    record.setIndices(etaNear, etaAfter);

    record.coverage = constantOpacity;
    // Without a context a connected opacity cannot be evaluated, and the coverage stays at
    // constantOpacity, which is 1 in that case.
    if (record.context && opacityInput.connected()) {
        record.context->setInput(opacityInput);
        record.context->setEvaluationMode(1, 0);
        record.coverage = record.context->evalUnitFloat();
    }

    // A detailWeight of 0 or less skips the normal input as well as the bend, so the side test
    // below sees the caller's frame.
    if (record.detailWeight > 0.0f && adjustShadingFrame(record.frame, record.context, wo, geometricNormal, skipBend))
        record.recordFlags |= kRecordNormalBent;

    // Measured after the frame was adjusted. With skipBend a mapped normal may still face away
    // from wo, and the hit is then refused here.
    const float c = math::dot(record.frame.normal, wo);
    // NaN fails too.
    if (!(c >= 1e-6f))
        return false;
    record.woLocal = math::Vec3f(math::dot(record.frame.tangent, wo), math::dot(record.frame.bitangent, wo), c);
    return true;
}

const void* Material::passThrough(Lanes8& outWeight, RandomManager*, double& outDistance, const Instance* instance,
                                  const math::Vec3f&, const Hit*, const ShadingFrame*, const math::Vec2f* uvChannels,
                                  const void* fallback, const void* preferred, const void*, float mode)
{
    // Only a negative mode asks to pass; NaN blocks as well.
    if (!(mode < 0.0f)) {
        outDistance = 0.0;
        outWeight = Lanes8::splat(0.0f);
        return nullptr;
    }
    // An opaque material returns without writing outWeight or outDistance, so callers must test
    // the returned pointer first.
    if (!translucent())
        return nullptr;
    float x = constantOpacity;
    if (opacityInput.connected()) {
        // Shared materials keep no per-thread state: a context of its own.
        EvaluateContext context(instance, uvChannels, true);
        context.setInput(opacityInput);
        context.setEvaluationMode(1, 0);
        x = context.evalUnitFloat();
    }
    const float through = 1.0f - x;
    // An opacity of 0.25 lets 0.75 through. The negated test also blocks on NaN.
    if (!(through >= 1e-9f))
        return nullptr;
    outDistance = 0.0;
    outWeight = Lanes8::splat(through);
    // With both pointers null the result is null although a weight was written, which a caller
    // reads as blocked.
    return preferred ? preferred : fallback;
}

bool Material::interiorMedium(Lanes8&, Lanes8&, ShadingRecord&) { return false; }

bool Material::interiorAbsorption(Lanes8&, EvaluateContext*, const WavelengthSet*) { return false; }

bool Material::interiorIor(Lanes8&, const Lanes8&, EvaluateContext*, const WavelengthSet*, u8) { return false; }

float Material::opacity(Lanes8& outTint, float, EvaluateContext* context, const WavelengthSet*, const Lanes8*,
                        const Lanes8*, u8)
{
    outTint[0] = -1.0f;
    if (context && opacityInput.connected()) {
        context->setInput(opacityInput);
        context->setEvaluationMode(1, 0);
        return context->evalUnitFloat();
    }
    return constantOpacity;
}

void Material::setupSampleD(void*, ShadingRecord&, double) {}

void Material::setupSample(ShadingRecord&, RandomManager*, double) {}

void Material::sample(BsdfSample& out, RandomManager&, ShadingRecord&) { out.pdf = 0.0f; }

void Material::sampleD(BsdfSampleD&, ShadingRecord&) {}

void Material::evaluate(EvaluationList&, ShadingRecord&, const math::Vec3f&, const math::Vec3f&) {}

void Material::evaluateD(EvaluationListD&, const math::Vec3d&, const math::Vec3d&, ShadingRecord&) {}

math::Vec4f Material::spareA() { return math::Vec4f(); }

math::Vec4f Material::spareB() { return math::Vec4f(); }

bool Material::albedo(Lanes8&, ShadingRecord&) { return false; }

float Material::clearFraction(EvaluateContext*) { return 0.0f; }

bool Material::isVolumetric() const { return false; }

void Material::fillMediumRecord(MediumRecord*, EvaluateContext*, const WavelengthSet*) {}

void Material::prefetchLanes(const WavelengthSet&) const {}

// ---- base services -------------------------------------------------------------

bool Material::adjustShadingFrame(ShadingFrame& frame, EvaluateContext* context, const math::Vec3f& wo,
                                  const math::Vec3f& geometricNormal, u8 skipBend) const
{
    math::Vec3f n;
    bool mapped = false;
    // uvNode only names the channel of the tangent frame: a normal driven by
    // solid patterns (flakes, scratches, a bump of a 3D pattern) reaches no UV
    // source and still bends the normal, in the frame of channel 0.
    if (context && normalInput.connected()) {
        // Normal maps read the frame they perturb.
        context->setShadingFrame(frame);
        context->setInput(normalInput);
        context->setEvaluationMode(0, 1);
        n = usableNormal(context->evalVec3());
        // The mapped normal is taken as it is here, even when it faces away from wo.
        if (skipBend) {
            frame = ShadingFrame::fromNormalTangent(n, frame.tangent);
            return false;
        }
        mapped = true;
    } else {
        if (skipBend)
            return false;
        n = frame.normal;
    }

    const float d = math::dot(n, wo);
    if (d >= 1e-6f) {
        if (mapped)
            frame = ShadingFrame::fromNormalTangent(n, frame.tangent);
        return false;
    }

    // wo lies below the normal: tilt it to the blend of the geometric and the
    // shading normal that is perpendicular to wo, then 0.1 degree past it
    // towards wo.
    const float g = math::dot(geometricNormal, wo);
    // t solves (1 - t) * g + t * d = 0, which makes m perpendicular to wo. With g = 0.5 and d =
    // -0.3, t is 0.625 and the terms are 0.1875 and -0.1875. When g and d nearly coincide the
    // division is unusable, and t = 0 picks the geometric normal.
    const float t = std::fabs(g - d) >= 1e-9f ? g / (g - d) : 0.0f;
    math::Vec3f m = geometricNormal * (1.0f - t) + n * t;
    const float mLen = std::sqrt(math::dot(m, m));
    // Degenerate blends fall back to the geometric normal.
    m = mLen > 1e-12f ? m / mLen : geometricNormal;
    // Turning about this axis moves m within the plane it spans with wo. From perpendicular, 0.1
    // degree gives a cosine of about 0.0017 for a unit wo, well above the 1e-6 that beginShading
    // asks for.
    const math::Vec3f a = math::cross(m, wo);
    const float aLen = std::sqrt(math::dot(a, a));
    if (!(aLen > 1e-12f)) {
        // wo along m: nothing to turn about; leave the frame (the caller's
        // side test decides).
        if (mapped)
            frame = ShadingFrame::fromNormalTangent(n, frame.tangent);
        return false;
    }
    math::Vec3f bent;
    math::rotateAxisAngle(bent, m, a / aLen, kBendAngle);
    frame = ShadingFrame::fromNormalTangent(bent, frame.tangent);
    return true;
}

bool Material::localDirectionD(math::Vec3d& out, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                               const ShadingRecord& record) const
{
    const ShadingFrame& f = record.frame;
    const math::Vec3d t(f.tangent.x, f.tangent.y, f.tangent.z);
    const math::Vec3d b(f.bitangent.x, f.bitangent.y, f.bitangent.z);
    const math::Vec3d n(f.normal.x, f.normal.y, f.normal.z);
    const math::Vec3d local(math::dot(t, wi), math::dot(b, wi), math::dot(n, wi));
    // Normalising makes the 1e-6 limits below independent of the length of wi and of rounding in
    // the f32 axes. A zero or NaN length is refused.
    const double len = std::sqrt(math::dot(local, local));
    if (!(len > 0.0))
        return false;
    // Written before the side tests, so out may hold a direction even when the result is false.
    out = local / len;
    const double z = out.z;
    if (z >= 1e-6) {
        if (!(lobeSides & kReflectSide))
            return false;
    } else if (!((lobeSides & kTransmitSide) && z < -1e-6)) {
        return false;
    }
    // The product is negative when the two surfaces disagree about the side: a geometric cosine of
    // -0.1 with z = 0.2 gives -0.02 and is refused, so light does not leak through the real
    // surface. A geometric cosine of exactly 0 is accepted.
    return math::dot(geometricNormal, wi) * z >= 0.0;
}

} // namespace ox::tovra
