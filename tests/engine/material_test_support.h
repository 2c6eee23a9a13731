#pragma once
// Pieces shared by the material tests: one scene with the built-in node types,
// nodes that are removed again when a test ends, a wavelength set with known
// basis values, a shading record set up as a solver would, a material with a
// record begun as a solver would, and the checks of a boundary that light
// crosses straight on.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/shading_frame.h"
#include "engine/materials/material.h"
#include "engine/sampling/random_manager.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/wavelength.h"

namespace material_test {

namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::math::Vec2f;
using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::tovra::Lanes8;

// The scene with the built-in definitions, made once for the program.
inline sdk::Scene& scene()
{
    static sdk::Scene* s = [] {
        auto* created = new sdk::Scene();
        const bool loaded = created->loadDefs(String());
        EXPECT_TRUE(loaded) << "the built-in node definitions did not load";
        return created;
    }();
    return *s;
}

// A node of the shared scene, removed when the scope ends.
class NodeScope {
public:
    explicit NodeScope(const char* type)
    {
        static int serial = 0;
        const std::string name = std::string(type) + "_m" + std::to_string(++serial);
        node = scene().createNode(String(type), String(name.c_str()));
    }
    ~NodeScope()
    {
        if (node)
            scene().removeNode(node);
    }
    NodeScope(const NodeScope&) = delete;
    NodeScope& operator=(const NodeScope&) = delete;

    sdk::Input in(const char* name) { return node.findInput(String(name)); }
    sdk::Output out(const char* name) { return node.output(String(name)); }
    bool prep() { return node.nodePrep(); }

    sdk::Node node;
};

// A wavelength set whose reflectance basis is red on lanes 0-2, green on
// lanes 3-5 and blue on lanes 6-7 (each lane's basis values sum to 1), with
// a little of every channel so mixed colours stay distinguishable.
inline ox::tovra::WavelengthSet testWavelengths()
{
    ox::tovra::WavelengthSet set{};
    for (int k = 0; k < 8; ++k) {
        const int main = k < 3 ? 0 : (k < 6 ? 1 : 2);
        for (int c = 0; c < 3; ++c)
            set.reflectanceBasis[c][k] = c == main ? 0.8f : 0.1f;
        set.reflectanceWhite[k] = 1.0f;
        set.wavelength[k] = 400.0f + 40.0f * float(k);
        set.bin[k] = ox::tovra::binOfWavelength(set.wavelength[k]);
    }
    return set;
}

// Reflectance lane value of (r, g, b) on lane k of testWavelengths().
inline float testLane(int k, float r, float g, float b)
{
    const int main = k < 3 ? 0 : (k < 6 ? 1 : 2);
    const float w[3] = {main == 0 ? 0.8f : 0.1f, main == 1 ? 0.8f : 0.1f, main == 2 ? 0.8f : 0.1f};
    return r * w[0] + g * w[1] + b * w[2];
}

// A record at a hit with the frame z-up, as the solver fills it before
// beginShading.
template <class Record>
void prepareRecord(Record& record, ox::tovra::EvaluateContext* context, const ox::tovra::WavelengthSet* set,
                   float detailWeight = 0.0f)
{
    record.frame = ox::tovra::ShadingFrame{};
    record.context = context;
    record.wavelengths = set;
    record.detailWeight = detailWeight;
}

inline Vec3f unit(float x, float y, float z)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    return Vec3f(x / len, y / len, z / len);
}

// A material of a kind with its own record, begun with the frame z-up and a
// near-side index that differs per lane.
template <class Kind>
struct BegunMaterial {
    explicit BegunMaterial(const sdk::Node& node) : material(node) {}

    bool begin(const Vec3f& wo, const Lanes8* after = nullptr)
    {
        prepareRecord(record, &context, &set);
        return material.beginShading(record, nullptr, wo, Vec3f(0, 0, 1), &eta, after, 0, 0);
    }

    Kind material;
    typename Kind::Record record;
    ox::tovra::EvaluateContext context;
    ox::tovra::WavelengthSet set = testWavelengths();
    Lanes8 eta{{1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f}};
};

// A begun boundary that light crosses unchanged: its float sample draws no
// random number and goes straight on (pdf and weight 1, direction -wo, into
// the record's far side, specularity -1, every lane), and it evaluates
// nothing.
inline void expectFloatStraightThrough(ox::tovra::Material& material, ox::tovra::ShadingRecord& record,
                                       ox::u64 seed, ox::u64 stream)
{
    ox::tovra::StandardRandomManager random(seed, stream);
    const ox::u64 before = random.state;
    ox::tovra::BsdfSample out;
    material.sample(out, random, record);
    EXPECT_EQ(random.state, before) << "no random number is drawn";
    EXPECT_EQ(out.pdf, 1.0f);
    EXPECT_EQ(out.weight, Lanes8::splat(1.0f));
    EXPECT_EQ(out.direction.x, -record.woLocal.x);
    EXPECT_EQ(out.direction.y, -record.woLocal.y);
    EXPECT_EQ(out.direction.z, -record.woLocal.z);
    EXPECT_EQ(out.enteredSide, record.etaAfter);
    EXPECT_EQ(out.specularity, -1.0f);
    EXPECT_EQ(out.lobe, ox::tovra::kAllLanes);
    EXPECT_EQ(out.record, &record);

    ox::tovra::EvaluationList list;
    material.evaluate(list, record, unit(0, 0, 1), Vec3f(0, 0, 1));
    EXPECT_EQ(list.count, 0u);
}

// A stack's sampled albedo seen from wo: the mean weight of `count` samples
// drawn by its fixture (`shade` then `sample`), a sample that did not shade
// or ended in more than one entry counting 0, with the mean's standard error.
struct SampledAlbedo {
    double mean = 0.0;
    double error = 0.0;
};
template <class Shaded, class Random, class Direction>
SampledAlbedo sampledAlbedo(Shaded& s, Random& random, const Direction& wo, int count)
{
    double sum = 0, sum2 = 0;
    for (int i = 0; i < count; ++i) {
        double w = 0;
        if (s.shade(random, wo)) {
            const auto out = s.sample();
            if (out.count == 1)
                w = out.entry.weight.mean();
        }
        sum += w;
        sum2 += w * w;
    }
    const double mean = sum / count;
    return {mean, std::sqrt((sum2 / count - mean * mean) / count)};
}

} // namespace material_test
