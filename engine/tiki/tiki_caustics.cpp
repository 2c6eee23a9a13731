/*
 * Walks a camera path from its far end towards the lens and turns the specularities met on the way
 * into a weight for an emitter hit, a light sample or a vertex connection. The entry function for
 * each case prepares a track, which causticWeight then advances and judges by the caustics
 * setting. A track goes from state 0 (no chain yet) to 1 (inside a specular chain) to 2 (the chain
 * ended on a less specular lobe), and only state 2 can be weighted down there. With
 * TikiCaustics::All only emitter hits can lose weight, through isCausticPath.
 */
#include "engine/tiki/tiki_caustics.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/tiki/tiki_connection.h"
#include "engine/tiki/tiki_steps.h"

namespace ox::tovra {

namespace {

math::Vec3d wide(const math::Vec3f& v) { return math::Vec3d(double(v.x), double(v.y), double(v.z)); }

bool isLens(const TikiVertex* v) { return v == nullptr || v->kind == TikiVertexKind::Camera; }

// 0 up to half of t and 1 from twice t on; x = t gives 0.5t / 1.5t = 1/3. t must be above 0, which
// holds for results of tikiFastPow2 because its exponent never drops below 1.
double ramp01(double x, double t) { return std::clamp((x - 0.5 * t) / (2.0 * t - 0.5 * t), 0.0, 1.0); }

} // namespace

float tikiFastPow2(float g)
{
    // floor for both signs: truncation, one lower for negative non-integers.
    i32 n = i32(g);
    if (g < 0.0f && float(n) != g)
        --n;
    const float f = g - float(n);
    // For g = -1.5, n is -2, f is 0.5 and p is 0.25; the quadratic gives about 1.414 and the
    // result is about 0.3535. The clamp keeps the exponent bits those of a normal float, so p is
    // never 0 or infinite.
    const i32 biased = std::clamp(n + 127, 1, 254);
    const float p = std::bit_cast<float>(u32(biased) << 23);
    return ((f * 0.3440011f + 0.65104675f) * f + 1.0024761f) * p;
}

bool isCausticPath(const TikiVertex& v)
{
    float a = -1.0f;
    // Starting b at 0 makes the first chain product 0, so v's own parent can never pass the test;
    // a specular lobe has to lie between it and the light.
    float b = 0.0f;
    const TikiVertex* p = &v;
    while (p->parent != nullptr && !isLens(p->parent)) {
        const TikiVertex* q = p->parent;
        const float d = p->lobeSpecularity;
        const bool gathers = (q->flags & (kTikiVertexSpecularA | kTikiVertexSpecularB)) != 0;
        const float chain = (a >= 0.0f ? a : 1.0f) * (b >= 0.0f ? b : 1.0f);
        if (p->kind != TikiVertexKind::Emitter && q->kind != TikiVertexKind::Medium && gathers &&
            tikiMaterialSpecularity(q->material) <= kTikiDiffuseSpecularity && d >= 0.0f && d <= kTikiDiffuseSpecularity && chain >= 0.85f)
            return true;
        a = tikiCombineSpecularity(a, d);
        b = d;
        p = q;
    }
    return false;
}

double causticWeight(const TikiKernelSettings& settings, TikiCausticTrack track, const TikiVertex& v, double x,
                     TikiCausticKind kind)
{
    if (settings.caustics == TikiCaustics::All)
        return isCausticPath(v) ? 0.0 : 1.0;
    double e = v.distance;
    float s = v.lobeSpecularity;
    const TikiVertex* u = v.parent;
    while (!isLens(u)) {
        // A pass-through leaves the track as it is; only its length counts.
        if (track.state == 3)
            return 1.0;
        if (s == -1.0f) {
            if (track.state == 1)
                track.distance += e;
        } else if (track.state == 2) {
            if (s >= 0.0f)
                track.tail *= s;
        } else if (track.state == 0) {
            if (s > kTikiDiffuseSpecularity) {
                track.state = 1;
                track.weight = causticRamp(s);
                track.distance += e;
            } else {
                return 1.0;
            }
        } else if (track.state == 1) {
            // The lobe that ends the chain still adds the segment it was reached by, so the
            // distance covers the whole way from the light to the less specular surface.
            track.distance += e;
            if (s < 0.85f) {
                track.state = 2;
                track.weight *= 1.0f - causticRamp(s);
                track.tail = -1.0f;
            }
        }
        e = u->distance;
        s = u->lobeSpecularity;
        u = u->parent;
    }
    // A chain that reaches the lens without meeting a less specular lobe is no caustic: a light
    // seen directly in a mirror keeps its full weight.
    if (track.state != 2)
        return 1.0;
    switch (settings.caustics) {
    case TikiCaustics::None:
        return 0.0;
    case TikiCaustics::OnlyDirect:
        // The tail is set to -1 where the chain ends and then multiplied by each later lobe's
        // specularity. A perfect mirror (1) leaves it at -1, while a lobe of 0.3 makes it -0.3 and
        // the path is dropped.
        return track.tail == -1.0f ? 1.0 : 0.0;
    case TikiCaustics::ComplexityBased: {
        const double k = settings.causticsComplexity;
        const double xs = track.distance > 0.0 ? x / (track.distance * track.distance) : x;
        if (kind == TikiCausticKind::EmitterHit) {
            if (isCausticPath(v))
                return 0.0;
            // The threshold falls from about 0.1 at complexity 0 to about 0.0001 at 1. At 0, an
            // emitter hit therefore weighs 0 for xs below about 0.05 and 1 above about 0.2.
            const double t = tikiFastPow2(float(-13.292102 * k - 3.3256357 * (1.0 - k)));
            return ramp01(xs, t);
        }
        if (kind == TikiCausticKind::LightSample) {
            const double t = tikiFastPow2(float(-13.292102 * k - 6.63984 * (1.0 - k)));
            // The loss is scaled by the track's weight: with xs far below the threshold a track
            // weight of 0.25 still leaves 0.75 of the light sample.
            return 1.0 - (1.0 - ramp01(xs, t)) * double(track.weight);
        }
        return 1.0;
    }
    default:
        return 1.0;
    }
}

double causticWeightEmitterHit(const TikiKernelSettings& settings, const TikiVertex& v, double area)
{
    TikiCausticTrack track;
    const double x = -math::dot(wide(v.facingNormal), v.incoming) * area;
    return causticWeight(settings, track, v, x, TikiCausticKind::EmitterHit);
}

double causticWeightLightSample(const TikiKernelSettings& settings, const TikiVertex& v,
                                const TikiConnection& connection, float s, double area)
{
    if (settings.caustics == TikiCaustics::All || s <= kTikiDiffuseSpecularity)
        return 1.0;
    TikiCausticTrack track;
    // The connecting lobe is the first one after the light, and it lies on no stored segment, so
    // the track starts already inside the chain with the connection's length.
    track.distance = connection.distance;
    track.weight = causticRamp(s);
    track.state = 1;
    return causticWeight(settings, track, v, area * std::fabs(connection.farCosine), TikiCausticKind::LightSample);
}

double causticWeightConnection(const TikiKernelSettings& settings, const TikiPath& lightPath, const TikiVertex& c,
                               const TikiVertex& l, float a, float b, double length, double area)
{
    if (settings.caustics == TikiCaustics::All)
        return 1.0;
    TikiCausticTrack track = l.causticTrack;
    if (track.state == 3)
        return 1.0;
    if (track.state == 2) {
        if (b >= 0.0f)
            track.tail *= b;
        if (a >= 0.0f)
            track.tail *= a;
    } else {
        if (track.state == 0) {
            if (b <= kTikiDiffuseSpecularity)
                return 1.0;
            track.state = 1;
            track.weight = causticRamp(b);
        }
        // A light-side lobe below 0.85 ends the chain at l, so the connection's own length is left
        // out; otherwise the chain runs on to c and the length counts.
        if (b < 0.85f) {
            track.distance += l.distance;
            track.state = 2;
            track.weight *= 1.0f - causticRamp(b);
            track.tail = -1.0f;
            if (a >= 0.0f)
                track.tail *= a;
        } else {
            track.distance += l.distance + length;
            if (a < 0.85f) {
                track.state = 2;
                track.weight *= 1.0f - causticRamp(a);
                track.tail = -1.0f;
            }
        }
    }
    // The light's first vertex on l's own branch, and the origin above it.
    double x = 0.0;
    const TikiVertex* first = &l;
    // Stops at the child of the root: for root, A, B, l it ends on A. If l has no parent, it stays
    // on l and the pool's first vertex serves as the origin.
    while (first->parent != nullptr && first->parent->parent != nullptr)
        first = first->parent;
    const TikiVertex* origin = first->parent;
    if (origin == nullptr && lightPath.poolTop > 0)
        origin = &lightPath.vertices[0];
    if (origin != nullptr && origin != first)
        x = math::dot(wide(origin->facingNormal), first->incoming) * area;
    return causticWeight(settings, track, c, x, TikiCausticKind::Connection);
}

double causticLobeFilter(const TikiKernelSettings& settings, const TikiVertex& lightVertex, float s)
{
    if (settings.caustics == TikiCaustics::All)
        return 1.0;
    const TikiCausticTrack& track = lightVertex.causticTrack;
    float t = -1.0f;
    if (track.state == 0 || track.state == 3)
        return 1.0;
    if (track.state == 1) {
        // A lobe that keeps the chain specular has not formed a caustic yet, so it may connect
        // under every setting.
        if (s >= 0.85f)
            return 1.0;
        t = -1.0f;
    } else {
        t = s >= 0.0f ? track.tail * s : track.tail;
    }
    if (settings.caustics == TikiCaustics::None)
        return 0.0;
    if (settings.caustics == TikiCaustics::OnlyDirect && t != -1.0f)
        return 0.0;
    return 1.0;
}

} // namespace ox::tovra
