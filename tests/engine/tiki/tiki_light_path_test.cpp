#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/geometry/intersector.h"
#include "engine/lights/emitter_area.h"
#include "engine/materials/lambert.h"
#include "engine/materials/medium_record.h"
#include "engine/materials/substrate.h"
#include "engine/sampling/lds_tiki.h"
#include "engine/solvers/light_selection.h"
#include "engine/tiki/tiki_guiding.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_light_path.h"
#include "engine/tiki/tiki_thread.h"
#include "lights_emitter_test_support.h"
#include "tiki_path_support.h"

namespace ox::tovra {
namespace {

using material_test::NodeScope;
using tiki_test::ScriptedRandom;

// Horizontal planes z = height, each reporting its own normal (+z or -z)
// and material; x below `split` may take a second material. A ray meets the
// nearest plane ahead of it.
class PlanesScene final : public TikiScene {
public:
    struct Plane {
        double height = 0.0;
        float normalZ = 1.0f;
        const Material* material = nullptr;
        const Material* leftMaterial = nullptr; // for x < split, when set
        double split = 0.0;
    };

    PlanesScene() { instance.flags = tiki_test::kVisibleObject; }

    bool intersect(TikiSceneHit& out, const TikiRay& ray, double tnear, double tfar, bool) const override
    {
        if (std::fabs(ray.direction.z) < 1e-12)
            return false;
        const Plane* best = nullptr;
        double bestT = tfar;
        for (const Plane& p : planes) {
            const double t = (p.height - ray.origin.z) / ray.direction.z;
            if (t > tnear && t < bestT) {
                bestT = t;
                best = &p;
            }
        }
        if (best == nullptr)
            return false;
        out = TikiSceneHit{};
        out.distance = bestT;
        out.instance = &instance;
        const double x = ray.origin.x + ray.direction.x * bestT;
        out.material = best->leftMaterial != nullptr && x < best->split ? best->leftMaterial : best->material;
        out.primitive = 0;
        out.normal = math::Vec3f(0.0f, 0.0f, best->normalZ);
        out.shadingNormal = out.normal;
        out.instanceFlags = instance.flags;
        return true;
    }

    std::vector<Plane> planes;
    Instance instance;
};

// Lobes a test writes for each light-path surface vertex, in world space.
struct ScriptedLobes {
    struct Lobe {
        float specularity = 0.0f;
        math::Vec3d direction{0.0, 0.0, 1.0};
        float value = 1.0f;
        double pdf = 1.0;
        const TikiInterface* interface = nullptr;
    };
    std::function<std::vector<Lobe>(const TikiVertex&)> at;
    std::vector<u32> depths; // of every vertex asked, in order

    TikiLightLobeSource source()
    {
        TikiLightLobeSource s;
        s.user = this;
        s.sample = [](TikiCameraPathContext&, const TikiVertex& vertex, TikiLobeList& lobes, const math::Vec2d&,
                      void* user) {
            auto* self = static_cast<ScriptedLobes*>(user);
            self->depths.push_back(vertex.depth);
            if (!self->at)
                return;
            for (const Lobe& l : self->at(vertex)) {
                TikiLobeEntry e;
                e.weights[0] = e.weights[1] = l.pdf;
                for (int k = 0; k < 8; ++k)
                    e.throughput[k] = e.companion[k] = l.value;
                const double n = std::sqrt(math::dot(l.direction, l.direction));
                e.direction = l.specularity == -1.0f ? vertex.incoming : l.direction * (1.0 / n);
                e.specularity = l.specularity;
                e.interface = l.interface;
                lobes.append(e);
            }
        };
        return s;
    }
};

// A worker's light path: an origin vertex at `start` whose light leaves
// along `direction`, the planes, scripted lobes and a worker for photons.
struct LightRig {
    LightRig()
    {
        EXPECT_TRUE(path.create(false));
        EXPECT_TRUE(path.resize(96, 1.0f));
        lambertNode.in("reflectance").set(math::RgbaT<double>(0.5, 0.5, 0.5, 1.0));
        lambert = std::make_unique<MaterialLambert>(lambertNode.node);
        lambert->prepare();
        sharp = std::make_unique<MaterialLambert>(lambertNode.node);
        sharp->prepare();
        sharp->maxSmoothness = 0.9f; // a diffuse lobe, but a material that says it is sharp
        for (int k = 0; k < 8; ++k) {
            set.cmfX[k] = 0.1f * float(k + 1);
            set.cmfY[k] = 0.2f;
            set.cmfZ[k] = 0.05f * float(8 - k);
        }
        context.lightPath = &path;
        context.sampler = &random;
        context.scene = &scene;
        context.wavelengths = &set;
        context.kernel = &settings;
        context.thread = &thread;
    }

    // Resets the light path (as startLightPath does) and traces it.
    void trace(const math::Vec3d& start, const math::Vec3d& direction, const float* throughput = nullptr)
    {
        path.resetSample();
        context.lastPhotonDepth = kTikiNoPhotonDepth;
        origin = path.newVertex();
        origin->kind = TikiVertexKind::Emitter;
        origin->depth = 1;
        origin->specularity = -1.0f;
        origin->position = start;
        origin->pathPdf = ExtendedDouble(1.0);
        origin->material = originMaterial;
        origin->normal = origin->facingNormal = math::Vec3f(0.0f, 0.0f, direction.z < 0.0 ? -1.0f : 1.0f);
        for (float& w : origin->weights)
            w = 1.0f;
        TikiPathState s;
        s.direction = direction;
        s.pdfFactors[0] = 1.0;
        s.pdfFactors[1] = 1.0;
        s.vertex = origin;
        for (int k = 0; k < 8; ++k)
            s.throughput[k] = s.companion[k] = throughput != nullptr ? throughput[k] : 1.0f;
        if (medium != nullptr) {
            s.medium = medium;
            s.mediumLanes[0] = medium->extinction.data();
            s.mediumLanes[1] = medium->scattering.data();
            s.mediumType = 1;
        }
        context.lightState = s;
        traceLightPath(context, *origin, true, lobes.source());
    }

    // The vertices of the current tree at `depth`, in the order made.
    std::vector<const TikiVertex*> atDepth(u32 depth) const
    {
        std::vector<const TikiVertex*> out;
        for (u32 i = 0; i < path.poolTop; ++i)
            if (path.vertices[i].depth == depth)
                out.push_back(&path.vertices[i]);
        return out;
    }

    NodeScope lambertNode{"lambert"};
    std::unique_ptr<MaterialLambert> lambert;
    std::unique_ptr<MaterialLambert> sharp;
    TikiPath path;
    ScriptedRandom random;
    PlanesScene scene;
    WavelengthSet set = material_test::testWavelengths();
    TikiKernelSettings settings;
    TikiThread thread;
    TikiCameraPathContext context;
    ScriptedLobes lobes;
    TikiVertex* origin = nullptr;
    const Material* originMaterial = nullptr;
    const MediumRecord* medium = nullptr;
};

// Light from (0, 0, 1) down to a floor z = 0 whose lobe (specularity
// `chain`) sends it up to a ceiling z = 2 of `ceiling` material, which
// reflects it down again (diffuse); the floor ends the path there.
void mirrorThenDiffuse(LightRig& rig, float chain, const Material* ceiling)
{
    rig.scene.planes = {{0.0, 1.0f, rig.lambert.get()}, {2.0, 1.0f, ceiling}};
    rig.lobes.at = [chain](const TikiVertex& v) -> std::vector<ScriptedLobes::Lobe> {
        if (v.depth == 2)
            return {{chain, {0.6, 0.0, 0.8}, 0.9f}};
        if (v.depth == 3)
            return {{0.2f, {0.0, 0.0, -1.0}, 0.5f}};
        return {};
    };
}

TEST(TikiLightPath, MirrorThenDiffuseStoresOnePhotonWithTheVertexFields)
{
    LightRig rig;
    mirrorThenDiffuse(rig, 1.0f, rig.lambert.get());
    float throughput[8];
    for (int k = 0; k < 8; ++k)
        throughput[k] = 1.0f + 0.25f * float(k);
    rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.6, 0.0, -0.8), throughput);

    ASSERT_EQ(rig.atDepth(2).size(), 1u);
    ASSERT_EQ(rig.atDepth(3).size(), 1u);
    ASSERT_EQ(rig.atDepth(4).size(), 1u) << "the ceiling's lobe reaches the floor";
    const TikiVertex& mirror = *rig.atDepth(2)[0];
    const TikiVertex& ceiling = *rig.atDepth(3)[0];
    EXPECT_EQ(mirror.specularity, -1.0f);
    EXPECT_EQ(ceiling.specularity, 1.0f) << "reached along the mirror lobe";
    EXPECT_EQ(ceiling.parent, &mirror);

    ASSERT_EQ(rig.thread.photons.size(), 1u);
    EXPECT_EQ(rig.context.lastPhotonDepth, 3u);
    const TikiPhoton& p = rig.thread.photons[0];
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    for (int k = 0; k < 8; ++k) {
        // The light's lanes times the mirror lobe's value (roulette keeps all
        // below depth 3).
        EXPECT_FLOAT_EQ(ceiling.weights[k], throughput[k] * 0.9f) << k;
        x += ceiling.weights[k] * 0.1f * float(k + 1);
        y += ceiling.weights[k] * 0.2f;
        z += ceiling.weights[k] * 0.05f * float(8 - k);
    }
    EXPECT_FLOAT_EQ(p.xyz.x, x);
    EXPECT_FLOAT_EQ(p.xyz.y, y);
    EXPECT_FLOAT_EQ(p.xyz.z, z);
    EXPECT_NEAR(p.direction.x, -0.6f, 1e-6f);
    EXPECT_NEAR(p.direction.z, -0.8f, 1e-6f);
    // The ceiling reports +z; the light arrives from below, against it.
    EXPECT_EQ(p.surfaceNormal.z, 1.0f);
    EXPECT_EQ(p.facingNormal.z, -1.0f);
    EXPECT_NEAR(p.position.x, 2.25f, 1e-4f);
    EXPECT_NEAR(p.position.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.position.z, 2.0f, 1e-4f);
    EXPECT_EQ(p.position.x, float(ceiling.position.x));
    EXPECT_EQ(p.unused, 0u);

    // The tree is left as it was on entry: no open branch.
    EXPECT_EQ(rig.path.branchTop, 0u);
}

TEST(TikiLightPath, CausticsSettingDecidesWhetherPhotonsAreKept)
{
    const struct {
        TikiCaustics caustics;
        u64 photons;
    } cases[] = {{TikiCaustics::All, 1},
                 {TikiCaustics::ComplexityBased, 1},
                 {TikiCaustics::OnlyDirect, 1},
                 {TikiCaustics::None, 0}};
    for (const auto& c : cases) {
        LightRig rig;
        mirrorThenDiffuse(rig, 1.0f, rig.lambert.get());
        rig.settings.caustics = c.caustics;
        for (int run = 0; run < 3; ++run)
            rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.6, 0.0, -0.8));
        EXPECT_EQ(rig.thread.photons.size(), 3 * c.photons) << int(c.caustics);
        EXPECT_EQ(rig.atDepth(4).size(), 1u) << "the light path itself goes on";
    }
    // A context without a worker keeps none, but still counts the depth.
    LightRig rig;
    mirrorThenDiffuse(rig, 1.0f, rig.lambert.get());
    rig.context.thread = nullptr;
    rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.6, 0.0, -0.8));
    EXPECT_EQ(rig.thread.photons.size(), 0u);
    EXPECT_EQ(rig.context.lastPhotonDepth, 3u);
}

TEST(TikiLightPath, OnlySharpChainsOntoDiffuseMaterialsStorePhotons)
{
    LightRig rig;
    const struct {
        float chain;          // the floor lobe's specularity: the ceiling vertex's
        float ceilingSmooth;  // the ceiling material's specularity
        u64 photons;
    } cases[] = {
        {1.0f, 0.0f, 1},  {0.85f, 0.0f, 1}, {0.84f, 0.0f, 0}, {0.3f, 0.0f, 0},
        {1.0f, 0.55f, 1}, {1.0f, 0.56f, 0}, {1.0f, 0.9f, 0},
    };
    for (const auto& c : cases) {
        rig.sharp->maxSmoothness = c.ceilingSmooth;
        mirrorThenDiffuse(rig, c.chain, rig.sharp.get());
        rig.thread.photons.truncate(0);
        rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.6, 0.0, -0.8));
        ASSERT_EQ(rig.atDepth(3).size(), 1u) << c.chain;
        EXPECT_EQ(rig.thread.photons.size(), c.photons) << c.chain << " " << c.ceilingSmooth;
    }
    EXPECT_EQ(tikiMaterialSpecularity(nullptr), 1.0f);
    rig.sharp->maxSmoothness = -1.0f;
    EXPECT_EQ(tikiMaterialSpecularity(rig.sharp.get()), 1.0f) << "unstated counts as sharp";
    EXPECT_EQ(tikiMaterialSpecularity(rig.lambert.get()), 0.0f);
}

TEST(TikiLightPath, OnePhotonPerDepthAlongABranch)
{
    // The floor is a mirror that sends the light up twice: to the left onto a
    // sharp ceiling that sends it back to the floor (a photon at depth 4),
    // and to the right onto a diffuse ceiling (depth 3, shallower: a
    // photon); the right ceiling's light then reaches the floor at depth 4
    // again, which stores nothing.
    LightRig rig;
    rig.scene.planes = {{0.0, 1.0f, rig.lambert.get()}, {2.0, -1.0f, rig.lambert.get(), rig.sharp.get(), 0.0}};
    rig.lobes.at = [](const TikiVertex& v) -> std::vector<ScriptedLobes::Lobe> {
        if (v.depth == 2)
            return {{1.0f, {-0.6, 0.0, 0.8}}, {1.0f, {0.6, 0.0, 0.8}}};
        if (v.depth == 3)
            return {{1.0f, {0.0, 0.0, -1.0}}};
        if (v.depth == 4)
            return {{0.2f, {0.0, 0.0, 1.0}}};
        return {};
    };
    rig.context.maxPathDepth = 6;
    rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.0, 0.0, -1.0));
    ASSERT_EQ(rig.atDepth(3).size(), 2u);
    ASSERT_EQ(rig.atDepth(4).size(), 2u);
    ASSERT_EQ(rig.thread.photons.size(), 2u);
    EXPECT_NEAR(rig.thread.photons[0].position.z, 0.0f, 1e-4f) << "the left branch's floor, depth 4";
    EXPECT_LT(rig.thread.photons[0].position.x, 0.0f);
    EXPECT_NEAR(rig.thread.photons[1].position.z, 2.0f, 1e-4f) << "the right ceiling, depth 3";
    EXPECT_GT(rig.thread.photons[1].position.x, 0.0f);
    EXPECT_EQ(rig.context.lastPhotonDepth, 3u);
    EXPECT_EQ(rig.path.branchTop, 0u);

    // A second light path starts from no photon again.
    rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.0, 0.0, -1.0));
    EXPECT_EQ(rig.thread.photons.size(), 4u);
}

TEST(TikiLightPath, PassThroughLobeIsExemptAndKeepsTheSpecularity)
{
    // Floor (a sharp lobe up), a ceiling z = 2 the light passes straight
    // through, and a roof z = 3 that receives it.
    for (const i32 maxDepth : {16, 4}) {
        LightRig rig;
        rig.scene.planes = {
            {0.0, 1.0f, rig.lambert.get()}, {2.0, -1.0f, rig.lambert.get()}, {3.0, -1.0f, rig.lambert.get()}};
        rig.context.maxPathDepth = maxDepth;
        rig.lobes.at = [](const TikiVertex& v) -> std::vector<ScriptedLobes::Lobe> {
            if (v.depth == 2)
                return {{0.9f, {0.0, 0.0, 1.0}}};
            if (v.position.z > 1.5 && v.position.z < 2.5)
                return {{-1.0f}};
            return {};
        };
        rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.0, 0.0, -1.0));
        ASSERT_EQ(rig.path.poolTop, 4u) << maxDepth;
        const TikiVertex& through = rig.path.vertices[2];
        const TikiVertex& roof = rig.path.vertices[3];
        EXPECT_NEAR(through.position.z, 2.0, 1e-4);
        EXPECT_EQ(through.depth, 3u);
        EXPECT_FLOAT_EQ(through.specularity, 0.9f);
        EXPECT_NEAR(roof.position.z, 3.0, 1e-4);
        EXPECT_EQ(roof.parent, &through);
        EXPECT_EQ(roof.depth, 3u) << "a pass-through adds no depth";
        EXPECT_EQ(roof.lobeSpecularity, -1.0f);
        EXPECT_FLOAT_EQ(roof.specularity, 0.9f) << "passed through unchanged";
        EXPECT_EQ(roof.specularBounces, 1.0f) << "the floor's bounce only";
        EXPECT_EQ(roof.diffuseBounces, 0.0f);
        EXPECT_EQ(rig.thread.photons.size(), 0u) << "the ceiling, eligible, stores nothing for a pass-through";
    }
    // The same ceiling with a lobe that scatters: at depth 3 of 4 it is not followed.
    LightRig rig;
    rig.scene.planes = {
        {0.0, 1.0f, rig.lambert.get()}, {2.0, -1.0f, rig.lambert.get()}, {3.0, -1.0f, rig.lambert.get()}};
    rig.context.maxPathDepth = 4;
    rig.lobes.at = [](const TikiVertex& v) -> std::vector<ScriptedLobes::Lobe> {
        if (v.depth == 2)
            return {{0.9f, {0.0, 0.0, 1.0}}};
        return {{0.95f, {0.0, 0.0, 1.0}}};
    };
    rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.0, 0.0, -1.0));
    EXPECT_EQ(rig.path.poolTop, 3u);
    EXPECT_EQ(rig.path.vertices[2].childCount, 0u);
}

TEST(TikiLightPath, NoDiffuseBouncesEndsDiffuseLobesAndBlendedOnesByTheirShare)
{
    // The floor's one lobe goes up to a ceiling; how often it gets there.
    const struct {
        float specularity;
        double followed; // expected share
    } cases[] = {{0.0f, 0.0}, {0.55f, 0.0}, {0.65f, 0.75}, {0.75f, 1.0}, {-1.0f, 1.0}};
    for (const auto& c : cases) {
        LightRig rig;
        LdsSystemTiki2::Sampler pcg; // plain PCG32 from its fixed default seed
        rig.context.sampler = &pcg;
        rig.context.bouncesDiffuse = 0.0f;
        // A ceiling above the floor, and a basement for the pass-through.
        rig.scene.planes = {
            {0.0, 1.0f, rig.lambert.get()}, {2.0, 1.0f, rig.lambert.get()}, {-1.0, 1.0f, rig.lambert.get()}};
        const float s = c.specularity;
        rig.lobes.at = [s](const TikiVertex& v) -> std::vector<ScriptedLobes::Lobe> {
            if (v.depth == 2 && v.lobeSpecularity != -1.0f)
                return {{s, {0.0, 0.0, 1.0}}};
            return {};
        };
        const int runs = 4000;
        int followed = 0;
        for (int i = 0; i < runs; ++i) {
            rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.0, 0.0, -1.0));
            followed += int(rig.path.vertices[1].childCount);
        }
        // Four thousand runs: a share off by 0.04 is six standard deviations.
        EXPECT_NEAR(double(followed) / runs, c.followed, 0.04) << s;
    }
}

TEST(TikiLightPath, ABounceLimitEndThatEndsTheVertexSkipsItsLaterLobes)
{
    TikiInterface glass;
    const struct {
        float second;
        u32 children;
    } cases[] = {{0.3f, 1u}, {0.9f, 3u}};
    for (const auto& c : cases) {
        LightRig rig;
        rig.context.bouncesDiffuse = 0.0f; // any diffuse bounce ends
        rig.scene.planes = {{0.0, 1.0f, rig.lambert.get()}, {2.0, -1.0f, rig.lambert.get()}};
        const float second = c.second;
        rig.lobes.at = [second, &glass](const TikiVertex& v) -> std::vector<ScriptedLobes::Lobe> {
            if (v.depth != 2)
                return {};
            return {{0.9f, {-0.3, 0.0, 1.0}, 1.0f, 1.0, &glass},
                    {second, {0.0, 0.0, 1.0}},
                    {0.9f, {0.3, 0.0, 1.0}}};
        };
        // Three branching vertices are open above this one, and the path is
        // inside a material being crossed.
        ASSERT_TRUE(rig.path.pushBranch());
        ASSERT_TRUE(rig.path.pushBranch());
        ASSERT_TRUE(rig.path.pushBranch());
        rig.context.lastPhotonDepth = kTikiNoPhotonDepth;
        rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.0, 0.0, -1.0));
        const TikiVertex& floor = rig.path.vertices[1];
        EXPECT_EQ(floor.childCount, c.children) << second;
        EXPECT_EQ(rig.path.branchTop, 3u) << "as on entry";
        if (c.children == 1) {
            const TikiVertex& child = rig.path.vertices[floor.children[0]];
            EXPECT_LT(child.incoming.x, 0.0) << "only the first lobe went on";
        }
    }
}

TEST(TikiLightPath, EveryLobeOfABranchStartsFromTheSavedInsideList)
{
    // The floor's first lobe crosses an interface, which clears the list's
    // pending material; its second lobe does not cross, so the ceiling it
    // reaches sees the list as it was before the first lobe only when the
    // list was restored between them.
    LightRig rig;
    TikiInterface glass;
    rig.scene.planes = {{0.0, 1.0f, rig.lambert.get()}, {2.0, -1.0f, rig.lambert.get()}};
    std::vector<u32> pendingSeen;
    rig.lobes.at = [&glass, &pendingSeen, &rig](const TikiVertex& v) -> std::vector<ScriptedLobes::Lobe> {
        pendingSeen.push_back(rig.path.inside.pending);
        if (v.depth != 2)
            return {};
        return {{0.9f, {-0.3, 0.0, 1.0}, 1.0f, 1.0, &glass}, {0.9f, {0.3, 0.0, 1.0}}};
    };
    // The path starts by hand, inside one material with one being crossed.
    const Material* m = rig.lambert.get();
    rig.path.resetSample();
    ASSERT_TRUE(rig.path.inside.append(m, m));
    rig.path.inside.pending = 7;
    TikiVertex* origin = rig.path.newVertex();
    origin->kind = TikiVertexKind::Emitter;
    origin->depth = 1;
    origin->specularity = -1.0f;
    origin->position = math::Vec3d(0.0, 0.0, 1.0);
    origin->normal = origin->facingNormal = math::Vec3f(0.0f, 0.0f, -1.0f);
    origin->pathPdf = ExtendedDouble(1.0);
    for (float& w : origin->weights)
        w = 1.0f;
    TikiPathState s;
    s.direction = math::Vec3d(0.0, 0.0, -1.0);
    s.pdfFactors[0] = s.pdfFactors[1] = 1.0;
    s.vertex = origin;
    for (float& t : s.throughput)
        t = 1.0f;
    rig.context.lightState = s;
    traceLightPath(rig.context, *origin, true, rig.lobes.source());

    ASSERT_EQ(rig.path.vertices[1].childCount, 2u);
    ASSERT_EQ(pendingSeen.size(), 3u); // the floor, then each ceiling vertex
    EXPECT_EQ(pendingSeen[0], 7u);
    EXPECT_EQ(pendingSeen[1], kTikiNone) << "the first lobe crossed";
    EXPECT_EQ(pendingSeen[2], 7u) << "the second starts from the saved list";
    EXPECT_EQ(rig.path.inside.pending, 7u) << "left as on entry";
    EXPECT_EQ(rig.path.inside.count, 1u);
    EXPECT_EQ(rig.path.branchTop, 0u);
}

TEST(TikiLightPath, ANinthNestedBranchFollowsOneLobeWithItsShare)
{
    const struct {
        u32 open;
        double choice; // the draw that picks the lobe
        u32 children;
    } cases[] = {{7, 0.9, 3}, {8, 0.9, 1}, {8, 0.1, 1}};
    for (const auto& c : cases) {
        LightRig rig;
        rig.scene.planes = {{0.0, 1.0f, rig.lambert.get()}, {2.0, -1.0f, rig.lambert.get()}};
        rig.lobes.at = [](const TikiVertex& v) -> std::vector<ScriptedLobes::Lobe> {
            if (v.depth != 2)
                return {};
            return {{0.9f, {-0.3, 0.0, 1.0}, 0.5f}, {0.9f, {0.0, 0.0, 1.0}, 0.5f, 0.0}, {0.9f, {0.3, 0.0, 1.0}, 0.5f},
                    {0.9f, {0.6, 0.0, 1.0}, 0.5f}};
        };
        for (u32 i = 0; i < c.open; ++i)
            ASSERT_TRUE(rig.path.pushBranch());
        // The floor's set-up pair and its lobe pair (two draws each), then the choice.
        rig.random.script = {0.5, 0.5, 0.5, 0.5, c.choice};
        rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.0, 0.0, -1.0));
        const TikiVertex& floor = rig.path.vertices[1];
        ASSERT_EQ(floor.childCount, c.children) << c.open;
        EXPECT_EQ(rig.path.branchTop, c.open) << "as on entry";
        if (c.children != 1)
            continue;
        // Three usable lobes (the second has no pdf): the one chosen carries
        // three times its value.
        const TikiVertex& child = rig.path.vertices[floor.children[0]];
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(child.weights[k], 1.5f) << k;
        if (c.choice > 0.5)
            EXPECT_GT(child.incoming.x, 0.5) << "the last usable lobe";
        else
            EXPECT_LT(child.incoming.x, 0.0) << "the first";
    }
}

TEST(TikiLightPath, MediumEventsSurviveTheAlbedoRouletteAtFullAlbedo)
{
    // A chromatic medium without surfaces: every segment ends in it. With
    // room for two events, a path that survives the first reaches depth 3.
    const struct {
        float laneZeroScattering; // lane 0's albedo; the others are 0.5
        double low;
        double high;
    } cases[] = {{2.0f, 1.0, 1.0}, {1.0f, 1.0, 1.0}, {0.25f, 0.4, 0.6}};
    for (const auto& c : cases) {
        MediumRecord medium;
        medium.kind = kMediumRecordExtinction | kMediumRecordScattering;
        for (int k = 0; k < 8; ++k) {
            medium.extinction[k] = 1.0f + 0.1f * float(k);
            medium.scattering[k] = 0.5f * medium.extinction[k];
        }
        medium.scattering[0] = c.laneZeroScattering * medium.extinction[0];
        LightRig rig;
        LdsSystemTiki2::Sampler pcg;
        rig.context.sampler = &pcg;
        rig.context.maxPathDepth = 4;
        rig.medium = &medium;
        const int runs = 400;
        int survived = 0;
        for (int i = 0; i < runs; ++i) {
            rig.trace(math::Vec3d(0.0, 0.0, 0.0), math::Vec3d(0.0, 0.0, -1.0));
            ASSERT_GE(rig.path.poolTop, 2u);
            EXPECT_EQ(rig.path.vertices[1].kind, TikiVertexKind::Medium);
            if (rig.path.poolTop == 3) {
                ++survived;
                // An isotropic event is a diffuse bounce: the light is no caustic past it.
                EXPECT_EQ(rig.path.vertices[2].causticTrack.state, 3);
            }
        }
        const double share = double(survived) / runs;
        EXPECT_GE(share, c.low) << c.laneZeroScattering;
        EXPECT_LE(share, c.high) << c.laneZeroScattering;
        EXPECT_TRUE(rig.thread.photons.empty());
        EXPECT_TRUE(rig.lobes.depths.empty()) << "a medium event samples no material lobes";
    }
}

TEST(TikiLightPath, EmitterBlendScalesTheFirstBounceByTheLobeSpecularity)
{
    NodeScope n("emitter");
    n.in("unit").set("lumen");
    n.in("energy").set(100.0);
    EmitterArea emitter(n.node);
    emitter.prepare();
    emitter.emitterFlags |= kSplitDiffuseSpecular;
    emitter.diffuseWeight = 0.5f;
    emitter.specularWeight = 2.0f;
    const struct {
        float specularity;
        float factor;
        bool split;
    } cases[] = {{0.3f, 0.5f, true},  {0.55f, 0.5f, true}, {0.65f, 0.875f, true},
                 {0.9f, 2.0f, true},  {-1.0f, 1.0f, true}, {0.3f, 1.0f, false}};
    for (const auto& c : cases) {
        if (c.split)
            emitter.emitterFlags |= kSplitDiffuseSpecular;
        else
            emitter.emitterFlags &= u16(~kSplitDiffuseSpecular);
        LightRig rig;
        rig.originMaterial = &emitter;
        rig.scene.planes = {{0.0, 1.0f, rig.lambert.get()}, {2.0, -1.0f, rig.lambert.get()}};
        const float s = c.specularity;
        rig.lobes.at = [s](const TikiVertex& v) -> std::vector<ScriptedLobes::Lobe> {
            if (v.depth == 2 && v.lobeSpecularity != -1.0f)
                return {{s, {0.0, 0.0, 1.0}, 0.8f}};
            return {};
        };
        rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.0, 0.0, -1.0));
        // The last state made is the floor's lobe's (nothing follows the ceiling).
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(rig.context.lightState.throughput[k], 0.8f * c.factor) << s;
    }
}

TEST(TikiLightPath, CausticTrackFollowsTheLobes)
{
    LightRig rig;
    mirrorThenDiffuse(rig, 1.0f, rig.lambert.get());
    rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.6, 0.0, -0.8));
    const TikiVertex& mirror = *rig.atDepth(2)[0];
    const TikiVertex& ceiling = *rig.atDepth(3)[0];
    const TikiVertex& floor = *rig.atDepth(4)[0];
    EXPECT_EQ(mirror.causticTrack.state, 0) << "at the light";
    EXPECT_EQ(ceiling.causticTrack.state, 1) << "inside the mirror chain";
    EXPECT_NEAR(ceiling.causticTrack.distance, mirror.distance, 1e-9);
    EXPECT_EQ(ceiling.causticTrack.weight, 1.0f);
    EXPECT_EQ(floor.causticTrack.state, 2) << "the chain ended on the ceiling's diffuse lobe";
    EXPECT_NEAR(floor.causticTrack.distance, mirror.distance + ceiling.distance, 1e-9);
    EXPECT_EQ(floor.causticTrack.tail, -1.0f);
}

// A floor z = 0 and a sphere of radius 0.5 at (0, 0, 1) above it.
class SphereOverFloor final : public TikiScene {
public:
    SphereOverFloor()
    {
        floorInstance.flags = tiki_test::kVisibleObject;
        sphereInstance.flags = tiki_test::kVisibleObject;
    }
    bool intersect(TikiSceneHit& out, const TikiRay& ray, double tnear, double tfar, bool) const override
    {
        double best = tfar;
        bool onSphere = false;
        bool found = false;
        if (ray.direction.z < -1e-12) {
            const double t = -ray.origin.z / ray.direction.z;
            if (t > tnear && t < best) {
                best = t;
                found = true;
            }
        }
        const math::Vec3d oc = ray.origin - centre;
        const double b = math::dot(oc, ray.direction);
        const double disc = b * b - (math::dot(oc, oc) - 0.25);
        if (disc > 0.0)
            for (const double t : {-b - std::sqrt(disc), -b + std::sqrt(disc)})
                if (t > tnear && t < best) {
                    best = t;
                    onSphere = found = true;
                    break;
                }
        if (!found)
            return false;
        out = TikiSceneHit{};
        out.distance = best;
        out.primitive = 0;
        const math::Vec3d p = ray.origin + ray.direction * best;
        const math::Vec3d n = onSphere ? (p - centre) * 2.0 : math::Vec3d(0.0, 0.0, 1.0);
        out.normal = math::Vec3f(float(n.x), float(n.y), float(n.z));
        out.shadingNormal = out.normal;
        out.instance = onSphere ? &sphereInstance : &floorInstance;
        out.material = onSphere ? sphere : floor;
        out.instanceFlags = out.instance->flags;
        return true;
    }
    math::Vec3d centre{0.0, 0.0, 1.0};
    const Material* floor = nullptr;
    const Material* sphere = nullptr;
    Instance floorInstance;
    Instance sphereInstance;
};

TEST(TikiLightPath, AMirrorSphereFocusesPhotonsOntoTheFloor)
{
    // Light from the side at the sphere's height, through the material's own
    // lobes: what the polished sphere sends down lands on the floor as photons,
    // one for each floor vertex reached straight off the sphere.
    NodeScope metalNode("conductor");
    metalNode.in("roughness").set(0.0);
    MaterialSubstrate metal(metalNode.node);
    metal.prepare();
    for (const TikiCaustics caustics : {TikiCaustics::All, TikiCaustics::None}) {
        LightRig rig;
        SphereOverFloor scene;
        scene.floor = rig.lambert.get();
        scene.sphere = &metal;
        rig.context.scene = &scene;
        rig.settings.caustics = caustics;
        LdsSystemTiki2::Sampler pcg;
        rig.context.sampler = &pcg;
        u64 expected = 0;
        for (int i = 0; i < 400; ++i) {
            // Towards a point of the sphere's disc as the light sees it.
            const math::Vec2d u = pcg.randomDouble2();
            const math::Vec3d target(0.0, 0.9 * (u.x - 0.5), 1.0 + 0.9 * (u.y - 0.5));
            const math::Vec3d from(-3.0, 0.0, 1.0);
            const math::Vec3d d = target - from;
            // The light path goes through the material's own lobes here.
            rig.lobes.at = nullptr;
            rig.path.resetSample();
            rig.context.lastPhotonDepth = kTikiNoPhotonDepth;
            TikiVertex* origin = rig.path.newVertex();
            origin->kind = TikiVertexKind::Emitter;
            origin->depth = 1;
            origin->specularity = -1.0f;
            origin->position = from;
            origin->normal = origin->facingNormal = math::Vec3f(1.0f, 0.0f, 0.0f);
            origin->pathPdf = ExtendedDouble(1.0);
            for (float& w : origin->weights)
                w = 1.0f;
            TikiPathState s;
            s.direction = d * (1.0 / std::sqrt(math::dot(d, d)));
            s.pdfFactors[0] = s.pdfFactors[1] = 1.0;
            s.vertex = origin;
            for (float& t : s.throughput)
                t = 1.0f;
            rig.context.lightState = s;
            traceLightPath(rig.context, *origin, true);
            for (const TikiVertex* v : rig.atDepth(3))
                if (v->material == scene.floor && v->parent->material == &metal)
                    ++expected;
        }
        if (caustics == TikiCaustics::None) {
            EXPECT_TRUE(rig.thread.photons.empty());
            continue;
        }
        EXPECT_GT(expected, 20u) << "some of the light goes down to the floor";
        ASSERT_EQ(rig.thread.photons.size(), expected);
        for (const TikiPhoton& p : rig.thread.photons) {
            EXPECT_NEAR(p.position.z, 0.0f, 1e-4f);
            EXPECT_GT(p.direction.z, 0.0f) << "back up towards the sphere";
            EXPECT_EQ(p.facingNormal.z, 1.0f);
            EXPECT_EQ(p.surfaceNormal.z, 1.0f);
            // Followed back, its direction meets the sphere.
            const math::Vec3d oc = math::Vec3d(p.position.x, p.position.y, p.position.z) - scene.centre;
            const math::Vec3d back(p.direction.x, p.direction.y, p.direction.z);
            const double b = math::dot(oc, back);
            EXPECT_LT(b, 0.0);
            EXPECT_GE(b * b - (math::dot(oc, oc) - 0.25), -1e-3);
        }
    }
}

TEST(TikiLightPath, AGlassSphereOverAFloorLeavesPhotonsUnderIt)
{
    // Light from above through a smooth glass sphere. Its vertices are shaded
    // with the index of the side the path arrives from, which a refracting
    // material reads: vacuum where the path comes in through the front, the
    // glass's 1.5 where it meets the surface again from within (with vacuum
    // beyond), so that its way out bends as a way out.
    NodeScope glassNode("dielectric");
    glassNode.in("ior").set(1.5);
    glassNode.in("roughness").set(0.0);
    MaterialSubstrate glass(glassNode.node);
    glass.prepare();
    LightRig rig;
    SphereOverFloor scene;
    scene.floor = rig.lambert.get();
    scene.sphere = &glass;
    rig.context.scene = &scene;
    rig.context.maxPathDepth = 8;
    LdsSystemTiki2::Sampler pcg;
    rig.context.sampler = &pcg;
    u32 sphereVertices = 0;
    u32 fromWithin = 0;
    for (int i = 0; i < 400; ++i) {
        const math::Vec2d u = pcg.randomDouble2();
        rig.lobes.at = nullptr;
        rig.path.resetSample();
        rig.context.lastPhotonDepth = kTikiNoPhotonDepth;
        TikiVertex* origin = rig.path.newVertex();
        origin->kind = TikiVertexKind::Emitter;
        origin->depth = 1;
        origin->specularity = -1.0f;
        origin->position = math::Vec3d(0.8 * (u.x - 0.5), 0.8 * (u.y - 0.5), 3.0);
        origin->normal = origin->facingNormal = math::Vec3f(0.0f, 0.0f, -1.0f);
        origin->pathPdf = ExtendedDouble(1.0);
        for (float& w : origin->weights)
            w = 1.0f;
        TikiPathState s;
        s.direction = math::Vec3d(0.0, 0.0, -1.0);
        s.pdfFactors[0] = s.pdfFactors[1] = 1.0;
        s.vertex = origin;
        for (float& t : s.throughput)
            t = 1.0f;
        rig.context.lightState = s;
        traceLightPath(rig.context, *origin, true);
        for (u32 k = 1; k < rig.path.poolTop; ++k) {
            const TikiVertex& v = rig.path.vertices[k];
            if (v.material != &glass)
                continue;
            ++sphereVertices;
            const TikiBsdfRecord* record = tikiBsdf(v);
            ASSERT_NE(record, nullptr);
            ASSERT_NE(record->shading->etaNear, nullptr);
            if ((v.flags & kTikiVertexFront) != 0) {
                EXPECT_EQ((*record->shading->etaNear)[0], 1.0f);
            } else {
                ++fromWithin;
                EXPECT_EQ((*record->shading->etaNear)[0], 1.5f);
                ASSERT_NE(record->shading->etaAfter, nullptr);
                EXPECT_EQ((*record->shading->etaAfter)[0], 1.0f);
            }
        }
    }
    EXPECT_GT(sphereVertices, 400u) << "every light path meets the sphere";
    EXPECT_GT(fromWithin, 300u) << "most light that enters the sphere meets it again from within";
    ASSERT_GT(rig.thread.photons.size(), 20u);
    for (const TikiPhoton& p : rig.thread.photons) {
        EXPECT_NEAR(p.position.z, 0.0f, 1e-4f);
        EXPECT_GT(p.direction.z, 0.0f);
        EXPECT_EQ(p.facingNormal.z, 1.0f);
    }
}

// A camera that projects every point to one raster position (or nowhere).
class FixedProjection final : public TikiCameraAccess {
public:
    double sampleRay(math::Vec3d&, math::Vec3d&, float*, const float*, math::Vec2f, math::Vec2d, u32) const override
    {
        return 0.0;
    }
    bool project(math::Vec2f& out, double& distance, const math::Vec3d&) const override
    {
        out = raster;
        distance = 3.0;
        return projects;
    }
    math::Vec2f raster{20.5f, 37.25f};
    bool projects = true;
};

TEST(TikiLightPath, DirectLightGuidingPointsTheFirstVertexAtItsBlock)
{
    TikiGuiding guiding;
    ASSERT_TRUE(guiding.setup(64, 64, SampledLights{}, false, true, false, false));
    ASSERT_TRUE(guiding.hasBlocks());
    FixedProjection camera;
    const struct {
        bool dlGuiding;
        bool projects;
        bool pointed;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        LightRig rig;
        rig.settings.guiding = &guiding;
        rig.context.camera = &camera;
        rig.context.dlGuiding = c.dlGuiding;
        camera.projects = c.projects;
        mirrorThenDiffuse(rig, 1.0f, rig.lambert.get());
        rig.trace(math::Vec3d(0.0, 0.0, 1.0), math::Vec3d(0.6, 0.0, -0.8));
        const TikiVertex& first = *rig.atDepth(2)[0];
        // Pixel (20, 37): block (2, 4) of nine per row.
        EXPECT_EQ(first.guidingBlock, c.pointed ? static_cast<void*>(&guiding.blocks[4 * 9 + 2]) : nullptr)
            << c.dlGuiding << c.projects;
        EXPECT_EQ(rig.atDepth(3)[0]->guidingBlock, nullptr) << "only light straight from the light";
    }
}

// A light that samples one fixed point facing down at z = 1.
class DownLightSurface final : public Intersector {
public:
    u32 primitiveCount() const override { return 1; }
    void shadingNormal(math::Vec3f& s, math::Vec3f& g, const Ray&, const RayHit&,
                       const math::MatT<4, double>&) const override
    {
        s = g = math::Vec3f(0.0f, 0.0f, -1.0f);
    }
    bool hitNormalAndUvs(math::Vec3f& n, math::Vec2f*, const TraceRayHit&, const Instance&, bool) const override
    {
        n = math::Vec3f(0.0f, 0.0f, -1.0f);
        return true;
    }
    bool hitDetails(math::Vec3f&, SurfaceHit&, ShadingFrame&, math::Vec2f*, const TraceRayHit&, const Instance&,
                    const Material*) const override
    {
        return true;
    }
    bool samplePoint(SurfaceSample& out, const Instance&, float, const math::Vec2f&) const override
    {
        out.position = math::Vec3d(0.0, 0.0, 1.0);
        out.normal = math::Vec3f(0.0f, 0.0f, -1.0f);
        out.pdf = 0.25;
        out.primitive = 0;
        return true;
    }
};

TEST(TikiLightPath, FromAnAreaLightOntoALambertFloor)
{
    NodeScope n("emitter");
    n.in("unit").set("lumen");
    n.in("energy").set(100.0);
    EmitterArea emitter(n.node);
    emitter.prepare();
    DownLightSurface surface;
    emitter_test::AreaInstance light(4.0f);
    light.instance.intersector = &surface;
    light.instance.material = &emitter;
    LightRecord record;
    record.instance = &light.instance;
    record.emitter = &emitter;
    SampledLights table;
    table.records = &record;
    table.count = 1;

    LightRig rig;
    rig.set = emitter_test::emissionWavelengths();
    rig.scene.planes = {{0.0, 1.0f, rig.lambert.get()}};
    LdsSystemTiki2::Sampler sampler;
    sampler.lightPick = 0.5;
    sampler.lightPairs[0] = math::Vec2d(0.5, 0.5);
    sampler.lightPairs[1] = math::Vec2d(0.0, 0.0); // straight down
    sampler.lightPairs[2] = math::Vec2d(0.36, 0.25);
    rig.context.sampler = &sampler;
    rig.context.tikiSampler = &sampler;
    rig.context.lights = &table;
    rig.context.lastPhotonDepth = 2;
    ASSERT_TRUE(startLightPath(rig.context));
    EXPECT_EQ(rig.context.lastPhotonDepth, kTikiNoPhotonDepth);
    EXPECT_LT(rig.context.lightState.direction.z, -0.99) << "the light's state is kept for the first segment";
    traceLightPath(rig.context, rig.path.vertices[0], true);

    ASSERT_EQ(rig.path.poolTop, 2u) << "the floor's light leaves the scene";
    const TikiVertex& floor = rig.path.vertices[1];
    EXPECT_EQ(floor.kind, TikiVertexKind::Surface);
    EXPECT_EQ(floor.depth, 2u);
    EXPECT_NEAR(floor.position.z, 0.0, 1e-5);
    EXPECT_EQ(floor.parent, &rig.path.vertices[0]);
    EXPECT_EQ(floor.guidingBlock, nullptr);
    for (int k = 0; k < 8; ++k)
        EXPECT_GT(floor.weights[k], 0.0f) << k;
    // The floor's lobe took the sampler's third light pair: the cosine lobe's
    // direction for it, towards the sky.
    const math::Vec3d d = rig.context.lightState.direction;
    EXPECT_NEAR(d.z, std::sqrt(1.0 - 0.36), 1e-6);
    EXPECT_TRUE(rig.thread.photons.empty()) << "light straight from the light is no caustic";
    EXPECT_EQ(rig.path.branchTop, 0u);
}

} // namespace
} // namespace ox::tovra
