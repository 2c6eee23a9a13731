/*
 * Checks the steps that carry a light path from one vertex to the next against values worked out
 * by hand. emitFromLight fills an origin vertex and a path state; traceLightSegment then follows
 * the state's direction to a surface or a medium event and links the new vertex into the path's
 * tree. Free flight, transmittance and vertex allocation are also tested on their own. The vertex
 * holds the pdf and weights reached so far, the state holds the factors for the next segment, and
 * the new vertex gets their product. Random numbers are scripted, so sampled distances and
 * channels can be predicted.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/lights/emitter_area.h"
#include "engine/materials/lambert.h"
#include "engine/materials/medium_record.h"
#include "engine/tiki/tiki_segment.h"
#include "lights_emitter_test_support.h"
#include "tiki_path_support.h"

namespace ox::tovra {
namespace {

using material_test::NodeScope;
using tiki_test::PlaneScene;
using tiki_test::ScriptedRandom;

// A state in a medium of the given lanes, throughput 1.
TikiPathState mediumState(const float* extinction, const float* scattering, u8 chromatic)
{
    TikiPathState s;
    // The state keeps pointers to the caller's arrays, so these must outlive it. A null pointer
    // stands for a coefficient the medium does not have.
    s.mediumLanes[0] = extinction;
    s.mediumLanes[1] = scattering;
    s.mediumType = chromatic;
    s.direction = math::Vec3d(0.0, 0.0, 1.0);
    for (float& t : s.throughput)
        t = 1.0f;
    return s;
}

// Neutral channel factors for the flights below, so the expected channel weights follow from
// throughput and albedo alone.
const float kOnes[8] = {1, 1, 1, 1, 1, 1, 1, 1};

TEST(TikiSegment, ChromaticWeightsFallBackToAnEighth)
{
    // Extinction this close to zero gives no usable weights, so all eight channels get the same
    // share.
    const float extinction[8] = {1e-25f, 0, 0, 0, 0, 0, 0, 1e-24f};
    const float scattering[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const TikiPathState s = mediumState(extinction, scattering, 1);
    ScriptedRandom random{0.3, 0.5};
    const TikiFreeFlight f = sampleFreeFlight(s, kOnes, random, true, 2.0);
    ASSERT_TRUE(f.channelWeights);
    for (float w : f.weights)
        EXPECT_EQ(w, 0.125f);
    // The running sums are 0.125, 0.25 and 0.375. The third is the first to pass 0.3, which gives
    // index 2.
    EXPECT_EQ(f.channel, 2u) << "the first running sum above 0.3";
    // A chromatic flight takes one number for the channel and one for the distance.
    EXPECT_EQ(random.draws, 2u);
}

TEST(TikiSegment, ChromaticFlightPicksAChannelByWeight)
{
    const float extinction[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float scattering[8] = {1, 2, 0, 0, 0, 0, 0, 0}; // albedo 1, 1, then 0
    TikiPathState s = mediumState(extinction, scattering, 1);
    // The weight is throughput times albedo: 1 x 1 against 3 x 1, normalised to 0.25 and 0.75. The
    // other channels have albedo 0 and cannot be picked with these weights.
    s.throughput[1] = 3.0f; // channel weights 1 : 3
    ScriptedRandom random{0.3, 0.75};
    const TikiFreeFlight f = sampleFreeFlight(s, kOnes, random, true, 100.0);
    EXPECT_FLOAT_EQ(f.weights[0], 0.25f);
    EXPECT_FLOAT_EQ(f.weights[1], 0.75f);
    EXPECT_EQ(f.channel, 1u);
    // The draw 0.3 lies past the first sum, 0.25, so channel 1 and its extinction 2 set the
    // distance: -log(1 - 0.75) / 2, about 0.693, well before the surface at 100.
    EXPECT_DOUBLE_EQ(f.distance, -std::log(0.25) / 2.0);
    EXPECT_TRUE(f.inMedium);
    // Past the last running sum the channel is 7.
    ScriptedRandom top{0.9999999999, 0.5};
    EXPECT_LE(sampleFreeFlight(s, kOnes, top, true, 100.0).channel, 7u);
}

TEST(TikiSegment, FreeFlightsWithoutASurface)
{
    const float extinction[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const float scattering[8] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f};
    // Grey: no flight towards the sky, and nothing drawn.
    const TikiPathState grey = mediumState(extinction, scattering, 0);
    ScriptedRandom random{0.99, 0.99};
    // With the fourth argument false there is no surface, and the last argument is not a distance
    // to compare with. The chromatic flights below still end in the medium although 0.0 is passed
    // there.
    EXPECT_FALSE(sampleFreeFlight(grey, kOnes, random, false, 0.0).inMedium);
    EXPECT_EQ(random.draws, 0u);
    // Chromatic: the flight always ends in the medium, even a very long one.
    const TikiPathState chromatic = mediumState(extinction, scattering, 1);
    // The largest draw gives a flight of about 27.6, from -log(0.000001) / 0.5.
    for (double u : {0.0, 0.5, 0.999999}) {
        ScriptedRandom r{0.1, u};
        EXPECT_TRUE(sampleFreeFlight(chromatic, kOnes, r, false, 0.0).inMedium) << u;
    }
}

TEST(TikiSegment, GreyFlightIsNeverShorterThanTheFloor)
{
    const float extinction[8] = {2, 2, 2, 2, 4, 4, 4, 4}; // mean 3
    const float scattering[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const TikiPathState grey = mediumState(extinction, scattering, 0);
    // A grey flight uses the mean extinction and needs no channel, so one scripted number is
    // enough.
    ScriptedRandom zero{0.0};
    const TikiFreeFlight shortest = sampleFreeFlight(grey, kOnes, zero, true, 1.0);
    // A draw of 0 gives -log(1) / 3 = 0. The floor matters because a medium vertex's pdf is
    // divided by the squared distance.
    EXPECT_EQ(shortest.distance, 1e-11);
    EXPECT_TRUE(shortest.inMedium);
    EXPECT_FALSE(shortest.channelWeights);
    ScriptedRandom half{0.5};
    const TikiFreeFlight f = sampleFreeFlight(grey, kOnes, half, true, 0.1);
    // The sampled distance, about 0.231, is reported as it is and not cut to the surface at 0.1.
    // Callers have to read inMedium to know which of the two ends the segment.
    EXPECT_DOUBLE_EQ(f.distance, -std::log(0.5) / 3.0);
    EXPECT_FALSE(f.inMedium) << "the surface at 0.1 comes first";
}

TEST(TikiSegment, ShortSegmentTransmittanceRule)
{
    const float extinction[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float scattering[8] = {0.5f, 1, 1, 1, 1, 1, 1, 1};
    const double d = 0.001;
    // For d = 0.001 this gives about 0.0013, longer than the true length. The curve meets the true
    // length at 0.0015, so transmittance does not jump where the rule ends. The power is taken in
    // float to match the rounding of the result under test.
    const double stretched = 0.0146036 * double(std::pow(float(d), 0.35f));
    float t[8];
    segmentTransmittance(t, mediumState(extinction, scattering, 1), d, false);
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(t[k], float(std::exp(-extinction[k] * stretched))) << k;
    // From a medium event, in a grey medium, or from 0.0015 on: the true length.
    const struct {
        u8 chromatic;
        bool fromMedium;
        double d;
    } plain[] = {{1, true, d}, {0, false, d}, {1, false, 0.0015}, {1, false, 0.01}};
    // The first two rows each drop one condition of the rule, and the last two reach its length
    // limit.
    for (const auto& c : plain) {
        segmentTransmittance(t, mediumState(extinction, scattering, c.chromatic), c.d, c.fromMedium);
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(t[k], float(std::exp(-extinction[k] * c.d))) << k << " " << c.d;
    }
    // Without scattering the rule does not apply; without a medium T is 1.
    segmentTransmittance(t, mediumState(extinction, nullptr, 1), d, false);
    EXPECT_FLOAT_EQ(t[0], float(std::exp(-1.0 * d)));
    // t[7] still holds about 0.992 from the call before, so a 1 here shows that the lanes are
    // written even when there is no medium.
    segmentTransmittance(t, mediumState(nullptr, nullptr, 0), d, false);
    EXPECT_EQ(t[7], 1.0f);
}

// A light-path tree with its origin vertex set up.
struct LightTree {
    // The capacity includes the origin vertex: a tree of 2 has room for one more.
    explicit LightTree(u32 capacity = 16)
    {
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed setup is
        // recorded here without ending the test.
        EXPECT_TRUE(path.create(false));
        EXPECT_TRUE(path.resize(capacity, 1.0f));
        // Taken first, so the origin has pool index 0 and its children are numbered from 1.
        root = path.newVertex();
        root->depth = 1;
        root->kind = TikiVertexKind::Emitter;
        root->pathPdf = ExtendedDouble(1.0);
        for (float& w : root->weights)
            w = 1.0f;
    }
    TikiPath path;
    // Handed out by path and owned by it.
    TikiVertex* root = nullptr;
};

TEST(TikiSegment, PassThroughKeepsDepth)
{
    LightTree tree;
    tree.root->depth = 3;
    TikiPathState s;
    // A specularity of -1 marks a lobe that goes straight through, so the new vertex takes over
    // depth 3. With 0.2 below, the path has scattered and the depth becomes 4.
    s.lobeSpecularity = -1.0f;
    TikiVertex* through = allocateVertex(tree.path, *tree.root, s, false);
    ASSERT_NE(through, nullptr);
    EXPECT_EQ(through->depth, 3u);
    EXPECT_EQ(through->kind, TikiVertexKind::Unusable);
    s.lobeSpecularity = 0.2f;
    TikiVertex* scattered = allocateVertex(tree.path, *tree.root, s, true);
    ASSERT_NE(scattered, nullptr);
    EXPECT_EQ(scattered->depth, 4u);
    EXPECT_EQ(scattered->kind, TikiVertexKind::Provisional);
    EXPECT_EQ(tree.root->childCount, 2u);
    // Children are stored as pool indices: the origin is 0, the pass-through vertex 1 and the
    // scattered one 2.
    EXPECT_EQ(tree.root->children[1], 2u);
}

TEST(TikiSegment, FullVertexArrayStopsQuietly)
{
    // Room for the origin and one vertex: the second segment finds no room.
    LightTree tree(2);
    NodeScope lambertNode("lambert");
    MaterialLambert lambert(lambertNode.node);
    lambert.prepare();
    PlaneScene scene;
    scene.height = -1.0;
    scene.material = &lambert;
    scene.instance->flags = tiki_test::kVisibleObject;
    const WavelengthSet set = material_test::testWavelengths();
    ScriptedRandom random;
    TikiPathState s;
    s.direction = math::Vec3d(0.0, 0.0, -1.0);
    s.pdfFactors[0] = 1.0;
    // emitFromLight sets this link itself; a state built by hand has to name its vertex.
    s.vertex = tree.root;
    for (float& t : s.throughput)
        t = 1.0f;
    // This origin is not filled by emitFromLight, so its normals are set here, on the side by
    // which the ray leaves.
    tree.root->facingNormal = math::Vec3f(0.0f, 0.0f, -1.0f);
    tree.root->normal = tree.root->facingNormal;

    TikiSegmentArgs args;
    args.path = &tree.path;
    args.from = tree.root;
    args.sampler = &random;
    args.wavelengths = &set;
    args.scene = &scene;
    args.state = &s;
    TikiVertex* hit = traceLightSegment(args);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, TikiVertexKind::Surface);
    EXPECT_EQ(hit->depth, 2u);
    EXPECT_NEAR(hit->distance, 1.0, 1e-4) << "from the origin moved off the light";
    EXPECT_EQ(tree.path.poolTop, 2u);

    // Set again so that the second segment also starts at the origin, whatever the first call left
    // here.
    args.from = tree.root;
    EXPECT_EQ(traceLightSegment(args), nullptr);
    EXPECT_TRUE(args.stop);
    EXPECT_EQ(tree.path.poolTop, 2u) << "the vertex in the last slot is left alone";
    // A segment that gets no vertex must not be linked to its parent, or the tree would list a
    // child that does not exist.
    EXPECT_EQ(tree.root->childCount, 1u);
}

TEST(TikiSegment, EmitFromAnAreaLight)
{
    NodeScope n("emitter");
    n.in("unit").set("lumen");
    n.in("energy").set(100.0);
    EmitterArea emitter(n.node);
    emitter.prepare();
    const emitter_test::AreaInstance quad(2.0f);
    const WavelengthSet set = emitter_test::emissionWavelengths();

    TikiLightPoint point;
    point.light = &quad.record;
    point.instance = &quad.instance;
    point.emitter = &emitter;
    point.position = math::Vec3d(0.25, -0.5, 1.0);
    point.normal = math::Vec3f(0.0f, 0.0f, 1.0f);
    point.areaPdf = 0.5;
    // Selection goes into the state and not the vertex: it divides the throughput and multiplies
    // pdfFactors[0], while the vertex's pdf stays the area pdf of 0.5.
    const double selection = 0.25;
    TikiVertex vertex;
    vertex.reset();
    TikiPathState state;
    ASSERT_TRUE(emitFromLight(vertex, state, set, point, selection, 0.3, 0.7));

    // What the emitter itself gives for the same numbers.
    Lanes8 sampled{};
    math::Vec3d origin;
    math::Vec3d direction;
    const ShadingFrame frame = ShadingFrame::fromNormal(point.normal);
    const double directionPdf = emitter.sampleDirection(sampled, origin, point.position, direction, frame, 0.3, 0.7);
    // A clearly positive pdf keeps the comparisons below from passing on zeros.
    ASSERT_GT(directionPdf, 1e-6);
    EmissionPoint at;
    at.instance = &quad.instance;
    at.position = point.position;
    at.normal = point.normal;
    Lanes8 emission{};
    emitter.emissionAtSample(emission, set, at,
                             math::Vec3f(float(direction.x), float(direction.y), float(direction.z)), nullptr);

    EXPECT_EQ(vertex.kind, TikiVertexKind::Emitter);
    EXPECT_EQ(vertex.depth, 1u);
    EXPECT_EQ(vertex.specularity, -1.0f);
    EXPECT_DOUBLE_EQ(vertex.pathPdf.value(), 0.5);
    for (int k = 0; k < 8; ++k) {
        EXPECT_GT(emission[k], 0.0f) << k;
        EXPECT_FLOAT_EQ(vertex.weights[k], float(emission[k] / 0.5)) << k;
        EXPECT_FLOAT_EQ(state.throughput[k], float(sampled[k] / selection)) << k;
    }
    EXPECT_DOUBLE_EQ(state.pdfFactors[0], selection * directionPdf);
    // The light's normal is +z, so the direction's z is the cosine at the light.
    EXPECT_DOUBLE_EQ(state.directionWeight, direction.z);
    EXPECT_EQ(state.direction.x, direction.x);
    EXPECT_EQ(state.vertex, &vertex);

    // An area pdf at or below 1e-24 is floored there.
    point.areaPdf = 0.0;
    ASSERT_TRUE(emitFromLight(vertex, state, set, point, selection, 0.3, 0.7));
    // The emission is divided by this pdf to get the vertex weights, so the floor keeps a zero out
    // of the division.
    EXPECT_DOUBLE_EQ(vertex.pathPdf.value(), 1e-24);

    // The light path's next segment leaves the surface on its emitting side.
    TikiRay ray;
    lightSegmentRay(vertex, ray, state);
    // The light lies at z = 1. The ray has to start strictly above it, or it could hit the light
    // it leaves.
    EXPECT_GT(ray.origin.z, 1.0);
    EXPECT_EQ(ray.direction.z, direction.z);
}


TEST(TikiSegment, LightPathFromAnAreaLightToAPlane)
{
    NodeScope n("emitter");
    n.in("unit").set("lumen");
    n.in("energy").set(100.0);
    EmitterArea emitter(n.node);
    emitter.prepare();
    const emitter_test::AreaInstance quad(2.0f);
    const WavelengthSet set = emitter_test::emissionWavelengths();
    NodeScope lambertNode("lambert");
    MaterialLambert lambert(lambertNode.node);
    lambert.prepare();
    PlaneScene scene;
    scene.height = 1.0; // above the light, hit from below
    scene.material = &lambert;
    scene.instance->flags = tiki_test::kVisibleObject;

    LightTree tree;
    TikiLightPoint point;
    point.light = &quad.record;
    point.instance = &quad.instance;
    point.emitter = &emitter;
    point.normal = math::Vec3f(0.0f, 0.0f, 1.0f);
    point.areaPdf = 0.5;
    const double selection = 0.5;
    TikiVertex& origin = *tree.root;
    // This clears what LightTree set up; emitFromLight fills in kind, depth, pdf and weights
    // again.
    origin.reset();
    TikiPathState state;
    ASSERT_TRUE(emitFromLight(origin, state, set, point, selection, 0.2, 0.4));
    ScriptedRandom random;
    TikiSegmentArgs args;
    args.path = &tree.path;
    args.from = &origin;
    args.sampler = &random;
    args.wavelengths = &set;
    args.scene = &scene;
    args.state = &state;
    TikiVertex* v = traceLightSegment(args);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(args.stop);
    EXPECT_EQ(v->kind, TikiVertexKind::Surface);
    EXPECT_EQ(v->depth, 2u);
    EXPECT_EQ(v->flags & kTikiVertexFront, 0u) << "the plane's back faces the light";
    EXPECT_EQ(v->facingNormal.z, -1.0f);
    // Light and plane are both perpendicular to z, so c is the cosine at either end and the
    // slanted path is 1 / c long. Moving the start off the light shortens it by a similar factor,
    // hence the scaled tolerance.
    const double c = state.direction.z;
    ASSERT_GT(c, 0.0);
    EXPECT_NEAR(v->distance, 1.0 / c, 1e-4 / c);
    // Throughput: the origin's emission over its area pdf times the lobe's
    // lanes; pdf: area pdf x selection x direction pdf x cosine / distance².
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(v->weights[k], origin.weights[k] * state.throughput[k]) << k;
    // pdfFactors[0] already contains selection and direction pdf. With c = 0.5 the distance is
    // about 2 and the remaining factor is 0.5 x 0.5 / 4 = 0.0625. The measured distance is used
    // because 1 / c would miss the 1e-9 tolerance.
    const double expected = 0.5 * state.pdfFactors[0] * c / (v->distance * v->distance);
    EXPECT_NEAR(v->pathPdf.value(), expected, 1e-9 * expected);
    EXPECT_EQ(origin.childCount, 1u);
    EXPECT_NE(tikiBsdf(*v), nullptr);

    // The plane's lobes for the next light segment leave on the light's side.
    TikiLobeList lobes;
    sampleLightLobes(*v, lobes, random);
    ASSERT_EQ(lobes.count, 1u);
    // The light is below the plane, so a lobe on its side points down.
    EXPECT_LT(lobes.lobes[0].direction.z, 0.0);
}

TEST(TikiSegment, GreyMediumVertex)
{
    const float extinction[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const float scattering[8] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    LightTree tree;
    tree.root->kind = TikiVertexKind::Surface;
    tree.root->depth = 2;
    tree.root->pathPdf = ExtendedDouble(3.0);
    tree.root->facingNormal = math::Vec3f(0.0f, 0.0f, 1.0f);
    TikiPathState s = mediumState(extinction, scattering, 0);
    s.pdfFactors[0] = 0.8;
    s.vertex = tree.root;
    s.lobeSpecularity = 0.3f;
    PlaneScene scene;
    // Far beyond the sampled flight of about 1.386, so the path ends in the medium and does not
    // reach the plane's material.
    scene.height = 100.0;
    NodeScope lambertNode("lambert");
    MaterialLambert lambert(lambertNode.node);
    scene.material = &lambert;
    scene.instance->flags = tiki_test::kVisibleObject;
    ScriptedRandom random{0.5};
    const WavelengthSet set = material_test::testWavelengths();
    TikiSegmentArgs args;
    args.path = &tree.path;
    args.from = tree.root;
    args.sampler = &random;
    args.wavelengths = &set;
    args.scene = &scene;
    args.state = &s;
    TikiVertex* v = traceLightSegment(args);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, TikiVertexKind::Medium);
    EXPECT_EQ(v->depth, 3u);
    const double d = std::log(2.0) / 0.5;
    EXPECT_NEAR(v->distance, d, 1e-12);
    // Looser than the distance check because the ray starts slightly off the surface, which shifts
    // the position but not the flight length.
    EXPECT_NEAR(v->position.z, d, 1e-4);
    EXPECT_EQ(v->insideIndex, kTikiNone);
    // T / mean(extinction x T) = 1 / extinction; pdf: 1/d² x u x direction pdf x the parent's.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(v->weights[k], 2.0f, 1e-5f) << k;
    // T is 0.5 at this distance, so u = 0.25 and the pdf is 3 x 0.8 x 0.25 / 1.92, about 0.312.
    // Unlike at the plane, no cosine enters, since a point in a medium has no surface to tilt.
    const double u = 0.5 * std::exp(-0.5 * d);
    EXPECT_NEAR(v->pathPdf.value(), 3.0 * 0.8 * u / (d * d), 1e-6);
}

} // namespace
} // namespace ox::tovra
