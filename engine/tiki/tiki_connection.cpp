/*
 * Builds the straight connections between a camera vertex and a light sample, a light vertex and
 * the lens, or two path vertices, and finds how much light passes along them. A set-up function
 * fills a TikiConnection and rejects impossible pairs by distance, cosine and permitted side. The
 * lobe functions then evaluate the materials at its ends, and traceShadowSegment follows its
 * segment through translucent surfaces and media. Set-up must come first, since both later steps
 * read its direction, vertices and cosines. The shadow walk works on its own copy of the path's
 * inside list, so the path's list stays as it was.
 */
#include "engine/tiki/tiki_connection.h"

#include <bit>
#include <cmath>

#include "engine/camera/camera.h"
#include "engine/geometry/hit.h"
#include "engine/geometry/intersector.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"
#include "engine/materials/material.h"
#include "engine/scene/engine_scene.h"
#include "engine/tiki/tiki_ray_offset.h"
#include "engine/tiki/tiki_steps.h"

namespace ox::tovra {

namespace {

math::Vec3d widen(const math::Vec3f& v) { return {double(v.x), double(v.y), double(v.z)}; }
math::Vec3f narrow(const math::Vec3d& v) { return {float(v.x), float(v.y), float(v.z)}; }
double dot3(const math::Vec3d& a, const math::Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A vertex's BSDF record is the Tiki's own head (TikiBsdfRecord); the
// material's shading record is the one it points at.
ShadingRecord* recordOf(const TikiVertex& v)
{
    const TikiBsdfRecord* bsdf = tikiBsdf(v);
    return bsdf != nullptr ? bsdf->shading : nullptr;
}

} // namespace

// Takes 64 float steps off the length so that the shadow query stops just short of the far
// surface. The cut grows with the length: 1.0 becomes 1 - 2^-18, about 0.9999962, and 1.5 loses
// 2^-17. The length must not be negative.
double tikiShortenedEnd(double length)
{
    const float f = float(length);
    const u32 bits = std::bit_cast<u32>(f);
    // A length of fewer than 64 units in the last place has no end left.
    if (bits < 64u)
        return 0.0;
    return double(std::bit_cast<float>(bits - 64u));
}

namespace {

void attenuate(Lanes8& t, const MediumRecord* medium, double length)
{
    // Written as a negated comparison so that a NaN length is skipped too, as are pieces too short
    // to count and media without extinction.
    if (medium == nullptr || (medium->kind & kMediumRecordExtinction) == 0 || !(length >= kTikiMinMediumPiece))
        return;
    for (int i = 0; i < kLaneCount; ++i)
        t[i] *= float(std::exp(-double(medium->extinction[i]) * length));
}

float laneSum(const float* v)
{
    float s = 0.0f;
    for (int i = 0; i < 8; ++i)
        s += v[i];
    return s;
}

// Fills one end's list for the direction wi leaving vertex v.
void evaluateEnd(TikiConnectionLobes& list, TikiVertex& v, const math::Vec3d& wi)
{
    // Returning here leaves the list as it was, so callers clear it first; the end then counts as
    // evaluated with no lobes.
    ShadingRecord* record = recordOf(v);
    if (v.material == nullptr || record == nullptr)
        return;
    EvaluationListD entries;
    entries.count = 0;
    const_cast<Material*>(v.material)->evaluateD(entries, wi, widen(v.facingNormal), *record);
    // Entries beyond the list's capacity are dropped. tikiEntriesCarry applies the same limit, so
    // that both judge the same lobes.
    const u32 n = entries.count < kTikiMaxLobes ? entries.count : kTikiMaxLobes;
    // Slot i always holds entry i. A lobe whose forward or reverse lanes sum to less than 1e-6
    // keeps its slot and values and only loses its density.
    for (u32 i = 0; i < n; ++i) {
        const EvaluationEntryD& e = entries.entries[i];
        TikiLobe& lobe = list.lobes[i];
        lobe.pdf = e.pdf;
        lobe.reversePdf = e.reversePdf;
        for (int k = 0; k < 8; ++k) {
            lobe.value[k] = e.weight[k];
            lobe.reverseValue[k] = e.reverseWeight[k];
        }
        lobe.component = e.record;
        lobe.specularity = e.specularity;
        // A lobe that can be sampled but carries nothing either way would only
        // dilute the weights of the others.
        if (lobe.pdf >= kTikiMinPdf && (laneSum(lobe.value) < 1e-6f || laneSum(lobe.reverseValue) < 1e-6f))
            lobe.pdf = 0.0;
    }
    list.count = n;
}

void clearList(TikiConnectionLobes& list)
{
    list.count = 0;
    // Marks the list as evaluated even when it stays empty, which tells it apart from the 0 the
    // set-up functions write.
    list.evaluated = 1;
    list.nearMirror = 0;
}

bool countsForShadows(const Instance& object, TikiConnectionKind kind)
{
    const u32 f = object.flags;
    if ((f & RenderFlag::visible) == 0 || (f & RenderFlag::captureShadows) != 0)
        return false;
    // Lens connections follow the object's camera visibility and the other kinds its indirect
    // visibility, so an object hidden from the camera casts no shadow on a lens connection.
    const u32 need = kind == TikiConnectionKind::Lens ? u32(RenderFlag::visibleToCamera) : u32(RenderFlag::visibleToIndirect);
    return (f & need) != 0;
}

} // namespace

// ---- shadow output and the engine's scene --------------------------------------

bool TikiShadowOutput::create()
{
    entryCount = 0;
    inside = TikiInsideList{};
    if (!entries.create(kTikiShadowCrossings) || !insideStorage.create(kTikiShadowCrossings)) {
        // Either allocation may have succeeded alone; both are released so that a failed create
        // holds no storage.
        entries.release();
        insideStorage.release();
        return false;
    }
    // The list is only a view into insideStorage, which has to stay allocated for as long as the
    // list is used.
    inside.entries = insideStorage.data();
    inside.capacity = kTikiShadowCrossings;
    return true;
}

TikiWorldShadowScene TikiWorldShadowScene::of(const EngineScene& scene)
{
    return TikiWorldShadowScene(scene.world, scene.instances.data(), scene.instances.size(), scene.materials.data(),
                                scene.materials.size());
}

bool TikiWorldShadowScene::intersect(RayHit& hit, const Ray& ray, double tnear, double tfar) const
{
    if (!world_.committed())
        return false;
    hit = RayHit{};
    // The far limit goes in as the starting distance, and the invalid primitive id is what marks a
    // miss afterwards.
    hit.t = tfar;
    hit.primId = kInvalidGeometryId;
    hit.instanceIndex = kInvalidGeometryId;
    // The query starts past the next float above its near distance: round
    // the near distance up, so the surface just crossed is not met again.
    float nearF = float(tnear);
    // For 0.7 the float is 0.69999999, below the double, so it moves up to 0.70000005. For 0.1 the
    // float already lies above and stays.
    if (double(nearF) < tnear)
        nearF = std::nextafter(nearF, 3.4e38f);
    world_.intersect(hit, ray, nearF, false);
    return hit.primId != kInvalidGeometryId && hit.t <= tfar;
}

// ---- set-ups ----------------------------------------------------------------------

bool setupConnection(TikiConnection& c, const math::Vec3d& nearPoint, const math::Vec3f& nearNormal,
                     double nearOffset, const math::Vec3d& farPoint, const math::Vec3f& farNormal, bool faceCheck)
{
    const math::Vec3d d = farPoint - nearPoint;
    const math::Vec3d fn = widen(farNormal);
    // d points from near to far, so a far normal that faces the near point gives a negative
    // product; a surface seen from behind or exactly edge-on is refused.
    if (faceCheck && dot3(fn, d) >= 0.0)
        return false;
    const double distance = std::sqrt(dot3(d, d));
    if (!(distance >= kTikiMinDistance))
        return false;
    // Direction and distance come from the unmoved points, for use in the cosines and weights.
    // Only the segment fields below use the offset points, so the two directions can differ
    // slightly.
    c.direction = d * (1.0 / distance);
    c.distance = distance;
    c.inverseDistance2 = 1.0 / (distance * distance);

    math::Vec3d nearMoved = nearPoint;
    // Only the sign of nearOffset matters: 0 leaves the point in place, as for the lens. Otherwise
    // the point moves to the side of the surface that the connection leaves by.
    if (nearOffset > 0.0) {
        const bool flip = dot3(widen(nearNormal), d) < 0.0;
        nearMoved = offsetRayOrigin(nearPoint, flip ? -nearNormal : nearNormal);
    }
    // A far normal along d points away from the near point and is turned round, so the end moves
    // back towards the near point and not behind the far surface.
    const bool farFlip = dot3(fn, d) > 0.0;
    const math::Vec3d farMoved = offsetRayOrigin(farPoint, farFlip ? -farNormal : farNormal);

    const math::Vec3d s = farMoved - nearMoved;
    const double length = std::sqrt(dot3(s, s));
    if (!(length >= kTikiMinDistance))
        return false;
    c.segmentOrigin = nearMoved;
    c.segmentDirection = s * (1.0 / length);
    c.segmentStart = kTikiConnectionStart;
    c.segmentEnd = tikiShortenedEnd(length);
    // A length too short to lose 64 float steps yields an end of 0 and is refused. By then c has
    // been partly overwritten, so its contents count only after a true result.
    return c.segmentEnd > 0.0;
}

bool tikiSideAllowed(const Material* material, double cosine)
{
    // No material means no permitted side. Cosines between the two limits are refused whatever the
    // sides, which keeps grazing directions out.
    const u8 sides = material != nullptr ? material->lobeSides : 0;
    if (cosine >= kTikiMinCosine)
        return (sides & kReflectSide) != 0;
    if (cosine <= -kTikiMinCosine)
        return (sides & kTransmitSide) != 0;
    return false;
}

namespace {

// The sides a light sample may leave a camera vertex by, for the cosine
// between its turned normal and the direction to the light.
bool lightConnectionSide(const TikiVertex& vertex, double cosine)
{
    if (!tikiSideAllowed(vertex.material, cosine))
        return false;
    if (cosine < 0.0) {
        const ShadingRecord* record = recordOf(vertex);
        // The material can be read without a null check because tikiSideAllowed has already
        // refused vertices without one. Leaving through the surface needs either the material's
        // flag or a record that is not marked as lacking the far side's index.
        const bool flagged = (vertex.material->lobeSides & kTikiTransmitConnects) != 0;
        const bool recordAllows = record == nullptr || (record->recordFlags & kRecordNoFarSideIndex) == 0;
        if (!flagged && !recordAllows)
            return false;
    }
    return true;
}

} // namespace

bool tikiEntriesCarry(const EvaluationListD& entries)
{
    // The rule the connection's lobe lists apply (evaluateEnd).
    const u32 n = entries.count < kTikiMaxLobes ? entries.count : kTikiMaxLobes;
    for (u32 i = 0; i < n; ++i) {
        const EvaluationEntryD& e = entries.entries[i];
        if (e.pdf >= kTikiMinPdf && laneSum(e.weight.data()) >= 1e-6f && laneSum(e.reverseWeight.data()) >= 1e-6f)
            return true;
    }
    return false;
}

bool tikiLightSampleCarries(const TikiVertex& vertex, const math::Vec3d& direction)
{
    ShadingRecord* record = recordOf(vertex);
    // Where there is no surface material to ask, the answer is true: the direction is not ruled
    // out, only left undecided.
    if (vertex.kind != TikiVertexKind::Surface || vertex.material == nullptr || record == nullptr)
        return true;
    if (!lightConnectionSide(vertex, dot3(widen(vertex.facingNormal), direction)))
        return false;
    EvaluationListD entries;
    entries.count = 0;
    const_cast<Material*>(vertex.material)->evaluateD(entries, direction, widen(vertex.facingNormal), *record);
    return tikiEntriesCarry(entries);
}

bool tikiTurnCarries(const TikiVertex& reached, bool lightSample)
{
    // Evaluates the material at most once per vertex and keeps both answers in turnCarries. The
    // vertex's incoming direction and its pdfOwner or parent must be final before the first call,
    // because later changes would not be noticed.
    if ((reached.turnCarries & kTikiTurnKnown) == 0) {
        u8 bits = kTikiTurnKnown;
        const TikiVertex* from = reached.pdfOwner != nullptr ? reached.pdfOwner : reached.parent;
        ShadingRecord* record = from != nullptr ? recordOf(*from) : nullptr;
        if (from == nullptr || from->kind != TikiVertexKind::Surface || from->material == nullptr ||
            record == nullptr) {
            bits |= kTikiTurnConnects | kTikiTurnLightSample;
        } else {
            const math::Vec3d n = widen(from->facingNormal);
            const double cosine = dot3(n, reached.incoming);
            if (tikiSideAllowed(from->material, cosine)) {
                EvaluationListD entries;
                entries.count = 0;
                const_cast<Material*>(from->material)->evaluateD(entries, reached.incoming, n, *record);
                if (tikiEntriesCarry(entries)) {
                    bits |= kTikiTurnConnects;
                    // The light-sample bit is set only together with the connect bit. A turn
                    // through the surface whose far side lightConnectionSide refuses can still
                    // connect, but cannot be matched by a light sample.
                    if (lightConnectionSide(*from, cosine))
                        bits |= kTikiTurnLightSample;
                }
            }
        }
        reached.turnCarries = bits;
    }
    return (reached.turnCarries & (lightSample ? kTikiTurnLightSample : kTikiTurnConnects)) != 0;
}

bool setupLightConnection(TikiConnection& c, TikiVertex& vertex, const LightSample& light)
{
    if (vertex.kind == TikiVertexKind::Medium)
        return false;
    const math::Vec3d lightPoint = widen(light.position);
    if (!setupConnection(c, vertex.position, vertex.facingNormal, vertex.distance, lightPoint, light.normal, true))
        return false;
    const Instance* lightObject = static_cast<const Instance*>(light.instance);
    // For a light at infinity the sampled point is no real end, so the segment runs on and
    // surfaces beyond that point can block it too.
    if (lightObject != nullptr && lightObject->intersector != nullptr && lightObject->intersector->atInfinity)
        c.segmentEnd = kTikiInfiniteEnd;
    const double cosine = dot3(widen(vertex.facingNormal), c.direction);
    if (!lightConnectionSide(vertex, cosine))
        return false;
    c.nearCosine = cosine;
    // The face check has made this product negative, so the absolute value is the cosine on the
    // light's emitting side.
    c.farCosine = std::fabs(dot3(widen(light.normal), c.direction));
    c.nearVertex = &vertex;
    c.farVertex = nullptr;
    // Only the address is kept, so the light sample must outlive the connection. The same holds
    // for the vertex.
    c.lightSample = &light;
    // A connection may be reused, so lobes left from an earlier pair are marked as not evaluated.
    c.nearLobes.evaluated = 0;
    c.farLobes.evaluated = 0;
    c.kind = TikiConnectionKind::LightSample;
    return true;
}

bool setupCameraConnection(TikiConnection& c, const Camera& camera, TikiVertex& lightVertex,
                           const math::Vec3d& lensPoint)
{
    if (lightVertex.kind == TikiVertexKind::Medium)
        return false;
    const math::Vec3f lensNormal = camera.forward();
    // The segment starts at the lens, not at the light vertex, so here the near end is the lens
    // and the far end is the path vertex.
    if (!setupConnection(c, lensPoint, lensNormal, 0.0, lightVertex.position, lightVertex.facingNormal, false))
        return false;
    const double g = dot3(widen(lensNormal), c.direction);
    if (!(g >= kTikiMinCosine))
        return false;
    // c.direction arrives at the light vertex, so the sign is turned to give the cosine of the
    // direction leaving it towards the lens.
    const double h = -dot3(widen(lightVertex.facingNormal), c.direction);
    if (!tikiSideAllowed(lightVertex.material, h))
        return false;
    double eyeDistance = 0.0;
    math::Vec2f film{0.0f, 0.0f};
    // The vertex must project onto the film and then fall on the raster; if either fails there is
    // no pixel to add the light to.
    if (!camera.worldToFilm(eyeDistance, film, lensPoint, lightVertex.position))
        return false;
    math::Vec2f raster{0.0f, 0.0f};
    if (!camera.filmToRaster(raster, film))
        return false;
    c.film = film;
    c.raster = raster;
    c.nearCosine = g;
    c.farCosine = h;
    // Without a near vertex the camera side gets no lobes and the shadow walk starts without a
    // medium.
    c.nearVertex = nullptr;
    c.farVertex = &lightVertex;
    c.lightSample = nullptr;
    c.nearLobes.evaluated = 0;
    c.farLobes.evaluated = 0;
    c.kind = TikiConnectionKind::Lens;
    return true;
}

bool setupVertexConnection(TikiConnection& c, TikiVertex& cameraVertex, TikiVertex& lightVertex)
{
    if (cameraVertex.kind == TikiVertexKind::Medium || lightVertex.kind == TikiVertexKind::Medium)
        return false;
    if (!setupConnection(c, cameraVertex.position, cameraVertex.facingNormal, cameraVertex.distance,
                         lightVertex.position, lightVertex.facingNormal, false))
        return false;
    const double nearCosine = dot3(widen(cameraVertex.facingNormal), c.direction);
    if (!tikiSideAllowed(cameraVertex.material, nearCosine))
        return false;
    // Both cosines are taken for the direction leaving their own vertex, hence the minus here.
    // Both ends need only a permitted side; the far-side index rule of light samples is not
    // applied.
    const double farCosine = -dot3(widen(lightVertex.facingNormal), c.direction);
    if (!tikiSideAllowed(lightVertex.material, farCosine))
        return false;
    c.nearCosine = nearCosine;
    c.farCosine = farCosine;
    c.nearVertex = &cameraVertex;
    c.farVertex = &lightVertex;
    c.lightSample = nullptr;
    c.nearLobes.evaluated = 0;
    c.farLobes.evaluated = 0;
    c.kind = TikiConnectionKind::Vertex;
    return true;
}

// ---- lobes --------------------------------------------------------------------------

void evaluateCameraSideLobes(TikiConnection& c)
{
    clearList(c.nearLobes);
    TikiVertex* v = c.nearVertex;
    if (v == nullptr)
        return;
    // Set before the medium test below, so the mark is there even when that test leaves the list
    // without lobes. The sign of the specularity is ignored.
    if (std::fabs(v->specularity) >= kTikiNearMirror)
        c.nearLobes.nearMirror = 1;
    // Behind a medium event the connection is evaluated only when the medium
    // differs per lane (otherwise the event's own estimate covers it).
    if (v->parent != nullptr && v->parent->kind == TikiVertexKind::Medium &&
        (v->arrivingFlags & kTikiStateMediumLanes) == 0)
        return;
    evaluateEnd(c.nearLobes, *v, c.direction);
}

void evaluateLightSideLobes(TikiConnection& c)
{
    clearList(c.farLobes);
    if (c.farVertex == nullptr)
        return;
    // The far end is evaluated for the direction that leaves it, which is the reverse of the
    // connection's.
    evaluateEnd(c.farLobes, *c.farVertex, -c.direction);
}

void evaluateConnectionLobes(TikiConnection& c)
{
    evaluateCameraSideLobes(c);
    evaluateLightSideLobes(c);
}

// ---- shadow segment ----------------------------------------------------------------

const MediumRecord* tikiArrivingMedium(const TikiVertex& vertex)
{
    // The interface's first medium takes precedence; the vertex's own medium is used only when
    // there is no interface or that entry is null.
    if (vertex.interface != nullptr && vertex.interface->media[0] != nullptr)
        return vertex.interface->media[0];
    return vertex.medium;
}

TikiShadowEntry* crossShadowInterface(TikiShadowEntry& out, TikiShadowOutput& shadow, const WavelengthSet*,
                                      const TikiPathState* state, const TikiShadowScene& scene,
                                      const TikiConnection& c, const RayHit& hit, const Instance& object,
                                      const Material& material, const MediumRecord* current)
{
    const Material* currentMaterial = state != nullptr ? state->material : nullptr;
    const u32 hitId = material.index >= 0 ? u32(material.index) : kTikiNone;
    const TikiInsidePick pick = insideListPick(shadow.inside, hitId, &material, &material, currentMaterial);
    // A surface that is neither ignored nor given a material by the inside list counts as
    // blocking.
    if (!pick.ignored && pick.material == nullptr)
        return nullptr;

    // The frame at the hit, its normals turned against the segment.
    const Ray ray{c.segmentOrigin, c.segmentDirection};
    math::Vec3f shading{0.0f, 0.0f, 1.0f};
    math::Vec3f geometric{0.0f, 0.0f, 1.0f};
    if (object.intersector != nullptr) {
        // The intersector supplies both normals. Without one the hit's own normal is scaled to
        // unit length and used for both, and a zero normal leaves the default +z.
        object.intersector->shadingNormal(shading, geometric, ray, hit, object.inverseXform);
    } else {
        const double len = std::sqrt(double(hit.ng.x) * hit.ng.x + double(hit.ng.y) * hit.ng.y +
                                     double(hit.ng.z) * hit.ng.z);
        if (len > 0.0)
            geometric = narrow(widen(hit.ng) * (1.0 / len));
        shading = geometric;
    }
    const math::Vec3f dir = narrow(c.segmentDirection);
    // The geometric normal is turned first because the shading normal is then matched to it. For a
    // segment along +z, a geometric normal of +z becomes -z, and a shading normal of (0, 0.1,
    // 0.99) follows to (0, -0.1, -0.99).
    if (math::dot(geometric, dir) > 0.0f)
        geometric = -geometric;
    if (math::dot(shading, geometric) < 0.0f)
        shading = -shading;
    const ShadingFrame frame = ShadingFrame::fromNormal(shading);

    Hit surfaceHit;
    surfaceHit.instance = &object;
    surfaceHit.primitive = hit.primId;
    surfaceHit.distance = float(hit.t);
    surfaceHit.barycentric = math::Vec2f(hit.u, hit.v);
    surfaceHit.geometricNormal = geometric;
    if (object.intersector != nullptr)
        object.intersector->hitUvChannels(surfaceHit.uvs, hit.ng, surfaceHit.barycentric, hit.primId);

    // The material's own transmission through its surface (it builds its own
    // evaluation context from the instance and the UV channels).
    Lanes8 filter = Lanes8::splat(0.0f);
    double passDistance = 0.0;
    const void* passed = const_cast<Material&>(material).passThrough(
        filter, nullptr, passDistance, &object, dir, &surfaceHit, &frame, surfaceHit.uvs, &material, nullptr,
        nullptr, -1.0f);
    if (passed == nullptr)
        return nullptr;
    // Applied before the ignored case is handled, so a surface that changes no medium still
    // filters the light.
    shadow.transmittance *= filter;

    // The slot may hold a crossing from an earlier segment, so it is cleared before being filled.
    out = TikiShadowEntry{};
    if (pick.ignored) {
        // A surface the inside list ignores changes no medium.
        out.record.object = &object;
        out.record.material = &material;
        out.medium = current;
        return &out;
    }
    // Changes shadow.inside, so it runs only once the surface is known to let light through; the
    // next crossing then sees the updated list.
    const TikiInterface* beyond =
        insideListCross(shadow.inside, scene.materials(), scene.materialCount(), pick.material,
                        state != nullptr ? state->interface : nullptr, state != nullptr ? state->crossed : nullptr,
                        pick.index, hitId, &object);
    if (beyond != nullptr) {
        out.record = *beyond;
        out.medium = beyond->media[0];
        return &out;
    }
    // Without an interface beyond, the segment carries on in no medium, and the entry records just
    // the surface that was crossed.
    out.record.object = &object;
    out.record.material = &material;
    out.medium = nullptr;
    out.flags = 0;
    return &out;
}

bool traceShadowSegment(TikiConnection& c, TikiShadowOutput& shadow, const WavelengthSet* wavelengths,
                        const TikiShadowScene& scene, const TikiPath& path, const TikiPathState* state)
{
    shadow.transmittance = Lanes8::splat(1.0f);
    shadow.entryCount = 0;
    // A lens connection starts at the lens, whose record carries no medium.
    const MediumRecord* medium = nullptr;
    // A connection that leaves on the side its vertex was reached from starts in the medium of
    // arrival; one that goes through the surface starts with none.
    if (c.nearVertex != nullptr && c.nearCosine >= 0.0)
        medium = tikiArrivingMedium(*c.nearVertex);
    // A vertex-to-vertex connection counts its media itself.
    const bool countMedia = c.kind != TikiConnectionKind::Vertex;
    double last = 0.0; // where the piece of the current medium not yet counted begins
    bool copied = false;
    const Ray ray{c.segmentOrigin, c.segmentDirection};
    double from = c.segmentStart;
    for (;;) {
        RayHit hit;
        if (!scene.intersect(hit, ray, from, c.segmentEnd)) {
            // With nothing more in the way, the rest of the segment is charged to the current
            // medium. Segments that meet no surface are attenuated here alone.
            if (countMedia)
                attenuate(shadow.transmittance, medium, c.segmentEnd - last);
            return true;
        }
        if (countMedia) {
            // Counted before the surface is looked at, since this piece lies in the medium in
            // front of it. Splitting at a skipped object leaves the product unchanged: pieces of 2
            // and 3 give exp(-2s) exp(-3s) = exp(-5s), unless a piece is too short to count.
            attenuate(shadow.transmittance, medium, hit.t - last);
            last = hit.t;
        }
        // The next query starts past this hit; a hit that did not move on
        // (a query rounding back onto its own start) is stepped over.
        from = hit.t > from ? hit.t : double(std::nextafter(float(from), 3.4e38f));
        const Instance* object = scene.instance(hit.instanceIndex);
        // Skipped objects neither use up an entry nor touch the inside list; the walk just goes on
        // past them.
        if (object == nullptr || !countsForShadows(*object, c.kind))
            continue;
        const Material* material = object->materialOf(hit.primId);
        // An opaque material ends the walk. The transmittance may already be reduced by then, so
        // it has meaning only when the result is true.
        if (material == nullptr || (material->flags & kMaterialTranslucent) == 0)
            return false;
        // No room to record a further crossing: treated as blocked.
        if (shadow.entryCount >= kTikiShadowCrossings || shadow.entries.size() < kTikiShadowCrossings)
            return false;
        // The path's inside list is copied at the first translucent surface only, so open or
        // blocked segments avoid the cost. Until then shadow.inside may still describe an earlier
        // segment.
        if (!copied) {
            shadow.inside.entries = shadow.insideStorage.data();
            shadow.inside.capacity = u32(shadow.insideStorage.size());
            const u32 n = path.inside.count < shadow.inside.capacity ? path.inside.count : shadow.inside.capacity;
            for (u32 i = 0; i < n; ++i)
                shadow.inside.entries[i] = path.inside.entries[i];
            shadow.inside.count = n;
            shadow.inside.pending = path.inside.pending;
            copied = true;
        }
        TikiShadowEntry& slot = shadow.entries[shadow.entryCount];
        const TikiShadowEntry* entry = crossShadowInterface(slot, shadow, wavelengths, state, scene, c, hit, *object,
                                                            *material, medium);
        if (entry == nullptr)
            return false;
        // Raised only after a successful crossing, so the slots below entryCount are complete and
        // in order from the near end.
        ++shadow.entryCount;
        // Switching only after the piece up to this hit was charged keeps each medium's extinction
        // to its own stretch of the segment.
        if (entry->medium != medium) {
            medium = entry->medium;
            last = hit.t;
        }
    }
}

} // namespace ox::tovra
