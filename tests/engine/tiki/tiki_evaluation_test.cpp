// The Tiki's camera-path evaluation walk: which vertices contribute (the
// unique-union depths, the path-depth limit, photon-gathering vertices), the
// environment slot a ray class sees, and the inside list around a vertex
// with several children.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/geometry/render_instance.h"
#include "engine/materials/material.h"
#include "engine/spectral/wavelength.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_evaluation.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_path.h"

namespace {

using ox::i32;
using ox::u16;
using ox::u32;
using ox::u8;
namespace tv = ox::tovra;
using tv::TikiVertex;
using tv::TikiVertexKind;

// No geometry; environment slot k shines 10 (k + 1) in every lane.
class SlotScene final : public tv::TikiScene {
public:
    bool intersect(tv::TikiSceneHit&, const tv::TikiRay&, double, double, bool) const override { return false; }
    bool environment(tv::Lanes8& out, u32 slot, const tv::WavelengthSet&, const ox::math::Vec3d&,
                     const ox::math::Vec2f&) const override
    {
        lastSlot = slot;
        for (int k = 0; k < 8; ++k)
            out[k] = 10.0f * float(slot + 1);
        return true;
    }
    mutable u32 lastSlot = ~0u;
};

struct Tree {
    Tree()
    {
        EXPECT_TRUE(path.create(true) && path.resize(64, 1.0f));
        EXPECT_TRUE(light.create(false) && light.resize(64, 1.0f));
        path.resetSample();
        light.resetSample();
        kernel.mode = tv::TikiMode::PtDl;
        context.path = &path;
        context.lightPath = &light;
        context.scene = &scene;
        context.kernel = &kernel;
        context.wavelengths = set.get();
        context.maxPathDepth = 16;
        lens = add(nullptr, TikiVertexKind::Camera, 1);
    }
    TikiVertex* add(TikiVertex* parent, TikiVertexKind kind, u32 depth, u16 arriving = 0)
    {
        TikiVertex* v = path.newVertex();
        v->kind = kind;
        v->depth = depth;
        v->arrivingFlags = arriving;
        v->parent = parent;
        for (float& w : v->weights)
            w = 0.5f;
        if (parent != nullptr)
            parent->children[parent->childCount++] = u32(v - path.vertices.data());
        return v;
    }
    TikiVertex* environment(TikiVertex* parent, u32 depth, u16 rayClass)
    {
        TikiVertex* v = add(parent, TikiVertexKind::Emitter, depth, rayClass);
        v->flags = tv::kTikiVertexFront | tv::kTikiVertexEnvironment;
        v->incoming = ox::math::Vec3d(0.0, 0.0, 1.0);
        return v;
    }
    // An interface crossed without scattering on the way into v: the walk
    // toggles its pair on the inside list when it reaches v.
    void crossedBefore(TikiVertex* v, const tv::Material* m)
    {
        auto instance = std::make_unique<tv::Instance>();
        instance->material = const_cast<tv::Material*>(m);
        TikiVertex* u = path.newVertex();
        u->kind = TikiVertexKind::IgnoredInterface;
        u->instance = instance.get();
        u->unfinished = v->unfinished;
        v->unfinished = u;
        instances.push_back(std::move(instance));
    }

    tv::TikiPath path;
    tv::TikiPath light;
    SlotScene scene;
    tv::TikiKernelSettings kernel;
    tv::TikiCameraPathContext context;
    std::unique_ptr<tv::WavelengthSet> set = std::make_unique<tv::WavelengthSet>();
    std::vector<std::unique_ptr<tv::Instance>> instances;
    TikiVertex* lens = nullptr;
};

std::unique_ptr<tv::Material> material(i32 index, i32 priority)
{
    auto m = std::make_unique<tv::Material>(ox::tovra_sdk::Node());
    m->index = index;
    m->priority = priority;
    return m;
}

TEST(TikiEvaluation, UniqueUnionKeepsOnlyTheChosenDepthsDirectLight)
{
    struct Case {
        const char* what;
        TikiVertexKind kind;
        bool environment;
        u32 depth;
        bool uniqueUnion;
        bool contributes;
    };
    const Case cases[] = {
        {"surface at the chosen depth", TikiVertexKind::Surface, false, 3, true, true},
        {"surface above it", TikiVertexKind::Surface, false, 2, true, false},
        {"surface below it", TikiVertexKind::Surface, false, 4, true, false},
        {"environment at the chosen depth", TikiVertexKind::Emitter, true, 3, true, false},
        {"emitter at the chosen depth", TikiVertexKind::Emitter, false, 3, true, false},
        {"environment without the switch", TikiVertexKind::Emitter, true, 3, false, true},
        {"surface without the switch", TikiVertexKind::Surface, false, 2, false, true},
        {"an interface never contributes", TikiVertexKind::IgnoredInterface, false, 3, false, false},
    };
    for (const Case& c : cases) {
        Tree t;
        t.kernel.uniqueUnion = c.uniqueUnion;
        t.kernel.depthImportanceContribution = 3;
        t.kernel.depthRadianceContribution = 1;
        TikiVertex* v = c.environment ? t.environment(t.lens, c.depth, 0) : t.add(t.lens, c.kind, c.depth);
        float out[8];
        u8 gathered = 7;
        EXPECT_EQ(tv::evaluateVertex(out, t.context, gathered, *v), c.contributes) << c.what;
        EXPECT_EQ(gathered, 0) << c.what;
    }
}

TEST(TikiEvaluation, RayClassPicksTheEnvironmentSlot)
{
    for (u16 rayClass : {u16(0), u16(1), u16(2), u16(3)}) {
        Tree t;
        TikiVertex* v = t.environment(t.lens, 4, rayClass);
        float out[8];
        u8 gathered = 0;
        ASSERT_TRUE(tv::evaluateVertex(out, t.context, gathered, *v));
        EXPECT_EQ(t.scene.lastSlot, rayClass);
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(out[k], 10.0f * float(rayClass + 1) * 0.5f) << "slot times the vertex weight";
    }
    // Through the walk: a specular reflection chain that escapes sees the
    // reflection environment (slot 2), not the background.
    Tree t;
    TikiVertex* mirror = t.add(t.lens, TikiVertexKind::Surface, 2);
    TikiVertex* sky = t.environment(mirror, 3, 2);
    (void)sky;
    float sum[8] = {};
    tv::evaluateVertexTree(sum, t.context, *mirror);
    EXPECT_EQ(t.scene.lastSlot, 2u);
    EXPECT_FLOAT_EQ(sum[0], 15.0f);
}

TEST(TikiEvaluation, PathDepthLimitStopsLightSamplesNotEmitters)
{
    Tree t;
    t.context.maxPathDepth = 5;
    float out[8];
    u8 gathered = 0;
    // At the limit: no light sample and no photons, even on a gathering vertex.
    TikiVertex* last = t.add(t.lens, TikiVertexKind::Surface, 5);
    last->flags = tv::kTikiVertexSpecularA;
    last->specularity = 0.2f;
    EXPECT_FALSE(tv::evaluateVertex(out, t.context, gathered, *last));
    EXPECT_EQ(gathered, 0);
    // One above it: a gathering vertex (reached by a specular lobe, diffuse itself).
    TikiVertex* before = t.add(t.lens, TikiVertexKind::Surface, 4);
    const auto matte = material(1, 0);
    matte->maxSmoothness = 0.2f;
    before->material = matte.get();
    before->flags = tv::kTikiVertexSpecularB;
    // The material decides, not the path's combined specularity.
    before->specularity = 0.9f;
    EXPECT_TRUE(tv::evaluateVertex(out, t.context, gathered, *before));
    EXPECT_EQ(gathered, 1);
    matte->maxSmoothness = 0.6f; // too glossy to gather
    EXPECT_TRUE(tv::evaluateVertex(out, t.context, gathered, *before));
    EXPECT_EQ(gathered, 0);
    // What a vertex at the limit reaches still shines.
    TikiVertex* sky = t.environment(last, 5, 1);
    ASSERT_TRUE(tv::evaluateVertex(out, t.context, gathered, *sky));
    EXPECT_FLOAT_EQ(out[3], 20.0f * 0.5f);
    TikiVertex* deeper = t.environment(last, 6, 1);
    EXPECT_TRUE(tv::evaluateVertex(out, t.context, gathered, *deeper));
}

TEST(TikiEvaluation, EveryChildStartsFromTheListBeforeTheFirst)
{
    const auto glass = material(7, 5);
    // One child: what it crosses stays on the list (the toggles do happen).
    {
        Tree t;
        TikiVertex* root = t.add(t.lens, TikiVertexKind::Surface, 2);
        TikiVertex* only = t.add(root, TikiVertexKind::Surface, 3, tv::kTikiStateLastLobeNoInterface);
        t.crossedBefore(only, glass.get());
        float sum[8] = {};
        tv::evaluateVertexTree(sum, t.context, *root);
        EXPECT_EQ(t.path.inside.count, 1u);
        EXPECT_EQ(t.path.branchTop, 0u);
    }
    // Three children each crossing the same interface: each starts from the
    // empty list saved before the first, so no child undoes another's
    // crossing, and the list and the branch top are back when the walk
    // returns. Below the second child a vertex with two children of its own
    // opens a second branch record.
    Tree t;
    TikiVertex* root = t.add(t.lens, TikiVertexKind::Surface, 2);
    TikiVertex* children[3];
    for (TikiVertex*& c : children) {
        c = t.add(root, TikiVertexKind::Surface, 3, tv::kTikiStateLastLobeNoInterface);
        t.crossedBefore(c, glass.get());
    }
    TikiVertex* a = t.add(children[1], TikiVertexKind::Surface, 4, tv::kTikiStateLastLobeNoInterface);
    TikiVertex* b = t.add(children[1], TikiVertexKind::Surface, 4, tv::kTikiStateLastLobeNoInterface);
    t.crossedBefore(a, glass.get());
    t.crossedBefore(b, glass.get());
    float sum[8] = {};
    const u32 top = t.path.branchTop;
    tv::evaluateVertexTree(sum, t.context, *root);
    EXPECT_EQ(t.path.branchTop, top);
    EXPECT_EQ(t.path.inside.count, 0u) << "the list saved before the first child";
    // Every surface vertex took its light sample: six vertices of weight 0.5
    // and no light in the scene give 0, but none of them was skipped.
    for (float v : sum)
        EXPECT_EQ(v, 0.0f);
}

} // namespace
