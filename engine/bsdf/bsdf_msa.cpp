#include "engine/bsdf/bsdf_msa.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include <ox/data_type.h>

#include "engine/bsdf/bsdf_tables.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/sampling/random_manager.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

using tovra_sdk::Input;
using tovra_sdk::Node;

// An output's (wavelength, value) pairs as a flat array of doubles. Elements
// of other sizes are read as consecutive pairs of doubles.
std::vector<double> outputPairs(const tovra_sdk::Output& output)
{
    std::vector<double> flat;
    const BufRef buffer = output.asBuffer();
    if (buffer.ptr == nullptr || buffer.count == 0)
        return flat;
    const u64 size = buffer.typeSize();
    if (size == 0 || (size * buffer.count) % 16 != 0)
        return flat;
    if (size == 16) {
        flat.resize(buffer.count * 2);
        for (u64 i = 0; i < buffer.count; ++i) {
            const double* p = reinterpret_cast<const double*>(buffer.element(i));
            flat[2 * i] = p[0];
            flat[2 * i + 1] = p[1];
        }
        return flat;
    }
    // Contiguous elements of another size: reinterpret the block as pairs.
    if (buffer.stride != 0 && buffer.stride != size)
        return flat;
    const u64 pairs = size * buffer.count / 16;
    const double* p = reinterpret_cast<const double*>(buffer.element(0));
    flat.assign(p, p + 2 * pairs);
    return flat;
}

bool spectrumFromNode(ComplexIorSpectrum& spectrum, const Node& node, bool* isDielectric = nullptr)
{
    const std::vector<double> n = outputPairs(node.output("outIorN"));
    const std::vector<double> k = outputPairs(node.output("outIorK"));
    if (isDielectric != nullptr)
        *isDielectric = complexIorIsDielectric(n.data(), n.size() / 2, k.data(), k.size() / 2);
    return spectrum.set(n.data(), n.size() / 2, k.data(), k.size() / 2);
}

} // namespace

// ---- BsdfMSA: set-up -----------------------------------------------------------------------

BsdfMSA::BsdfMSA()
{
    medium.depth = 0.0f;
    medium.inverseDepth = 0.0f;
    medium.extinctionSource = nullptr;
}

namespace {

// The smoothness range of a lobe: fixed by a constant roughness, [0, 1] when
// the roughness is textured.
void smoothnessRule(BsdfMSA& bsdf)
{
    bsdf.minSmoothnessValue = 0.0f;
    bsdf.maxSmoothnessValue = 1.0f;
    if (!bsdf.ggx.roughnessInput.connected()) {
        const float a = bsdf.ggx.roughness[0], b = bsdf.ggx.roughness[1];
        bsdf.minSmoothnessValue = 1.0f - (a > b ? a : b);
        bsdf.maxSmoothnessValue = 1.0f - (a > b ? b : a);
    }
}

} // namespace

void BsdfMSA::setupConductorIor(const ComplexIorSpectrum& spectrum, Input roughness, Input anisotropy, Input rotation,
                                Node thinFilm, bool transmitsIn)
{
    ggx.configureComplex(spectrum, roughness, anisotropy, rotation, thinFilm, transmitsIn ? 1 : 0);
    smoothnessRule(*this);
    setMedium(Input(), transmitsIn ? FLT_MAX : 0.0f, Node());
}

void BsdfMSA::setupDielectricIor(const ComplexIorSpectrum& spectrum, Input roughness, Input anisotropy,
                                 Input rotation, Node thinFilm, bool dispersion)
{
    ggx.configureDielectricComplex(spectrum, roughness, anisotropy, rotation, thinFilm, dispersion);
    // The interior absorbs by the spectrum's k.
    medium.extinctionSource = ggx.hasComplexIor() ? ggx.complexIor.kBins : nullptr;
    medium.transmittanceInput = Input();
    medium.depth = FLT_MAX;
    medium.prepare(Node());
    smoothnessRule(*this);
}

void BsdfMSA::setupConductorColour(Input reflectance, Input roughness, Input anisotropy, Input rotation,
                                   Node thinFilm)
{
    ggx.configureReflectance(reflectance, roughness, anisotropy, rotation, thinFilm);
    smoothnessRule(*this);
    setMedium(Input(), 0.0f, Node());
}

void BsdfMSA::setupDielectric(const ComplexIorSpectrum* spectrum, Input roughness, Input anisotropy, Input rotation,
                              Input ior, Input abbe, Node thinFilm, Input transmittance, float depth,
                              Node scattering, Node /*scatteringRadius*/, bool dispersion, bool multiScatteringOn)
{
    multiScattering = multiScatteringOn;
    if (spectrum != nullptr)
        ggx.configureDielectricComplex(*spectrum, roughness, anisotropy, rotation, thinFilm, dispersion);
    else
        ggx.configureDielectric(roughness, anisotropy, rotation, ior, abbe, thinFilm, dispersion, false);
    setMedium(transmittance, depth, scattering);
    smoothnessRule(*this);
}

void BsdfMSA::setMedium(Input transmittance, float depth, Node scattering)
{
    medium.extinctionSource = nullptr;
    medium.transmittanceInput = transmittance;
    medium.depth = depth;
    medium.prepare(scattering);
}

void BsdfMSA::parse(Node nodeIn, u32 role)
{
    if (role > SheetBase)
        return;
    const Node& node = nodeIn;
    ownIor = 0.0f;

    if (node.isTypeOf(String("complexIor"))) {
        ComplexIorSpectrum spectrum;
        bool isDielectric = false;
        spectrumFromNode(spectrum, node, &isDielectric);
        const Node thinFilm = node["thinFilm"].asNode();
        const Input rotation = node["rotation"], anisotropy = node["anisotropy"], roughness = node["roughness"];
        if (role != Substrate) {
            if (isDielectric)
                setupDielectricIor(spectrum, roughness, anisotropy, rotation, thinFilm, false);
            else
                setupConductorIor(spectrum, roughness, anisotropy, rotation, thinFilm, true);
        } else {
            const bool dispersion = node.hasInput(String("dispersion")) && node["dispersion"].asBool();
            if (isDielectric)
                setupDielectricIor(spectrum, roughness, anisotropy, rotation, thinFilm, dispersion);
            else
                setupConductorIor(spectrum, roughness, anisotropy, rotation, thinFilm, false);
        }
        return;
    }

    if (role != Substrate) {
        // Coats and sheets: a clear dielectric with a scalar index.
        const bool multi = node["multiScattering"].asBool();
        const Node thinFilm = node["thinFilm"].asNode();
        const Input ior = node["ior"];
        setupDielectric(nullptr, node["roughness"], node["anisotropy"], node["rotation"], ior, Input(), thinFilm,
                        Input(), role == CoatOverDepth ? 0.0f : FLT_MAX, Node(), Node(), false, multi);
        if (role != CoatOverDepth)
            ownIor = static_cast<float>(ior.asReal());
        return;
    }

    if (node.isTypeOf(String("conductor"))) {
        const Input reflectance = node["reflectance"];
        const Node source = reflectance.connected() ? reflectance.output().node() : Node();
        if (!source.isNull() && source.isTypeOf(String("complexIor"))) {
            ComplexIorSpectrum spectrum;
            spectrumFromNode(spectrum, source);
            setupConductorIor(spectrum, node["roughness"], node["anisotropy"], node["rotation"],
                              node["thinFilm"].asNode(), false);
        } else {
            setupConductorColour(reflectance, node["roughness"], node["anisotropy"], node["rotation"],
                                 node["thinFilm"].asNode());
        }
        return;
    }

    // A dielectric substrate.
    const bool dispersion = node.hasInput(String("dispersion")) && node["dispersion"].asBool();
    const Input ior = node["ior"];
    const Node source = ior.connected() ? ior.output().node() : Node();
    ComplexIorSpectrum spectrum;
    bool useSpectrum = false;
    bool ignoreK = true;
    if (!source.isNull() && source.isTypeOf(String("complexIor"))) {
        ignoreK = source["ignoreK"].asBool();
        useSpectrum = spectrumFromNode(spectrum, source);
        if (!useSpectrum)
            ignoreK = true;
    }
    if (useSpectrum && !ignoreK) {
        setupDielectricIor(spectrum, node["roughness"], node["anisotropy"], node["rotation"],
                           node["thinFilm"].asNode(), dispersion);
        return;
    }
    const Node scatteringRadius = node["scatteringRadius"].asNode();
    const Node scattering = node["scattering"].asNode();
    const float depth = static_cast<float>(node["depth"].asReal() * 0.01);
    setupDielectric(useSpectrum ? &spectrum : nullptr, node["roughness"], node["anisotropy"], node["rotation"], ior,
                    node["abbe"], node["thinFilm"].asNode(), node["transmittance"], depth, scattering,
                    scatteringRadius, dispersion, true);
}

// ---- BsdfMSA: per-sample set-up -----------------------------------------------------------

float BsdfMSA::setupLobe(LobeContext* outHead, ShadingRecord* record, const Lanes8* outerEta, const Lanes8* innerEta,
                         i32 lane, u8 withMedium) const
{
    MsaLobeContext& out = *static_cast<MsaLobeContext*>(outHead);
    out.record = record;
    EvaluateContext* context = record->context;
    const WavelengthSet& set = *record->wavelengths;
    const float a = record->pathSmoothness;

    bool roughSet = false;
    if (ggx.dielectric == 0 && a >= 1.0f) {
        // A conductor seen from a fully rough path.
        out.specularity = 0.00999999f;
        out.roughness[0] = out.roughness[1] = 1.0f;
        out.rotation = 0.0f;
        roughSet = true;
        if (record->detailWeight <= 0.0f && !ggx.hasComplexIor()) {
            float rgb[3];
            evalColourInput(rgb, context, ggx.colorInput);
            out.diffuse = 1;
            out.outerEta = outerEta;
            out.ownEta = lanesClamp(reflectanceLanes(set, rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f);
            return 1.0f;
        }
    }
    out.diffuse = 0;
    if (!roughSet) {
        float pair[2];
        out.rotation = ggx.evalRoughness(pair, context);
        out.specularity = 1.0f - 0.99f * (pair[0] > pair[1] ? pair[0] : pair[1]);
        out.roughness[0] = regulariseRoughness(pair[0], a);
        out.roughness[1] = regulariseRoughness(pair[1], a);
    }

    float thickness = ggx.filmThickness;
    if (ggx.thicknessInput.connected()) {
        float t = evalRealInput(context, ggx.thicknessInput);
        t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
        thickness = (1.0f - t) * ggx.filmThicknessMin + t * ggx.filmThicknessMax;
    }
    out.filmThickness = thickness;
    out.filmIor = ggx.filmIor;
    out.lane = static_cast<u8>(lane);
    out.outerEta = outerEta;

    if (ggx.dielectric != 0) {
        if (ggx.hasComplexIor()) {
            out.ownEta = gatherBins(ggx.complexIor.nBins, set);
            out.ownKappa = gatherBins(ggx.complexIor.kBins, set);
        } else {
            out.ownEta = (ggx.dispersion != 0 && ggx.abbe < 100.0f) ? gatherBins(ggx.nTable, set)
                                                                       : Lanes8::splat(ggx.nTable[0]);
            out.ownKappa = Lanes8{};
        }
        if (out.ownEta[0] < 0.0f)
            out.ownEta = *outerEta; // no index: the interface is index matched
        out.kappaRef = nullptr;
        out.innerEta = innerEta != nullptr ? innerEta : &out.ownEta;
    } else {
        if (ggx.hasComplexIor()) {
            out.ownEta = gatherBins(ggx.complexIor.nBins, set);
            out.ownKappa = gatherBins(ggx.complexIor.kBins, set);
        } else if (ggx.colorInput.connected()) {
            float rgb[3];
            evalColourInput(rgb, context, ggx.colorInput);
            conductorFromReflectance(set, out.ownEta, out.ownKappa, rgb);
        } else {
            out.ownEta = gatherBins(ggx.nTable, set);
            out.ownKappa = gatherBins(ggx.kTable, set);
        }
        out.innerEta = &out.ownEta;
        out.kappaRef = &out.ownKappa;
        return 1.0f;
    }

    // The interior medium.
    if (medium.inverseDepth == 0.0f) {
        if (!medium.tint(out.tint, context, set))
            out.tint = Lanes8::splat(1.0f);
    }
    if (withMedium == 0)
        return 1.0f;
    record->absorptionLanes = nullptr;
    if (innerEta != nullptr) {
        record->scatteringLanes = nullptr;
        record->mediumKind = kMediumNone;
        record->phaseAnisotropy = 0.0f;
        return 1.0f;
    }
    if (medium.inverseDepth != 0.0f && medium.absorption(out.tint, context, set))
        record->absorptionLanes = &out.tint;
    if (medium.scattering(out.mediumLanes, set)) {
        if (record->absorptionLanes == nullptr)
            record->absorptionLanes = &out.mediumLanes; // a medium that only scatters
        record->scatteringLanes = &out.mediumLanes;
        record->mediumKind = kMediumMicrofacet;
        record->phaseAnisotropy = medium.anisotropy;
    } else {
        record->scatteringLanes = nullptr;
        record->mediumKind = kMediumNone;
        record->phaseAnisotropy = 0.0f;
    }
    return 1.0f;
}

// ---- visible normals ---------------------------------------------------------------------

namespace {

// A normal is accepted when it faces up, faces wi, and mirrors wi above the
// surface. NaN fails every test.
template <class T>
bool acceptNormal(const T h[3], const T wi[3], T& d)
{
    d = wi[0] * h[0] + wi[1] * h[1] + wi[2] * h[2];
    return h[2] >= T(1e-6f) && d >= T(1e-6f) && 2 * d * h[2] - wi[2] >= T(1e-6f);
}

// Every visible-normal sampler of the lobe: up to eight pairs, taken in turn
// from `pairAt(i, u)`, each drawn into a normal by `draw(h, u)`; the first
// accepted normal goes to m with its attempt count, and its cosine to wi is
// returned. 0 (m untouched) when all eight are rejected.
template <class T, class PairAt, class Draw>
T firstAcceptedNormal(T m[3], u32& attempts, const T wi[3], PairAt&& pairAt, Draw&& draw)
{
    for (u32 i = 0; i < 8; ++i) {
        T u[2];
        pairAt(i, u);
        T h[3];
        draw(h, u);
        T d;
        if (acceptNormal(h, wi, d)) {
            m[0] = h[0], m[1] = h[1], m[2] = h[2];
            attempts = i + 1;
            return d;
        }
    }
    return T(0);
}

// Pairs from a fixed table of eight.
template <class T, class Pair>
auto fromTable(const Pair* pairs)
{
    return [pairs](u32 i, T u[2]) {
        u[0] = T(pairs[i][0]);
        u[1] = T(pairs[i][1]);
    };
}

// The first pair given, the others drawn from the path's sample sequence.
template <class T>
auto drawingAfter(RandomManager& random, T first0, T first1)
{
    return [&random, first0, first1](u32 i, T u[2]) {
        if (i == 0) {
            u[0] = first0;
            u[1] = first1;
            return;
        }
        const math::Vec2f p = random.sampleFloat2();
        u[0] = T(p.x);
        u[1] = T(p.y);
    };
}

} // namespace

float BsdfMSA::sampleNormal(math::Vec3f& h, u32& attempts, const math::Vec3f& wo, const MsaLobeContext& lobe,
                            const math::Vec2f pairs[8]) const
{
    return firstAcceptedNormal<float>(
        h.data(), attempts, wo.data(),
        [pairs](u32 i, float u[2]) {
            u[0] = pairs[i].x;
            u[1] = pairs[i].y;
        },
        [&](float m[3], const float u[2]) { MicrofacetGGX::sampleVisibleNormalF(m, wo.data(), lobe.roughness, u); });
}

float BsdfMSA::sampleNormalDrawing(math::Vec3f& h, u32& attempts, RandomManager& random, const math::Vec3f& wo,
                                   const MsaLobeContext& lobe, const math::Vec2f& first) const
{
    return firstAcceptedNormal<float>(
        h.data(), attempts, wo.data(), drawingAfter<float>(random, first.x, first.y),
        [&](float m[3], const float u[2]) { MicrofacetGGX::sampleVisibleNormalF(m, wo.data(), lobe.roughness, u); });
}

double BsdfMSA::sampleNormalD(math::Vec3d& h, u32& attempts, const math::Vec3d& wo, const MsaLobeContext& lobe,
                              const math::Vec2d pairs[8]) const
{
    return firstAcceptedNormal<double>(
        h.data(), attempts, wo.data(),
        [pairs](u32 i, double u[2]) {
            u[0] = pairs[i].x;
            u[1] = pairs[i].y;
        },
        [&](double m[3], const double u[2]) { ggx.sampleVisibleNormal(m, wo.data(), lobe.roughness, u); });
}

double BsdfMSA::sampleNormalDrawingD(math::Vec3d& h, u32& attempts, RandomManager& random, const math::Vec3d& wo,
                                     const MsaLobeContext& lobe, const math::Vec2d& first) const
{
    return firstAcceptedNormal<double>(
        h.data(), attempts, wo.data(), drawingAfter<double>(random, first.x, first.y),
        [&](double m[3], const double u[2]) { ggx.sampleVisibleNormal(m, wo.data(), lobe.roughness, u); });
}

// ---- visible normals and reflection for a SpecularLobeState ---------------------------------

float BsdfMSA::sampleNormalPairsF(float m[3], u32& attempts, const float wi[3], const SpecularLobeState& state,
                                  const float pairs[8][2]) const
{
    return firstAcceptedNormal<float>(m, attempts, wi, fromTable<float>(pairs), [&](float h[3], const float u[2]) {
        MicrofacetGGX::sampleVisibleNormalF(h, wi, state.roughness, u);
    });
}

double BsdfMSA::sampleNormalPairs(double m[3], u32& attempts, const double wi[3], const SpecularLobeState& state,
                                  const float pairs[8][2]) const
{
    return firstAcceptedNormal<double>(m, attempts, wi, fromTable<double>(pairs), [&](double h[3], const double u[2]) {
        ggx.sampleVisibleNormal(h, wi, state.roughness, u);
    });
}

double BsdfMSA::sampleNormalDrawingPairs(double m[3], u32& attempts, RandomManager& random, const double wi[3],
                                         const SpecularLobeState& state, const double first[2]) const
{
    return firstAcceptedNormal<double>(m, attempts, wi, drawingAfter<double>(random, first[0], first[1]),
                                       [&](double h[3], const double u[2]) {
                                           ggx.sampleVisibleNormal(h, wi, state.roughness, u);
                                       });
}

bool BsdfMSA::sampleReflectionF(BsdfSample& out, const Lanes8& F, const float wi[3], const float m[3],
                                const SpecularLobeState& state) const
{
    const float c = wi[0] * m[0] + wi[1] * m[1] + wi[2] * m[2];
    const float r[3] = {2.0f * c * m[0] - wi[0], 2.0f * c * m[1] - wi[1], 2.0f * c * m[2] - wi[2]};
    if (!(r[2] >= 1e-6f))
        return false;
    float pdf = MicrofacetGGX::evalReflectionF(out.weight.data(), F.data(), r, wi, m, state.roughness);
    if (!(pdf >= 1e-6f))
        return false;
    const ShadingRecord* record = state.context;
    if (ggx.dielectric == 0) {
        Lanes8 f0;
        conductorF0(f0, state.n, state.kValues);
        const float blend = record != nullptr ? record->detailWeight : 0.0f;
        pdf *= reflectCompensationF(out.weight.data(), pdf, f0.data(), r, wi, state.roughness, blend);
    } else {
        const int lane = state.lane & 7;
        pdf *= dielectricCompensationF(out.weight.data(), r, wi, state.roughness, (*state.etaOut)[lane],
                                       (*state.etaIn)[lane], ownIor, 1.0f, multiScattering);
    }
    // Back from the lobe's turned frame (half-angle form of the rotation).
    float x = r[0], y = r[1];
    if (state.rotation != 0.0f) {
        const float sh = std::sin(0.5f * state.rotation), ch = std::cos(0.5f * state.rotation);
        const float ca = 1.0f - 2.0f * sh * sh, sa = 2.0f * sh * ch;
        x = r[0] * ca + r[1] * sa;
        y = r[1] * ca - r[0] * sa;
    }
    out.pdf = pdf;
    out.direction = math::Vec3f(x, y, r[2]);
    out.enteredSide = nullptr;
    const float rmax = state.roughness[0] > state.roughness[1] ? state.roughness[0] : state.roughness[1];
    out.specularity = 1.0f - 0.99f * rmax;
    out.lobe = kAllLanes;
    return true;
}

} // namespace ox::tovra
