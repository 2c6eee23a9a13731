#pragma once
// The harness the layered material's double-precision shading tests share: a
// prepared layered material with a record begun, walked, sampled and
// evaluated on it as a solver would, a random stream that logs its draws, and
// the sums of an evaluation list. Each test file builds its own nodes and
// hands the material node over.

#include <memory>

#include "material_test_support.h"
#include "scripted_random_support.h"

#include "engine/bsdf/bsdf_tables.h"
#include "engine/materials/material_layer.h"
#include "engine/sampling/random_manager.h"

namespace material_test {

using ox::u32;
using ox::u64;
using ox::math::Vec2d;
using ox::tovra::BsdfSampleD;
using ox::tovra::EvaluationListD;
using ox::tovra::LayerShadingState;
using ox::tovra::MaterialLayer;
using ox::tovra::RandomManager;
using ox::tovra::StandardRandomManager;
using ox::tovra::WavelengthSet;
using random_test::ScriptedRandom;
using RgbaD = ox::math::RgbaT<double>;

// Draws from a PCG32 stream and writes one letter per call: 'p' sampleFloat2,
// 'd' sampleDouble, 'q' sampleDouble2, 'r' any other draw.
inline ScriptedRandom loggingRandom(u64 seed)
{
    // One letter per operation, in the manager's slot order.
    return random_test::loggedStream(seed, "rrdqrprrrrrrrr");
}

// A prepared layered material and a record shaded with it. A test's own
// harness makes the nodes, then calls prepare with the material node.
class LayeredShading {
public:
    bool begin(RandomManager& random, const Vec3f& wo)
    {
        record = MaterialLayer::Record{};
        prepareRecord(record, &context, &set, 1.0f);
        return m->beginShading(record, &random, wo, Vec3f(0, 0, 1), &eta, after, 0, 0);
    }

    // beginShading and the walk; false when either leaves nothing to shade.
    bool shade(RandomManager& random, const Vec3f& wo)
    {
        if (!begin(random, wo))
            return false;
        walk = BsdfSampleD{};
        const Vec2d u = random.sampleDouble2();
        walk.random[0] = u.x;
        walk.random[1] = u.y;
        walk.randomManager = &random;
        walk.frontOnly = 1;
        m->setupSampleD(&walk, record, 0.0);
        return record.wavelengths != nullptr;
    }

    BsdfSampleD sample()
    {
        BsdfSampleD out = walk;
        out.count = 0;
        m->sampleD(out, record);
        return out;
    }

    EvaluationListD evaluate(const Vec3d& wi)
    {
        EvaluationListD list;
        list.frontOnly = 1;
        m->evaluateD(list, wi, Vec3d(0, 0, 1), record);
        return list;
    }

    LayerShadingState& state() { return MaterialLayer::layerState(record); }

    std::unique_ptr<MaterialLayer> m;
    MaterialLayer::Record record;
    BsdfSampleD walk;
    ox::tovra::EvaluateContext context;
    WavelengthSet set = testWavelengths();
    Lanes8 eta = Lanes8::splat(1.0f);
    const Lanes8* after = nullptr; // the far side's index, else the material's own

protected:
    LayeredShading() { ox::tovra::initBsdfTables(); }

    void prepare(const sdk::Node& material)
    {
        m = std::make_unique<MaterialLayer>(material);
        m->prepare();
    }
};

inline const Vec3f kWo = unit(0.3f, 0.2f, 0.9f);

inline Vec3d toD(const Vec3f& v)
{
    return Vec3d(v.x, v.y, v.z);
}

// Sum over the entries of pdf times the mean weight: f |cos| for wi.
inline double evaluated(const EvaluationListD& list)
{
    double sum = 0;
    for (u32 k = 0; k < list.count; ++k)
        sum += list.entries[k].pdf * list.entries[k].weight.mean();
    return sum;
}
inline double evaluatedReverse(const EvaluationListD& list)
{
    double sum = 0;
    for (u32 k = 0; k < list.count; ++k)
        sum += list.entries[k].reversePdf * list.entries[k].reverseWeight.mean();
    return sum;
}

} // namespace material_test
