#pragma once
// Construction checks shared by the two layered material kinds (the layered
// and the standard material): a material node with a layer node, the
// configuration both build, the priority a kind keeps from a conductor with
// and without its layer, and the node types both refuse with their messages.

#include <functional>
#include <string>

#include "log_capture_support.h"
#include "material_test_support.h"

#include "engine/bsdf/bsdf.h"

namespace material_test {

// A material node with a layer node on its "layer" input.
struct Layered {
    explicit Layered(const char* type, const char* layerType = "layer") : material(type), layer(layerType)
    {
        EXPECT_TRUE(material.in("layer").set(layer.node));
    }
    NodeScope material;
    NodeScope layer;
};

// A kind's inner lobe by name ("base", "subsurface", "orenNayar"); null for
// any other name.
template <class Kind>
const ox::tovra::Bsdf* innerNamed(const Kind& m, const std::string& name)
{
    if (name == "base")
        return &m.base;
    if (name == "subsurface")
        return &m.subsurface;
    if (name == "orenNayar")
        return &m.orenNayar;
    return nullptr;
}

// What every layered kind's build sets up: no failure, the layer kept or not,
// two lobes with a layer (one without), the lobe sides, the inner lobe, and
// with a layer a smoothness range that is the product of inner lobe and coat.
template <class Kind>
void expectConfiguration(const Kind& m, bool layered, ox::u8 lobeSides, const ox::tovra::Bsdf* inner)
{
    EXPECT_FALSE(m.buildFailed);
    EXPECT_EQ(m.hasLayer(), layered);
    EXPECT_EQ(m.lobeCount, layered ? 2 : 1);
    EXPECT_EQ(m.lobeSides, lobeSides);
    EXPECT_EQ(m.innerBsdf, inner);
    if (layered) {
        ASSERT_NE(inner, nullptr);
        EXPECT_FLOAT_EQ(m.minSmoothness, inner->minSmoothness() * m.coat.minSmoothness());
        EXPECT_FLOAT_EQ(m.maxSmoothness, inner->maxSmoothness() * m.coat.maxSmoothness());
    }
}

// Builds a Kind from a conductor whose "priority" is set, once without and
// once with its layer, and checks the priority each keeps.
template <class Kind>
void expectKeptPriority(ox::i64 set, ox::i32 expected)
{
    for (const bool layered : {false, true}) {
        Layered n("conductor");
        if (!layered)
            n.material.in("layer").set(sdk::Node());
        n.material.in("priority").set(set);
        ASSERT_EQ(n.material.in("priority").asInt(true), set);
        Kind m(n.material.node);
        EXPECT_EQ(m.hasLayer(), layered);
        EXPECT_EQ(m.priority, expected) << layered;
    }
}

// Builds a Kind from each node type the layered kinds refuse, checks the
// message logged and the failed build, then hands the material and its node
// to `more` for the kind's own checks.
template <class Kind>
void expectRefusedNodeTypes(const std::function<void(Kind&, const sdk::Node&)>& more)
{
    struct Case {
        const char* type;
        const char* message;
    } cases[] = {{"emitter", "Cannot create MaterialLayerOld from an emitter."},
                 {"lambert", "Cannot create MaterialLayerOld from a lambert."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        NodeScope n(c.type);
        ASSERT_TRUE(n.node);
        log_capture::LogCapture log;
        Kind m(n.node);
        EXPECT_EQ(log.count(c.message), 1);
        EXPECT_TRUE(m.buildFailed);
        more(m, n.node);
    }
}

} // namespace material_test
