/*
 * Shades a surface that has one lobe, chosen by node type: microfacet, Oren-Nayar or random-walk
 * subsurface. parse reads the inputs, prepare picks the lobe and sizes the per-sample state, and
 * beginShading builds that lobe's context directly behind the ShadingRecord, where sampling,
 * evaluation and albedo find it again. These calls have to come in that order, because the context
 * is cast to the type that innerBsdf implies. In double precision, sampling and evaluation of the
 * microfacet lobe share reflectionD and reflectChance, so that both give a direction the same
 * density.
 */
#include "engine/materials/substrate.h"

#include <cmath>
#include <new>
#include <numbers>

#include "engine/bsdf/bsdf_tables.h"
#include "engine/bsdf/microfacet_lobe.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/materials/lobe_frame.h"
#include "engine/materials/lambert.h"
#include "engine/materials/medium_record.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// Bound on a node's priority in both directions, well inside the range of i32.
constexpr i64 kPriorityLimit = 1000000;

Lanes8 lanesOf(const float v[8])
{
    Lanes8 out;
    for (int k = 0; k < kLaneCount; ++k)
        out[k] = v[k];
    return out;
}

// The microfacet reflection of the double family through h: X the direction
// whose density is wanted, Y the given one (both in the lobe frame). pdf[0] is
// the density of X given Y, pdf[1] the reverse; fwd and rev the two weights.
// The energy compensation is applied (cosine-weighted loss for a conductor,
// the dielectric's own table for a dielectric); m is the probability of
// choosing the reflection (1 for a conductor): the densities take it as a
// factor, the single-scattering weights as a divisor; mReverse is that
// probability for the reverse direction, which the reverse density and
// weight take. False when the density vanishes.
bool reflectionD(const BsdfMSA& bsdf, double pdf[2], float fwd[8], float rev[8], const Lanes8& F,
                 const math::Vec3d& X, const math::Vec3d& Y, const math::Vec3d& h, const MsaLobeContext& lobe,
                 double m, double mReverse)
{
    MicrofacetGGX::evalReflection(pdf, fwd, rev, F.data(), X.data(), Y.data(), h.data(), lobe.roughness);
    // The reverse density may be 0, the forward one may not, since the sample is drawn with it.
    // NaN fails both tests.
    if (!(pdf[0] >= 1e-6) || !(pdf[1] >= 0.0))
        return false;
    if (mReverse != m) {
        // The compensation divides both weights by m; the reverse one is
        // chosen with its own probability.
        const float k = static_cast<float>(m / mReverse);
        for (int l = 0; l < kLaneCount; ++l)
            rev[l] *= k;
    }
    float scale[2] = {1.0f, 1.0f};
    // A conductor is compensated by its reflectance at normal incidence, taken from its own index
    // and absorption. A dielectric needs the indices of both sides on the hero lane.
    if (bsdf.ggx.dielectric == 0) {
        Lanes8 f0;
        conductorF0(f0, lobe.ownEta, lobe.ownKappa);
        reflectCompensation(scale, fwd, rev, pdf[0], pdf[1], f0.data(), X.data(), Y.data(), lobe.roughness, false,
                            true);
    } else {
        const int lane = lobe.lane & 7;
        dielectricCompensation(scale, fwd, rev, X.data(), Y.data(), lobe.roughness, (*lobe.outerEta)[lane],
                               (*lobe.innerEta)[lane], bsdf.ownIor, static_cast<float>(1.0 / m), false,
                               bsdf.multiScattering);
    }
    // The choice probabilities go in last, since the compensation works on the plain densities.
    // The product can fall under the threshold even if the plain density passed, hence the second
    // test.
    pdf[0] *= scale[0] * m;
    pdf[1] *= scale[1] * mReverse;
    return pdf[0] >= 1e-6;
}

// The probability that a dielectric reflects the direction w (lobe frame) at
// the normal h, given the Fresnel lanes there: the remapped Fresnel mean,
// except where no refraction leaves below the surface (total internal
// reflection on the hero lane, or a refracted direction that would point
// up). There the normal reflects with certainty: choosing the refraction
// and then reflecting after all would count such a normal's reflection
// twice (once divided by the chance, once whole), and evaluation would not
// know the density the sampler gave it. An index-matched interface passes
// light straight on and keeps the Fresnel mean.
double reflectChance(const Lanes8& F, const math::Vec3d& w, const math::Vec3d& h, const MsaLobeContext& lobe)
{
    const double m = clampChoiceProbability(F.mean());
    const int lane = lobe.lane & 7;
    const double etaI = (*lobe.outerEta)[lane];
    const double etaT = (*lobe.innerEta)[lane];
    // Comes before the refraction test: with equal indices the light goes straight on, so no bent
    // direction has to be checked.
    if (std::fabs(etaI - etaT) <= 1e-6)
        return m;
    const double eta = etaI / etaT;
    const double c = dotD(w, h);
    // Example: from index 1.5 to 1 with c = 0.6, k = 1 - 0.64 x 2.25 = -0.44, so the function
    // returns 1.
    const double k = 1.0 - (1.0 - c * c) * eta * eta;
    if (!(k >= 0.0))
        return 1.0;
    const math::Vec3d t = h * (c * eta - std::sqrt(k)) - w * eta;
    // The limit mirrors the test in msaCrossingSamplePaired, which refracts only for t.z < -1e-6.
    // Change both together, or normals between the two limits would lose their light.
    return t.z >= -1e-6 ? 1.0 : m;
}

// Straight on through an index-matched interface (no scattering): both
// densities q, both weights (1 - F)/q, tinted by an interior without depth.
void straightD(const BsdfMSA& bsdf, BsdfSampleEntryD& out, const Lanes8& F, double q, const math::Vec3d& wo,
               const MsaLobeContext& lobe)
{
    out.pdf = q;
    out.reversePdf = q;
    // With F = 0.04 and q = 0.96 a lane gets weight 1; lanes whose F differs from the mean come
    // out above or below that.
    for (int k = 0; k < kLaneCount; ++k)
        out.weight[k] = static_cast<float>((1.0 - F[k]) / q);
    // The tint must be applied before the copy below, so that the reverse weight carries it too.
    if (bsdf.medium.inverseDepth == 0.0f)
        out.weight *= lobe.tint;
    out.reverseWeight = out.weight;
    // wo is the unturned shading direction here, so the result needs no turn back from the lobe
    // frame.
    out.direction = wo * -1.0;
    out.enteredSide = lobe.innerEta;
    out.specularity = -1.0f;
    out.lobe = kAllLanes;
}

} // namespace

// ---- double-precision steps of the microfacet lobe ---------------------------------

bool msaCrossingSamplePaired(const BsdfMSA& bsdf, BsdfSampleEntryD& out, RandomManager* random,
                             const MsaLobeContext& lobe, const math::Vec3d& wo, const double u[2])
{
    // Handled before the test for a random manager, because the diffuse case needs only the given
    // pair. ownEta holds the colour here, not an index.
    if (lobe.diffuse != 0) {
        if (!sampleLambertD(out, wo, lobe.ownEta, u[0], u[1]))
            return false;
        out.specularity = 0.0f;
        return true;
    }
    if (!(wo.z >= 1e-6) || random == nullptr)
        return false;
    const math::Vec3d woL = turnToLobeD(wo, lobe.rotation);

    // A visible normal from the given pair, further pairs drawn while the
    // normal faces away from wo or mirrors it below the surface. Stopping at
    // the first pair would drop the rejected share of the light: the
    // compensated densities assume the retries.
    math::Vec3d h;
    u32 attempts = 0;
    const double c = bsdf.sampleNormalDrawingD(h, attempts, *random, woL, lobe, math::Vec2d(u[0], u[1]));
    if (!(c >= 1e-6))
        return false;
    // Drawn after the normal's own retries and before the lobe kind is looked at, so a conductor
    // uses it up as well. Moving it changes the sequence of numbers for the rest of the path.
    const double choice = random->sampleDouble();

    Lanes8 F;
    bsdf.lobeFresnel(F, static_cast<float>(c), lobe, true);
    const float specularity = 1.0f - 0.99f * maxRoughness(lobe);

    double m = 1.0; // probability of the reflection
    if (bsdf.ggx.dielectric != 0) {
        const int lane = lobe.lane & 7;
        const double etaI = (*lobe.outerEta)[lane];
        const double etaT = (*lobe.innerEta)[lane];
        m = reflectChance(F, woL, h, lobe);
        const double q = 1.0 - m;
        // The second condition protects the divisions by q. When reflectChance returns 1, q is 0
        // and the code goes on to reflect.
        if (choice >= m && q >= 1e-6) {
            if (std::fabs(etaI - etaT) <= 1e-6) {
                straightD(bsdf, out, F, q, wo, lobe);
                return true;
            }
            // reflectChance left a chance to refract only where a refraction
            // leaves below the surface.
            const double eta = etaI / etaT;
            // Same quantity as in reflectChance, worked out again from the sampler's cosine; the
            // tests on k and t.z catch rounding differences between the two.
            const double k = 1.0 - (1.0 - c * c) * eta * eta;
            if (!(k >= 0.0))
                return false;
            const math::Vec3d t = h * (c * eta - std::sqrt(k)) - woL * eta;
            if (!(t.z < -1e-6))
                return false;
            double pdf[2];
            float fwd[8], rev[8];
            MicrofacetGGX::evalRefraction(pdf, fwd, rev, F.data(), t.data(), woL.data(), h.data(),
                                          lobe.roughness, static_cast<float>(etaI), static_cast<float>(etaT));
            if (!(pdf[0] >= 1e-6) || !(pdf[1] >= 0.0))
                return false;
            // An interior without depth cannot absorb along the path, so its tint is applied once
            // at the crossing, as in straightD.
            if (bsdf.medium.inverseDepth == 0.0f) {
                for (int k = 0; k < kLaneCount; ++k) {
                    fwd[k] *= lobe.tint[k];
                    rev[k] *= lobe.tint[k];
                }
            }
            float scale[2] = {1.0f, 1.0f};
            // Passing 1/q divides the weights by the chance of refracting; the densities get the
            // matching factor q just below.
            dielectricCompensation(scale, fwd, rev, t.data(), woL.data(), lobe.roughness,
                                   static_cast<float>(etaI), static_cast<float>(etaT), bsdf.ownIor,
                                   static_cast<float>(1.0 / q), false, bsdf.multiScattering);
            out.pdf = pdf[0] * q * scale[0];
            out.reversePdf = pdf[1] * q * scale[1];
            if (!(out.pdf >= 1e-6))
                return false;
            out.weight = lanesOf(fwd);
            out.reverseWeight = lanesOf(rev);
            out.direction = turnFromLobeD(t, lobe.rotation);
            out.enteredSide = lobe.innerEta;
            out.specularity = specularity;
            // With dispersion each wavelength bends by its own angle, so the direction is right
            // only for the hero lane and the sample names that lane. Otherwise all lanes share it.
            out.lobe = bsdf.ggx.dispersion != 0 ? static_cast<u16>(lobe.lane) : kAllLanes;
            return true;
        } else if (!(m >= 1e-6)) {
            // Refraction was not taken and the chance of reflecting is close to 0, so dividing by
            // m below would blow the weights up.
            return false;
        }
    }

    // Mirroring at a tilted normal can send the direction below the surface; such a sample is
    // dropped.
    const math::Vec3d r = mirrorD(woL, h);
    if (!(r.z >= 1e-6))
        return false;
    double pdf[2];
    float fwd[8], rev[8];
    // The reverse path arrives along r, so its chance of reflecting is judged from r. It can
    // differ from m, because whether a refraction leaves below the surface depends on the
    // direction of arrival.
    const double mReverse = bsdf.ggx.dielectric != 0 ? reflectChance(F, r, h, lobe) : 1.0;
    if (!reflectionD(bsdf, pdf, fwd, rev, F, r, woL, h, lobe, m, mReverse))
        return false;
    out.pdf = pdf[0];
    out.reversePdf = pdf[1];
    out.weight = lanesOf(fwd);
    out.reverseWeight = lanesOf(rev);
    out.direction = turnFromLobeD(r, lobe.rotation);
    out.enteredSide = nullptr;
    out.specularity = specularity;
    out.lobe = kAllLanes;
    return out.pdf >= 1e-6;
}

// Gives the density of wi given wo, plus the reverse, for reflection only: both directions have to
// lie above the surface. P >= 0 fixes the choice probability. With a negative P the flag
// asCrossingSampler picks the rule of msaCrossingSamplePaired, else the clamped Fresnel mean is
// used.
bool msaEvaluateReflection(const BsdfMSA& bsdf, EvaluationEntryD& out, const math::Vec3d& wiShading,
                           const math::Vec3d& woShading, const MsaLobeContext& lobe, double P,
                           bool asCrossingSampler)
{
    if (lobe.diffuse != 0) {
        if (!(wiShading.z >= 1e-6) || !(woShading.z >= 1e-6))
            return false;
        // Cosine-weighted density, so the cosine cancels and the weight is just the colour.
        // Example: z = 0.5 gives 0.159.
        out.pdf = wiShading.z / std::numbers::pi;
        out.reversePdf = woShading.z / std::numbers::pi;
        out.weight = lobe.ownEta;
        out.reverseWeight = lobe.ownEta;
        return true;
    }
    // A smooth lobe has no density to evaluate.
    if (!(maxRoughness(lobe) > 0.005f))
        return false;
    if (!(wiShading.z >= 1e-6) || !(woShading.z >= 1e-6))
        return false;
    const math::Vec3d wi = turnToLobeD(wiShading, lobe.rotation);
    const math::Vec3d wo = turnToLobeD(woShading, lobe.rotation);
    math::Vec3d h = wi + wo;
    const double len = std::sqrt(dotD(h, h));
    if (!(len > 0.0))
        return false;
    // The microfacet normal that mirrors wo into wi. It is symmetric in the two, so one cosine c
    // serves both.
    h = h / len;
    const double c = dotD(wo, h);
    if (!(c >= 1e-6))
        return false;

    double m = 1.0;
    double mReverse = 1.0;
    Lanes8 F;
    if (bsdf.ggx.dielectric != 0) {
        // A nearly smooth dielectric without detail weight counts as having no density to
        // evaluate, unless its record carries kRecordNoFarSideIndex.
        const bool smooth = lobe.specularity >= 0.995f && lobe.record != nullptr && lobe.record->detailWeight == 0.0f;
        if (smooth && (lobe.record->recordFlags & kRecordNoFarSideIndex) == 0)
            return false;
        bsdf.lobeFresnel(F, static_cast<float>(c), lobe, true);
        if (P >= 0.0) {
            m = mReverse = P;
        } else if (asCrossingSampler) {
            // Each direction gets its own chance, as in the sampler. A shared value would give a
            // different reverse density wherever only one of the two directions can refract.
            m = reflectChance(F, wo, h, lobe);
            mReverse = reflectChance(F, wi, h, lobe);
        } else {
            m = mReverse = clampChoiceProbability(F.mean());
        }
        if (!(m >= 1e-6))
            return false;
    } else {
        // m and mReverse stay 1: a conductor has no refraction to choose.
        bsdf.lobeFresnel(F, static_cast<float>(c), lobe, true);
    }
    double pdf[2];
    float fwd[8], rev[8];
    if (!reflectionD(bsdf, pdf, fwd, rev, F, wi, wo, h, lobe, m, mReverse))
        return false;
    out.pdf = pdf[0];
    out.reversePdf = pdf[1];
    out.weight = lanesOf(fwd);
    out.reverseWeight = lanesOf(rev);
    return out.pdf >= 1e-6;
}

// ---- MaterialSubstrate ----------------------------------------------------------------

MaterialSubstrate::MaterialSubstrate(const sdk::Node& node) : Material(node) { parse(); }

MaterialSubstrate::~MaterialSubstrate()
{
    // innerBsdf points at a member of this very object, so it is cleared before the members are
    // destroyed.
    innerBsdf = nullptr;
    orenNayar.reflectanceInput = sdk::Input();
    orenNayar.gdInput = sdk::Input();
}

LobeContext* MaterialSubstrate::lobeContext(ShadingRecord& record)
{
    // Valid only after beginShading has built a context there. The cast takes the LobeContext base
    // to sit at the start of the concrete context, and launder is needed because the object was
    // created by placement new in raw storage.
    return std::launder(reinterpret_cast<LobeContext*>(reinterpret_cast<unsigned char*>(&record) +
                                                       sizeof(ShadingRecord)));
}

// Returns false for a node type it does not know, before any input is read or any member changed.
bool MaterialSubstrate::parse()
{
    const bool isSubsurface = node.isTypeOf(String("subsurface"));
    const bool isOrenNayar = !isSubsurface && node.isTypeOf(String("orenNayar"));
    const bool isConductor = node.isTypeOf(String("conductor"));
    const bool isMicrofacet =
        isConductor || node.isTypeOf(String("dielectric")) || node.isTypeOf(String("complexMaterial"));
    if (!isSubsurface && !isOrenNayar && !isMicrofacet)
        return false;

    // Reads the inputs shared by all materials first; the branches below add those of the chosen
    // lobe.
    parseNode(node);
    if (isSubsurface) {
        // Random-walk light comes back through the transmit side, and its smoothness range is 0.
        // evaluate tests lobeSides before it calls the lobe.
        subsurface.parse(node);
        lobeSides = kTransmitSide;
        minSmoothness = maxSmoothness = 0.0f;
    } else if (isOrenNayar) {
        orenNayar.parse(node);
        lobeSides = kReflectSide;
        minSmoothness = maxSmoothness = 0.0f;
    } else {
        base.parse(node, BsdfMSA::Substrate);
        lobeSides = isConductor ? kReflectSide : 7;
        minSmoothness = base.minSmoothness();
        maxSmoothness = base.maxSmoothness();
    }
    const i64 p = nodeInput(node, "priority").asInt(true);
    // Clamped while still 64 bits wide, so the narrowing cannot wrap: an input of 5000000 becomes
    // 1000000.
    priority = static_cast<i32>(p < -kPriorityLimit ? -kPriorityLimit : (p > kPriorityLimit ? kPriorityLimit : p));
    lobeCount = 1;
    return true;
}

// Builds the context type that belongs to the inner lobe; a pointer that matches neither argument
// gets the Oren-Nayar one. room must be aligned for that type and hold lobeContextSize() bytes.
// The storage stays the caller's.
LobeContext* newInnerLobeContext(void* room, const Bsdf* inner, const BsdfMSA& msa, const BssdfRW& randomWalk)
{
    if (inner == &msa)
        return new (room) MsaLobeContext();
    if (inner == &randomWalk)
        return new (room) RwLobeContext();
    return new (room) OrenNayarLobeContext();
}

// Has to run before beginShading, which refuses to shade while innerBsdf is null. The pointer aims
// into this object, so copying the bytes of a material would leave it aimed at the old one.
void MaterialSubstrate::prepare()
{
    if (node.isTypeOf(String("subsurface")))
        innerBsdf = &subsurface;
    else if (node.isTypeOf(String("orenNayar")))
        innerBsdf = &orenNayar;
    else
        innerBsdf = &base;
    // Bytes needed per shading state: the record with the lobe's context directly behind it.
    // lobeContext and beginShading use the same layout, so the three must change together.
    stateSize = static_cast<u32>(sizeof(ShadingRecord)) + innerBsdf->lobeContextSize();
    flags |= kMaterialPrepared;
}

bool MaterialSubstrate::beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                                     const math::Vec3f& geometricNormal, const Lanes8* etaNear,
                                     const Lanes8* etaAfter, i32 tag, u8 skipBend)
{
    // Runs first because the lobe setup below is handed the record that this call prepares. A
    // false return means no context was built, and the record must not be sampled or evaluated.
    if (!Material::beginShading(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend))
        return false;
    // Shading an unprepared material would read a lobe that was never chosen.
    if (innerBsdf == nullptr)
        return false;
    unsigned char* room = reinterpret_cast<unsigned char*>(&record) + sizeof(ShadingRecord);
    // The context is constructed before setupLobe fills it; a new record gets a fresh one and
    // nothing is carried over.
    LobeContext* lobe = newInnerLobeContext(room, innerBsdf, base, subsurface);
    innerBsdf->setupLobe(lobe, &record, etaNear, etaAfter, tag, 1);
    return true;
}

void MaterialSubstrate::sample(BsdfSample& out, RandomManager& random, ShadingRecord& record)
{
    // Set first so that a lobe which gives up leaves a sample the caller can recognise as failed.
    out.pdf = 0.0f;
    if (innerBsdf == &base) {
        // Needed by the call but not used afterwards.
        Lanes8 reflectance;
        base.sampleLobe(out, reflectance, random, *static_cast<const MsaLobeContext*>(lobeContext(record)),
                        record.woLocal);
    } else if (innerBsdf == &subsurface) {
        // Drawn inside the branch because the microfacet lobe takes the generator itself and uses
        // as many numbers as it needs.
        const math::Vec2f u = random.sampleFloat2();
        subsurface.sample(out, *static_cast<const RwLobeContext*>(lobeContext(record)), u);
    } else if (innerBsdf == &orenNayar) {
        const math::Vec2f u = random.sampleFloat2();
        if (!orenNayar.sample(out, *static_cast<const OrenNayarLobeContext*>(lobeContext(record)), record.woLocal,
                              u))
            out.pdf = 0.0f;
    }
    out.record = &record;
}

// Describes the inside of a dielectric by its index alone. On false the record is not written, so
// the caller's values stay in it.
bool dielectricInsideRecord(MediumRecord& out, const BsdfMSA& msa, const WavelengthSet& wavelengths)
{
    const MicrofacetGGX& g = msa.ggx;
    if (g.dielectric == 0)
        return false;
    Lanes8 n;
    if (g.hasComplexIor())
        n = gatherBins(g.complexIor.nBins, wavelengths);
    else
        n = (g.dispersion != 0 && g.abbe < 100.0f) ? gatherBins(g.nTable, wavelengths) : Lanes8::splat(g.nTable[0]);
    if (!(n[0] > 0.0f))
        return false; // index matched to whatever surrounds it
    out.index = n;
    // Assigning the kind, not adding to it, clears the validity bits, so the extinction and
    // scattering lanes count as not given.
    out.kind = kMediumRecordVolume;
    return true;
}

void MaterialSubstrate::fillMediumRecord(MediumRecord* out, EvaluateContext*, const WavelengthSet* wavelengths)
{
    // The other lobes leave the record as it came. So does a conductor or an index-matched
    // dielectric, because the result of the call below is not looked at.
    if (out == nullptr || wavelengths == nullptr || innerBsdf != &base)
        return;
    dielectricInsideRecord(*out, base, *wavelengths);
}

void MaterialSubstrate::sampleD(BsdfSampleD& out, ShadingRecord& record)
{
    // With frontOnly set, a viewer on or below the surface gets no sample. Nothing is appended on
    // this or a later failure, so the caller sees it only as a missing entry.
    if ((out.frontOnly != 0 && !(record.woLocal.z >= 1e-6f)) || out.flagged != 0 || innerBsdf == nullptr)
        return;
    BsdfSampleEntryD entry{};
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    bool made = false;
    if (innerBsdf == &base) {
        // The given pair feeds only the first try at a normal; retries and the choice of
        // reflection or refraction draw from randomManager, without which this lobe makes no
        // sample unless it is diffuse.
        made = msaCrossingSamplePaired(base, entry, out.randomManager,
                                       *static_cast<const MsaLobeContext*>(lobeContext(record)), wo, out.random);
    } else if (innerBsdf == &subsurface) {
        made = subsurface.sampleD(entry, *static_cast<const RwLobeContext*>(lobeContext(record)),
                                  math::Vec2d(out.random[0], out.random[1]), out.frontOnly != 0);
    } else {
        made = orenNayar.sampleD(entry, *static_cast<const OrenNayarLobeContext*>(lobeContext(record)), wo,
                                 math::Vec2d(out.random[0], out.random[1]));
    }
    if (!made)
        return;
    // Set here for all three lobes, since the helpers in this code do not fill it in.
    entry.record = &record;
    out.append(entry);
}

void MaterialSubstrate::evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                                 const math::Vec3f& geometricNormal)
{
    // The magnitude is tested, so a viewer below the surface passes here; only grazing or NaN
    // directions are turned away.
    if (!(std::fabs(record.woLocal.z) >= 1e-6f) || innerBsdf == nullptr)
        return;
    const ShadingFrame& f = record.frame;
    math::Vec3f local(math::dot(wi, f.tangent), math::dot(wi, f.bitangent), math::dot(wi, f.normal));
    const float len = std::sqrt(math::dot(local, local));
    if (!(len > 0.0f))
        return;
    // Projecting on the frame changes the length if wi is not a unit vector or the axes are not
    // exactly orthonormal; the thresholds on z need a true cosine.
    local = local / len;
    const float z = local.z;
    // Directions within 1e-6 of the surface plane belong to neither side and get no entry.
    if (z >= 1e-6f) {
        if (!(lobeSides & kReflectSide))
            return;
    } else if (!(lobeSides & kTransmitSide) || !(z < -1e-6f)) {
        return;
    }
    // Across the geometric surface from the shading one (NaN rejects too).
    if (!(math::dot(geometricNormal, wi) * z >= 0.0f))
        return;

    EvaluationEntry entry{};
    float specularity = 0.0f;
    if (innerBsdf == &base) {
        const MsaLobeContext& lobe = *static_cast<const MsaLobeContext*>(lobeContext(record));
        base.evaluateLobe(entry, local, record.woLocal, lobe, -1.0f);
        specularity = 1.0f - maxRoughness(lobe);
    } else if (innerBsdf == &orenNayar) {
        orenNayar.evaluate(entry, local, record.woLocal, *static_cast<const OrenNayarLobeContext*>(lobeContext(record)));
    } else {
        subsurface.evaluate(entry, local);
    }
    // A density this small would blow up any later division by it, so such an entry is left out of
    // the list.
    if (!(entry.pdf >= 1e-6f))
        return;
    entry.specularity = specularity;
    entry.record = &record;
    list.append(entry);
}

void MaterialSubstrate::evaluateD(EvaluationListD& list, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                                  ShadingRecord& record)
{
    // frontOnly keeps the sign, so a viewer below the surface fails the test; otherwise only the
    // magnitude counts.
    const double cosOut = list.frontOnly != 0 ? record.woLocal.z : std::fabs(record.woLocal.z);
    if (!(cosOut >= 1e-6) || innerBsdf == nullptr)
        return;
    math::Vec3d local;
    if (!localDirectionD(local, wi, geometricNormal, record))
        return;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    EvaluationEntryD entry{};
    float specularity = 0.0f;
    bool made = false;
    if (innerBsdf == &subsurface) {
        made = subsurface.evaluateD(entry, local, wo);
    } else if (innerBsdf == &base) {
        const MsaLobeContext& lobe = *static_cast<const MsaLobeContext*>(lobeContext(record));
        // The negative P together with true selects the sampler's own choice rule, so this density
        // matches what sampleD reports for the same reflection. A refracted direction gets no
        // entry from this lobe.
        made = msaEvaluateReflection(base, entry, local, wo, lobe, -1.0, true);
        specularity = 1.0f - 0.99f * maxRoughness(lobe);
    } else {
        made = orenNayar.evaluateD(entry, local, wo, *static_cast<const OrenNayarLobeContext*>(lobeContext(record)));
    }
    if (!made || !(entry.pdf >= 1e-6))
        return;
    entry.specularity = specularity;
    entry.record = &record;
    list.append(entry);
}

// context must be the one built for lobeKind, because it is cast without a check. A lobeKind that
// is neither the subsurface nor the Oren-Nayar argument is taken for the microfacet lobe. False
// leaves out unwritten.
bool singleLobeAlbedo(Lanes8& out, const Bsdf* lobeKind, const LobeContext* context, const BssdfRW& subsurface,
                      const BsdfOrenNayar& orenNayar, const BsdfMSA& microfacet, const WavelengthSet* wavelengths)
{
    if (lobeKind == nullptr)
        return false;
    if (lobeKind == &subsurface) {
        out = static_cast<const RwLobeContext*>(context)->albedo;
        return true;
    }
    if (lobeKind == &orenNayar) {
        out = static_cast<const OrenNayarLobeContext*>(context)->reflectance;
        return true;
    }
    const MsaLobeContext& lobe = *static_cast<const MsaLobeContext*>(context);
    if (lobe.diffuse != 0) {
        // A conductor turned diffuse carries its colour, not an index.
        out = lobe.ownEta;
        return true;
    }
    // The limit of msaEvaluateReflection for a smooth lobe; such a lobe reports full albedo on all
    // lanes, whatever its index.
    if (!(maxRoughness(lobe) > 0.005f)) {
        out = Lanes8::splat(1.0f);
        return true;
    }
    if (lobe.outerEta == nullptr || lobe.innerEta == nullptr)
        return false;
    // The reflectance at normal incidence stands for the whole lobe. By the plain Fresnel
    // equations a step from index 1 to 1.5 gives 0.04. No absorption is passed, and roughness does
    // not enter.
    fresnelSpectral(out, 1.0f, *lobe.outerEta, *lobe.innerEta, nullptr, nullptr,
                    wavelengths != nullptr ? &wavelengths->wavelength : nullptr, lobe.filmThickness, lobe.filmIor,
                    microfacet.ggx.reflectanceMode != 0);
    return true;
}

bool MaterialSubstrate::albedo(Lanes8& out, ShadingRecord& record)
{
    // Reads the context behind the record, so it gives a meaningful answer only after beginShading
    // has returned true for that record.
    return singleLobeAlbedo(out, innerBsdf, lobeContext(record), subsurface, orenNayar, base, record.wavelengths);
}

} // namespace ox::tovra
