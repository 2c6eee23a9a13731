#pragma once
// Helpers of the composite-material tests (uber, quick, PBR): a scene of
// each test's own, inputs set and read by path, the slots of a blend as
// text, and a counter of every change a scene announces.

#include <cstdio>
#include <string>
#include <vector>

#include <tovra_sdk/observers.h>

#include "nodes_test_support.h"

namespace smart_graph_test {

namespace sdk = ox::tovra_sdk;
using ox::String;
using Rgba = ox::math::RgbaT<double>;
using nodes_test::LogCapture;

struct SmartScene {
    sdk::Scene scene;
    SmartScene() { EXPECT_TRUE(scene.loadDefs(String())); }

    sdk::Node make(const char* type, const char* name) { return scene.createNode(String(type), String(name)); }
    sdk::Node find(const std::string& name) const { return scene.findNode(String(name.c_str())); }
};

inline sdk::Input in(const sdk::Node& node, const std::string& path) { return node.findInput(String(path.c_str())); }
inline double real(const sdk::Node& node, const std::string& path) { return in(node, path).asReal(false, nullptr); }
inline Rgba rgba(const sdk::Node& node, const std::string& path) { return in(node, path).asRgba(false, nullptr); }
inline std::string text(const sdk::Node& node, const std::string& path)
{
    return in(node, path).asString(false, nullptr).buf();
}
inline std::string nodeName(const sdk::Node& n) { return n ? std::string(n.name().buf()) : std::string(); }
// The node an input refers to, by name ("" for none).
inline std::string refOf(const sdk::Node& node, const std::string& path)
{
    return nodeName(in(node, path).asNode(false, nullptr));
}
// What drives an input, "node.output", or "" when unconnected.
inline std::string feeder(const sdk::Node& node, const std::string& path)
{
    const sdk::Input i = in(node, path);
    if (!i)
        return "<no input>";
    const sdk::Output o = i.output();
    return o ? nodeName(o.node()) + "." + o.name().buf() : std::string();
}
inline std::string outNode(const sdk::Node& node) { return node.output(String("outNode")).asString(nullptr).buf(); }

// The slots of a blend, one "material@opacity" each, "-" for an empty one
// (its opacity left out).
inline std::vector<std::string> slots(const sdk::Node& blend)
{
    std::vector<std::string> out;
    const sdk::Input materials = in(blend, "materials");
    for (ox::u64 i = 0; i < materials.inputCount(); ++i) {
        const sdk::Input e = materials[i];
        const sdk::Node m = e[String("material")].asNode(false, nullptr);
        if (!m) {
            out.push_back("-");
            continue;
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "@%g", e[String("opacity")].asReal(false, nullptr));
        out.push_back(nodeName(m) + buf);
    }
    return out;
}

inline void expectRgba(const Rgba& got, const Rgba& want, double tol = 1e-12)
{
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
    EXPECT_NEAR(got.a, want.a, tol);
}

// Counts every change a scene announces.
struct EventCounter : sdk::SceneObserver {
    int count = 0;
    std::vector<std::string> what;
    void note(const char* kind, const String& name)
    {
        ++count;
        what.push_back(std::string(kind) + " " + name.buf());
    }
    void onNodeAdded(sdk::Node n) override { note("added", n.name()); }
    void onNodeRemoved(sdk::Node n) override { note("removed", n.name()); }
    void onInputAdded(sdk::Input i) override { note("input added", i.path()); }
    void onInputRemoved(sdk::Input i) override { note("input removed", i.path()); }
    void onInputChanged(sdk::Input i) override { note("changed", i.path()); }
    void onInputConnected(sdk::Input i) override { note("connected", i.path()); }
};

// Prepares the node twice more and expects the last Prep to announce
// nothing and make no node.
inline void expectQuietSecondPrep(SmartScene& s, const sdk::Node& node)
{
    ASSERT_TRUE(node.nodePrep());
    const ox::u64 nodes = s.scene.nodeCount();
    EventCounter events;
    s.scene.subscribe(&events);
    ASSERT_TRUE(node.nodePrep());
    s.scene.unsubscribe(&events);
    EXPECT_EQ(events.count, 0) << (events.what.empty() ? "" : events.what.front());
    EXPECT_EQ(s.scene.nodeCount(), nodes);
}

} // namespace smart_graph_test
