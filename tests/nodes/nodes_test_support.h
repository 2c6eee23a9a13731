#pragma once
// Pieces shared by the node library tests: one scene with the built-in node
// types, made once for the program, and small helpers to build, prepare and
// evaluate nodes through the public handles, as a host would.

#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "sdk_test_support.h"

namespace nodes_test {

namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::u64;
using sdk_test::LogCapture;

// The shared scene with the built-in definitions loaded. Tests give their
// nodes names of their own and remove them when they are done (NodeScope).
inline sdk::Scene& coreScene()
{
    static sdk::Scene* scene = [] {
        auto* s = new sdk::Scene();
        const bool loaded = s->loadDefs(String());
        EXPECT_TRUE(loaded) << "the built-in node definitions did not load";
        return s;
    }();
    return *scene;
}

// A context of one shaded instance, told apart by its hash.
class HashCtx : public sdk::EvalCtx {
public:
    explicit HashCtx(u64 h) : m_hash(h) {}
    u64 hash() const override { return m_hash; }

private:
    u64 m_hash;
};

// A node of the shared scene that is removed again when the scope ends.
class NodeScope {
public:
    explicit NodeScope(const char* type, const char* name = nullptr)
    {
        static int serial = 0;
        const std::string n = name ? std::string(name) : std::string(type) + "_t" + std::to_string(++serial);
        node = coreScene().createNode(type, String(n.c_str()));
    }
    ~NodeScope()
    {
        if (node)
            coreScene().removeNode(node);
    }
    NodeScope(const NodeScope&) = delete;
    NodeScope& operator=(const NodeScope&) = delete;

    sdk::Node* operator->() { return &node; }
    sdk::Input in(const char* name) { return node.findInput(String(name)); }
    sdk::Output out(const char* name) { return node.output(String(name)); }
    bool prep() { return node.nodePrep(); }

    sdk::Node node;
};

} // namespace nodes_test
