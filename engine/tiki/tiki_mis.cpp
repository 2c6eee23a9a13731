#include "engine/tiki/tiki_mis.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/render_instance.h"
#include "engine/tiki/tiki_connection.h"
#include "engine/tiki/tiki_guiding.h"
#include "engine/tiki/tiki_steps.h"

namespace ox::tovra {

namespace {

float largestLane(const float* lanes)
{
    if (lanes == nullptr)
        return 0.0f;
    float m = lanes[0];
    for (int k = 1; k < 8; ++k)
        m = std::max(m, lanes[k]);
    return m;
}

float survival(bool lightSide, u32 depth, float s, float m)
{
    return lightSide ? survivalProbabilityLight(depth, s, m) : survivalProbability(depth, s, m);
}

// The walks' step: only real lobes (specularity >= 0) deepen the path.
void deepen(u32& depth, float& s, float lobe)
{
    if (lobe >= 0.0f) {
        ++depth;
        s = tikiCombineSpecularity(s, lobe);
    }
}

bool isLens(const TikiVertex* v) { return v != nullptr && v->kind == TikiVertexKind::Camera; }
bool isLightOrigin(const TikiVertex* v) { return v != nullptr && v->kind == TikiVertexKind::Emitter; }
bool isMedium(const TikiVertex* v) { return v != nullptr && v->kind == TikiVertexKind::Medium; }

void addSquare(ExtendedDouble& sum, const ExtendedDouble& x) { sum.add(tikiSquare(x)); }

// Both ends' flags: which lanes the medium weights start from.
bool mediumLanes(const TikiVertex& v) { return (v.arrivingFlags & kTikiStateMediumLanes) != 0; }

// The sides a light pdf is asked for from the state's flags: a lobe that
// crossed the surface sees the light from below.
bool crossed(const TikiVertex& v) { return (v.arrivingFlags & kTikiStateLastLobeNoInterface) == 0; }

// Step 3 of the connection weight and its mirror: the area pdf at the far
// end of extending one side through lobe (value, pdf) across the connection,
// with the scattering medium between the ends when there is one.
double extendAcross(const float* value, double pdf, double cosine, double inverseDistance2, bool lightSide,
                    u32 depth, float s, bool fromMedium, bool toMedium, const float* coefficients,
                    const float* extinction, const float* albedo, double distance, float* W)
{
    if (coefficients == nullptr) {
        if (W != nullptr)
            for (int k = 0; k < 8; ++k)
                W[k] = value[k];
        return std::fabs(cosine) * inverseDistance2 * pdf * survival(lightSide, depth, s, largestLane(value));
    }
    float F[8];
    for (int k = 0; k < 8; ++k)
        F[k] = value[k] * (W != nullptr ? W[k] : 1.0f);
    const double H =
        fromMedium ? double(largestLane(albedo)) : double(survival(lightSide, depth, s, largestLane(value)));
    double E = 0.0;
    for (int k = 0; k < 8; ++k)
        E += double(F[k]) * albedo[k];
    double terms = 0.0;
    for (int k = 0; k < 8; ++k) {
        const double T = std::exp(-double(extinction[k]) * distance);
        const double channel = E <= 1e-16 ? 0.125 : double(F[k]) * albedo[k] / E;
        double term = T * channel;
        if (toMedium)
            term *= extinction[k];
        terms += term;
        if (W != nullptr)
            W[k] = float(T * F[k]);
    }
    return H * terms * std::fabs(cosine) * inverseDistance2 * pdf;
}

} // namespace

// ---- extended-range helpers ----

ExtendedDouble tikiSquare(const ExtendedDouble& a)
{
    return ExtendedDouble(a.mantissa * a.mantissa, a.exponent * 2);
}

float tikiRatio(const ExtendedDouble& a, const ExtendedDouble& b)
{
    if (!(std::fabs(a.mantissa) >= 1e-256) || b.mantissa == 0.0)
        return 0.0f;
    double q = a.mantissa / b.mantissa;
    if (a.exponent != b.exponent) {
        const i64 e = i64(a.exponent) - i64(b.exponent);
        q = std::ldexp(q, int(std::clamp<i64>(e, -4096, 4096)));
    }
    return float(q);
}

// ---- shared pieces ----

const TikiVertex* tikiPreviousVertex(const TikiVertex& v) { return v.pdfOwner != nullptr ? v.pdfOwner : v.parent; }

bool tikiDeltaLobe(float specularity) { return std::fabs(specularity) > kTikiDeltaSpecularity; }

bool tikiConnectsAt(const TikiVertex& reached, bool lightSample, const TikiMisQueries& queries)
{
    return !tikiDeltaLobe(reached.arrivingSpecularity) && queries.turnCarries(reached, lightSample);
}

u64 tikiBlockMask(const TikiVertex& v, bool direct)
{
    const TikiBlockLights* block = static_cast<const TikiBlockLights*>(v.guidingBlock);
    if (block == nullptr)
        return ~u64(0);
    return direct ? block->dlActiveMask() : block->daActiveMask();
}

void laneRatio(float out[8], const float* a, const float* b)
{
    for (int k = 0; k < 8; ++k)
        out[k] = b[k] <= 1e-24f ? 0.0f : a[k] / b[k];
}

double reversePdfFactor(const TikiVertex& v, const float* R, double r, u32 depth, float s, bool mediumFlag,
                        bool lightSide, float* W)
{
    double f = 0.0;
    if (v.arrivingScattering != nullptr && v.arrivingExtinction != nullptr) {
        float ones[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        float* w = W != nullptr ? W : ones;
        for (int k = 0; k < 8; ++k)
            w[k] *= R[k];
        float a[8];
        laneRatio(a, v.arrivingScattering, v.arrivingExtinction);
        double T[8];
        for (int k = 0; k < 8; ++k)
            T[k] = std::exp(-double(v.arrivingExtinction[k]) * v.distance);
        double o = 0.0;
        if (v.kind == TikiVertexKind::Medium) {
            o = largestLane(a);
            const float m = largestLane(w);
            if (m > 1e16f)
                for (int k = 0; k < 8; ++k)
                    w[k] /= m;
        } else {
            o = survival(lightSide, depth, s, largestLane(R));
        }
        double E = 0.0;
        for (int k = 0; k < 8; ++k)
            E += double(w[k]) * a[k];
        double g = 0.0;
        for (int k = 0; k < 8; ++k) {
            const double channel = E <= 1e-16 ? 0.125 : double(w[k]) * a[k] / E;
            double term = T[k] * channel;
            if (mediumFlag)
                term *= v.arrivingExtinction[k];
            g += term;
            w[k] = float(w[k] * T[k]);
        }
        f = o * g;
    } else {
        if (W != nullptr)
            for (int k = 0; k < 8; ++k)
                W[k] *= R[k];
        f = survival(lightSide, depth, s, largestLane(R));
    }
    return v.inverseDistance2 * v.arrivingCosine * f * r;
}

ExtendedDouble walkCameraSubpath(const TikiVertex& start, const TikiVertex& below, ExtendedDouble P, u32 depth,
                                 float s, float* W, const TikiMisQueries& queries)
{
    ExtendedDouble sum;
    const TikiVertex* w = &start;
    const TikiVertex* L = &below;
    for (;;) {
        if ((L->arrivingFlags & kTikiStateLobeFlag) != 0)
            return sum;
        const TikiVertex* u = tikiPreviousVertex(*w);
        if (u == nullptr)
            return sum;
        if (isLens(u))
            break;
        // Connecting u to w turns at both ends.
        if (tikiConnectsAt(*L, false, queries) && tikiConnectsAt(*w, false, queries))
            addSquare(sum, u->pathPdf * P);
        deepen(depth, s, L->arrivingSpecularity);
        P.multiply(ExtendedDouble(
            reversePdfFactor(*w, L->reverseValue, L->reversePdf, depth, s, isMedium(u), true, W)));
        L = w;
        w = u;
    }
    // At the lens: the light-tracing technique.
    if (tikiConnectsAt(*L, false, queries))
        addSquare(sum, tikiPreviousVertex(*w)->pathPdf * P);
    return sum;
}

void walkLightSubpath(ExtendedDouble& connections, ExtendedDouble& lightEnd, const TikiVertex& start,
                      const TikiVertex& below, ExtendedDouble P, u32 depth, float s, float* W,
                      const TikiMisQueries& queries)
{
    const TikiVertex* v = &start;
    const TikiVertex* L = &below;
    const TikiVertex* u = tikiPreviousVertex(*v);
    while (u != nullptr && !isLightOrigin(u)) {
        if (tikiConnectsAt(*L, false, queries) && tikiConnectsAt(*v, false, queries))
            addSquare(connections, u->pathPdf * P);
        deepen(depth, s, L->arrivingSpecularity);
        P.multiply(ExtendedDouble(
            reversePdfFactor(*v, L->reverseValue, L->reversePdf, depth, s, isMedium(u), false, W)));
        L = v;
        v = u;
        u = tikiPreviousVertex(*v);
    }
    if (u == nullptr)
        return;
    const TikiVertex& o = *u;
    // The light sample at v.
    const double h = queries.lightPdf(*v, o, tikiBlockMask(*v, false), crossed(*L));
    if (h > 0.0 && tikiConnectsAt(*L, true, queries))
        addSquare(lightEnd, ExtendedDouble(h) * P);
    // The camera side hitting the emitter.
    if (!queries.pointLike(o)) {
        deepen(depth, s, L->arrivingSpecularity);
        P.multiply(ExtendedDouble(v->arrivingCosine * v->inverseDistance2 *
                                  survival(false, depth, s, largestLane(L->reverseValue)) * L->reversePdf));
        addSquare(lightEnd, P);
    }
}

ExtendedDouble lightEndTerms(const TikiVertex& x, const TikiVertex& o, ExtendedDouble P, u32 depth,
                             const TikiLobe& lobe, double farCosine, const TikiMisQueries& queries)
{
    const double h = queries.lightPdf(x, o, tikiBlockMask(x, true), farCosine < 0.0);
    if (h < 1e-24)
        return ExtendedDouble();
    ExtendedDouble sum = tikiSquare(P * ExtendedDouble(h));
    if (!queries.pointLike(o)) {
        const double g = lobe.reversePdf;
        const float t = lobe.specularity;
        const double k =
            g > 0.0 && t >= 0.0f ? double(survivalProbability(depth + 1, t, largestLane(lobe.reverseValue))) : 0.0;
        P.multiply(ExtendedDouble(x.arrivingCosine * x.inverseDistance2 * g * k));
        sum.add(tikiSquare(P));
    }
    return sum;
}

// ---- the four weights ----

float emitterHitWeight(const TikiKernelSettings& settings, const TikiMisQueries& queries, const TikiVertex& v,
                       const float* emission)
{
    if (settings.uniqueUnion && settings.disableMis)
        return 1.0f;
    const TikiVertex* q = tikiPreviousVertex(v);
    if (q == nullptr || isLens(q))
        return 1.0f;
    bool two = false;
    switch (settings.mode) {
    case TikiMode::Ppt:
        return 1.0f;
    case TikiMode::PtMis:
        two = true;
        break;
    case TikiMode::Bpt:
        break;
    default:
        return 0.0f;
    }
    if (settings.disableMis)
        return two ? 0.5f : 1.0f / float(std::max<u32>(v.depth, 1));
    const ExtendedDouble num = tikiSquare(v.pathPdf);
    ExtendedDouble den = num;
    const TikiVertex* qp = tikiPreviousVertex(*q);
    const double h = queries.lightPdf(*q, v, tikiBlockMask(*q, isLens(qp)), crossed(v));
    if (h < 1e-24)
        return h >= 0.0 ? 0.0f : 1.0f;
    // The light sample at q competes only where q's material evaluates the
    // direction taken (not a transmission its evaluation lacks).
    if (tikiConnectsAt(v, true, queries))
        addSquare(den, ExtendedDouble(h) * q->pathPdf);
    if (!two) {
        const double l = queries.emissionPdf(v, -v.incoming);
        if (!(l > 0.0))
            return 0.0f;
        const ExtendedDouble P(v.arrivingCosine * v.inverseDistance2 * l * queries.emitterAreaPdf(v));
        float lanes[8];
        float* W = nullptr;
        if (mediumLanes(v)) {
            for (int k = 0; k < 8; ++k)
                lanes[k] = emission != nullptr ? emission[k] : 1.0f;
            W = lanes;
        }
        den.add(walkCameraSubpath(*q, v, P, 1, queries.emissionSpecularity(v), W, queries));
    }
    return tikiRatio(num, den);
}

float lightSampleWeight(const TikiKernelSettings& settings, const TikiMisQueries& queries, const TikiConnection& c,
                        u32 nearLobe, bool twoTechnique, const float* emission, const TikiLightSampleTerms& light)
{
    if (settings.uniqueUnion && settings.disableMis)
        return 1.0f;
    const TikiVertex* cv = c.nearVertex;
    if (cv == nullptr || nearLobe >= c.nearLobes.count)
        return 0.0f;
    bool two = false;
    switch (settings.mode) {
    case TikiMode::PtDl:
        return 1.0f;
    case TikiMode::PtMis:
        two = true;
        break;
    case TikiMode::Bpt: {
        const TikiBsdfRecord* record = tikiBsdf(*cv);
        two = twoTechnique || (record != nullptr && (record->flags & kTikiBsdfLobeFlag) != 0);
        break;
    }
    default:
        return 0.0f;
    }
    if (settings.disableMis)
        return two ? 0.5f : 1.0f / float(cv->depth + 1);
    const TikiLobe& a = c.nearLobes.lobes[nearLobe];
    const ExtendedDouble num = tikiSquare(cv->pathPdf * ExtendedDouble(light.pdf));
    ExtendedDouble den = num;
    if (!light.pointLike) {
        const float s = tikiCombineSpecularity(cv->specularity, a.specularity);
        const double m = std::fabs(c.farCosine) * c.inverseDistance2 *
                         survivalProbability(cv->depth, s, largestLane(a.value)) * a.pdf;
        addSquare(den, cv->pathPdf * ExtendedDouble(m));
    }
    if (!two) {
        if (!(light.emissionPdf > 0.0))
            return 0.0f;
        ExtendedDouble P(light.areaPdf * std::fabs(c.nearCosine) * c.inverseDistance2 * light.emissionPdf);
        const TikiVertex* u = tikiPreviousVertex(*cv);
        if (u == nullptr || isLens(u)) {
            addSquare(den, (u != nullptr ? u->pathPdf : ExtendedDouble(1.0)) * P);
        } else {
            if (tikiConnectsAt(*cv, false, queries))
                addSquare(den, u->pathPdf * P);
            if (!queries.randomWalkComponent(a.component)) {
                const float s = tikiCombineSpecularity(light.emissionSpecularity, a.specularity);
                float lanes[8];
                float* W = nullptr;
                if (mediumLanes(*cv)) {
                    for (int k = 0; k < 8; ++k)
                        lanes[k] = emission != nullptr ? emission[k] : 1.0f;
                    W = lanes;
                }
                P.multiply(ExtendedDouble(
                    reversePdfFactor(*cv, a.reverseValue, a.reversePdf, 2, s, isMedium(u), true, W)));
                den.add(walkCameraSubpath(*u, *cv, P, 2, s, W, queries));
            }
        }
    }
    return tikiRatio(num, den);
}

float lightTracingWeight(const TikiKernelSettings& settings, const TikiMisQueries& queries, const TikiConnection& c,
                         const TikiVertex& /*lens*/, u32 farLobe)
{
    if (settings.uniqueUnion && settings.disableMis)
        return 1.0f;
    if (settings.mode == TikiMode::Lt)
        return 1.0f;
    if (settings.mode != TikiMode::Bpt)
        return 0.0f;
    const TikiVertex* x = c.farVertex;
    if (x == nullptr || farLobe >= c.farLobes.count)
        return 0.0f;
    if (settings.disableMis)
        return 1.0f / float(x->depth + 1);
    const TikiLobe& a = c.farLobes.lobes[farLobe];
    const ExtendedDouble num = tikiSquare(x->pathPdf);
    ExtendedDouble den = num;
    const double g = queries.cameraPdf(c.direction);
    ExtendedDouble P(std::fabs(c.farCosine) * c.inverseDistance2 * g);
    const TikiVertex* u = tikiPreviousVertex(*x);
    if (u == nullptr)
        return 0.0f;
    if (isLightOrigin(u)) {
        den.add(lightEndTerms(*x, *u, P, 1, a, c.farCosine, queries));
    } else {
        if (x->instance == nullptr || (x->instance->flags & RenderFlag::castShadows) == 0)
            return 0.0f;
        if (tikiConnectsAt(*x, false, queries))
            addSquare(den, u->pathPdf * P);
        float lanes[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        float* W = mediumLanes(*x) ? lanes : nullptr;
        P.multiply(ExtendedDouble(
            reversePdfFactor(*x, a.reverseValue, a.reversePdf, 2, a.specularity, isMedium(u), false, W)));
        ExtendedDouble connections;
        ExtendedDouble lightEnd;
        walkLightSubpath(connections, lightEnd, *u, *x, P, 2, a.specularity, W, queries);
        den.add(connections);
        den.add(lightEnd);
    }
    return tikiRatio(num, den);
}

float connectionWeight(const TikiKernelSettings& settings, const TikiMisQueries& queries, const TikiVertex& c,
                       const TikiVertex& l, const TikiConnection& connection, u32 nearLobe, u32 farLobe,
                       const float* coefficients, const float* extinction)
{
    if (settings.uniqueUnion && settings.disableMis)
        return 1.0f;
    if (settings.mode != TikiMode::Bpt)
        return 0.0f;
    if (settings.disableMis)
        return 1.0f / float(std::max<u32>(c.depth + l.depth, 1));
    if (nearLobe >= connection.nearLobes.count || farLobe >= connection.farLobes.count)
        return 0.0f;
    const TikiLobe& a = connection.nearLobes.lobes[nearLobe];
    const TikiLobe& b = connection.farLobes.lobes[farLobe];
    const ExtendedDouble num = tikiSquare(c.pathPdf * l.pathPdf);
    ExtendedDouble den = num;
    const bool medium = coefficients != nullptr && extinction != nullptr;
    float Wc[8];
    float Wl[8];
    for (int k = 0; k < 8; ++k) {
        Wc[k] = c.weights[k];
        Wl[k] = l.weights[k];
    }
    float* wc = medium || mediumLanes(l) ? Wc : nullptr;
    float* wl = medium || mediumLanes(c) ? Wl : nullptr;
    float albedo[8] = {};
    if (medium)
        laneRatio(albedo, coefficients, extinction);
    const bool cMedium = c.kind == TikiVertexKind::Medium;
    const bool lMedium = l.kind == TikiVertexKind::Medium;

    // The camera side extended to l and on towards the light.
    float s = tikiCombineSpecularity(c.specularity, a.specularity);
    const double m = extendAcross(a.value, a.pdf, connection.farCosine, connection.inverseDistance2, false, c.depth,
                                  s, cMedium, lMedium, medium ? coefficients : nullptr, extinction, albedo,
                                  connection.distance, wc);
    ExtendedDouble P = c.pathPdf * ExtendedDouble(m);
    s = tikiCombineSpecularity(s, b.specularity);
    const TikiVertex* t = tikiPreviousVertex(l);
    if (t == nullptr)
        return 0.0f;
    if (isLightOrigin(t)) {
        const double h = queries.lightPdf(l, *t, tikiBlockMask(l, false), connection.farCosine < 0.0);
        if (h < 1e-24)
            return 0.0f;
        addSquare(den, P * ExtendedDouble(h));
        if (!queries.pointLike(*t))
            addSquare(den, P * ExtendedDouble(survivalProbability(c.depth + 1, s, largestLane(b.reverseValue)) *
                                              b.reversePdf * l.arrivingCosine * l.inverseDistance2));
    } else {
        if (tikiConnectsAt(l, false, queries))
            addSquare(den, t->pathPdf * P);
        P.multiply(ExtendedDouble(
            reversePdfFactor(l, b.reverseValue, b.reversePdf, c.depth + 1, s, isMedium(t), false, wc)));
        ExtendedDouble connections;
        ExtendedDouble lightEnd;
        walkLightSubpath(connections, lightEnd, *t, l, P, c.depth + 1, s, wc, queries);
        den.add(connections);
        den.add(lightEnd);
    }

    // The light side extended to c and on towards the lens.
    if (!queries.randomWalkComponent(b.component)) {
        const float s1 = tikiCombineSpecularity(l.specularity, b.specularity);
        const double m1 = extendAcross(b.value, b.pdf, connection.nearCosine, connection.inverseDistance2, true,
                                       l.depth, s1, lMedium, cMedium, medium ? coefficients : nullptr, extinction,
                                       albedo, connection.distance, wl);
        ExtendedDouble Q = l.pathPdf * ExtendedDouble(m1);
        const TikiVertex* u = tikiPreviousVertex(c);
        if (u == nullptr || isLens(u)) {
            addSquare(den, (u != nullptr ? u->pathPdf : ExtendedDouble(1.0)) * Q);
        } else {
            if (tikiConnectsAt(c, false, queries))
                addSquare(den, u->pathPdf * Q);
            const float s2 = tikiCombineSpecularity(s1, a.specularity);
            Q.multiply(ExtendedDouble(
                reversePdfFactor(c, a.reverseValue, a.reversePdf, l.depth + 1, s2, isMedium(u), true, wl)));
            den.add(walkCameraSubpath(*u, c, Q, l.depth + 1, s2, wl, queries));
        }
    }
    return tikiRatio(num, den);
}

} // namespace ox::tovra
