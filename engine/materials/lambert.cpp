/*
 * Turns a colour, constant or evaluated at the hit, into reflectance lanes and samples and
 * evaluates a cosine lobe with them. The parse comes first, then prepare reads a constant colour,
 * then prepareWavelengths converts it once per wavelength set and decides whether hits may take
 * the short start. At a hit, beginShading writes the lanes into the record; sampling, evaluation
 * and albedo only read them there, so they need a beginShading that returned true.
 */
#include "engine/materials/lambert.h"

#include <cmath>
#include <typeinfo>

#include <ox/sin_cos.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// The same literal as in evaluateCosineLobe, so a sampled direction and its evaluation agree on
// the pdf up to rounding.
constexpr float kInvPi = 0.31830987f;
constexpr double kPi = 3.141592653589793;
constexpr i64 kPriorityLimit = 1000000;

// The cast is unchecked: the record must have been given stateSize bytes, or the reflectance lies
// outside it.
MaterialLambert::Record& lambertRecord(ShadingRecord& record) { return static_cast<MaterialLambert::Record&>(record); }

} // namespace

MaterialLambert::MaterialLambert(const sdk::Node& n) : Material(n)
{
    parseNode(math::Vec3f(0.0f, 0.0f, 0.0f));
}

MaterialLambert::~MaterialLambert() { reflectanceInput = sdk::Input(); }

bool MaterialLambert::parseNode(const math::Vec3f& defaultColour)
{
    // The kept lanes belong to the colour read before this parse.
    reflectanceCache_.clear();
    reflectanceInput = nodeInput(node, "reflectance");
    reflectanceRgb = defaultColour;
    Material::parseNode(node);
    // Clamped as i64 before narrowing, so a large value cannot wrap: 5000000000 becomes 1000000.
    // The lower limit also keeps a Lambert above kBooleanPriority.
    const i64 p = nodeInput(node, "priority").asInt(true);
    priority = static_cast<i32>(p < -kPriorityLimit ? -kPriorityLimit : (p > kPriorityLimit ? kPriorityLimit : p));
    minSmoothness = 0.0f;
    maxSmoothness = 0.0f;
    lobeSides = kReflectSide;
    lobeCount = 1;
    stateSize = sizeof(Record);
    return true;
}

void MaterialLambert::prepare()
{
    // A connected input leaves reflectanceRgb at the parse's default; its colour is read per hit
    // in convertReflectance.
    if (reflectanceInput && !reflectanceInput.connected()) {
        const math::RgbaT<double> c = reflectanceInput.asRgba(true);
        reflectanceRgb = math::Vec3f(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b));
    }
    // The colour may just have changed, so the lanes and the short start are both withdrawn until
    // prepareWavelengths runs again. That call relies on laneKind, which is 1 for exactly this
    // class and 0 for a derived one.
    reflectanceCache_.clear();
    contextFree = 0;
    laneKind = typeid(*this) == typeid(MaterialLambert) ? 1 : 0;
    flags |= kMaterialPrepared;
}

bool MaterialLambert::prepareWavelengths(const WavelengthSetTable* table)
{
    reflectanceCache_.clear();
    contextFree = 0;
    // Nothing can be kept without a table or with a colour that varies per hit; contextFree stays
    // 0 and hits take beginEvaluated.
    if (table == nullptr || (reflectanceInput && reflectanceInput.connected()))
        return false;
    const math::Vec3f rgb = reflectanceRgb;
    const bool kept = reflectanceCache_.fill(*table, [rgb](const WavelengthSet& set) {
        return lanesClamp(reflectanceLanes(set, rgb.x, rgb.y, rgb.z), 0.0f, 1.0f);
    });
    // With the colour constant and neither opacity nor normal connected,
    // nothing of a hit is evaluated (a derived kind may evaluate more).
    contextFree = laneKind == 1 && kept && !opacityInput.connected() && !normalInput.connected() ? 1 : 0;
    return kept;
}

// The lanes of the colour (the input's when connected), clamped per lane
// after the spectral conversion, not before.
void MaterialLambert::convertReflectance(ShadingRecord& record) const
{
    float rgb[3] = {reflectanceRgb.x, reflectanceRgb.y, reflectanceRgb.z};
    // Without a context even a connected input falls back to the constant colour.
    if (record.context && reflectanceInput.connected()) {
        record.context->setInput(reflectanceInput);
        record.context->setEvaluationMode(0, 0);
        record.context->evalRgb(rgb);
    }
    // Dereferences wavelengths, so callers must have refused a record without them.
    lambertRecord(record).reflectance =
        lanesClamp(reflectanceLanes(*record.wavelengths, rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f);
}

bool MaterialLambert::beginEvaluated(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                                     const math::Vec3f& geometricNormal, const Lanes8* etaNear,
                                     const Lanes8* etaAfter, i32 tag, u8 skipBend)
{
    if (!Material::beginShading(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend))
        return false;
    // Without wavelengths there is nothing to shade (a blend marks inactive
    // sub-records so).
    if (!record.wavelengths)
        return false;
    // A constant colour's lanes were converted per set when the render was
    // prepared.
    if (const Lanes8* cached = reflectanceCache_.find(*record.wavelengths)) {
        lambertRecord(record).reflectance = *cached;
        return true;
    }
    convertReflectance(record);
    return true;
}

// A context-free material does the base's start itself: opacity and normal
// are not connected, so the coverage is the constant and the frame changes
// only when wo lies below the normal and the bend applies. The generic
// start gives the whole record: the indices, the inline start, then
// woLocal's x and y in the frame it left.
bool MaterialLambert::beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                                   const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter,
                                   i32 tag, u8 skipBend)
{
    if (contextFree == 0)
        return beginEvaluated(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend);
    // beginConstant does not read the indices, so they are stored here for the record's other
    // readers.
    record.setIndices(etaNear, etaAfter);
    if (!beginConstant(record, wo, geometricNormal, etaNear, etaAfter, skipBend))
        return false;
    // Done after beginConstant because a bend may have replaced the frame; z was already written
    // from the final one.
    record.woLocal.x = math::dot(record.frame.tangent, wo);
    record.woLocal.y = math::dot(record.frame.bitangent, wo);
    return true;
}

bool MaterialLambert::beginRare(ShadingRecord& record, const math::Vec3f& wo, const math::Vec3f& geometricNormal,
                                u8 skipBend, bool bend)
{
    if (bend) {
        // Bending changes the normal, so the cosine is taken again; a wo that is still below 1e-6,
        // or NaN, ends the hit.
        if (adjustShadingFrame(record.frame, record.context, wo, geometricNormal, skipBend))
            record.recordFlags |= kRecordNormalBent;
        const float c = math::dot(record.frame.normal, wo);
        if (!(c >= 1e-6f))
            return false;
        record.woLocal.z = c;
        if (!record.wavelengths)
            return false;
        // Only the bend path looks here: it left beginConstant before the lookup, while the other
        // path comes because that lookup missed.
        if (const Lanes8* cached = reflectanceCache_.find(*record.wavelengths)) {
            lambertRecord(record).reflectance = *cached;
            return true;
        }
    } else if (!record.wavelengths) {
        return false;
    }
    convertReflectance(record);
    return true;
}

void sampleCosineLobe(BsdfSample& out, const math::Vec2f& u, const Lanes8& weight, ShadingRecord& record)
{
    // Taking the root of a uniform number makes the density proportional to the cosine. For u =
    // (0.36, 0.25), c is 0.8 and s is 0.6, a quarter turn gives direction (0.6, 0, 0.8), and the
    // pdf is 0.8/pi, about 0.255.
    const float c = std::sqrt(1.0f - u.x);
    // NaN fails too.
    if (!(c >= 1e-6f)) {
        // The other fields keep their old contents, so a caller must test the pdf before reading
        // them.
        out.pdf = 0.0f;
        return;
    }
    const float s = std::sqrt(u.x);
    float sinPhi, cosPhi;
    math::sinCosTurn(u.y, sinPhi, cosPhi);
    out.pdf = c * kInvPi;
    out.weight = weight;
    out.direction = math::Vec3f(sinPhi * s, cosPhi * s, c);
    out.enteredSide = nullptr;
    out.specularity = 0.0f;
    out.lobe = kAllLanes;
    out.record = &record;
}

void MaterialLambert::sampleWith(BsdfSample& out, const math::Vec2f& u, ShadingRecord& record) const
{
    sampleCosineLobe(out, u, lambertRecord(record).reflectance, record);
}

void MaterialLambert::sample(BsdfSample& out, RandomManager& random, ShadingRecord& record)
{
    sampleWith(out, random.sampleFloat2(), record);
}

bool sampleLambertD(BsdfSampleEntryD& out, const math::Vec3d& woLocal, const Lanes8& lanes, double u1, double u2)
{
    const double c = std::sqrt(1.0 - u1);
    if (!(c >= 1e-6))
        return false;
    const double s = std::sqrt(u1);
    const double phi = 2.0 * kPi * u2;
    out.pdf = c / kPi;
    // The pdf of drawing wo from the sampled direction depends on wo's cosine alone, and the
    // colour is the same both ways.
    out.reversePdf = woLocal.z / kPi;
    out.weight = lanes;
    out.reverseWeight = lanes;
    out.direction = math::Vec3d(std::sin(phi) * s, std::cos(phi) * s, c);
    out.enteredSide = nullptr;
    out.specularity = 0.0f;
    out.lobe = kAllLanes;
    return true;
}

void MaterialLambert::sampleD(BsdfSampleD& out, ShadingRecord& record)
{
    // The negated test also refuses a NaN cosine; the list is then left as it was.
    if (out.frontOnly && !(record.woLocal.z >= 1e-6f))
        return;
    BsdfSampleEntryD e{};
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    // The two random numbers come with the output list, not from a RandomManager as in the float
    // family.
    if (!sampleLambertD(e, wo, lambertRecord(record).reflectance, out.random[0], out.random[1]))
        return;
    e.record = &record;
    out.append(e);
}

void MaterialLambert::evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                               const math::Vec3f& geometricNormal)
{
    evaluateCosineLobe(list, record, wi, geometricNormal, lobeSides, lambertRecord(record).reflectance);
}

void MaterialLambert::evaluateD(EvaluationListD& list, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                                ShadingRecord& record)
{
    const double woZ = record.woLocal.z;
    const double w = list.frontOnly ? woZ : std::fabs(woZ);
    if (!(w >= 1e-6))
        return;
    math::Vec3d local;
    if (!localDirectionD(local, wi, geometricNormal, record))
        return;
    const double z = local.z;
    const double p = z / kPi;
    const double q = woZ / kPi;
    // The pdf tests are stricter than the cosine test: z = 2e-6 passes, but p is about 6.4e-7 and
    // is refused. Since q keeps woZ's sign, an outgoing direction below the surface adds nothing,
    // whatever frontOnly says.
    if (!(z >= 1e-6) || !(p >= 1e-6) || !(q >= 1e-6))
        return;
    const Lanes8& r = lambertRecord(record).reflectance;
    list.append(EvaluationEntryD{p, q, r, r, &record, 0.0f});
}

bool MaterialLambert::albedo(Lanes8& out, ShadingRecord& record)
{
    // The cosine lobe integrates to 1 over the hemisphere, so the reflectance is the exact albedo
    // and needs no estimate.
    out = lambertRecord(record).reflectance;
    return true;
}

} // namespace ox::tovra
