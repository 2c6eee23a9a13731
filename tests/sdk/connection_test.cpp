// Connections between outputs and inputs: the checks from both sides with their
// messages, moving, disconnecting and what removal does to a link.

#include <gtest/gtest.h>

#include "attr_link_support.h"
#include "graph/node_iterator.h"
#include "graph/scene.h"

namespace {

using namespace attr_link_test;
namespace impl = ox::tovra_sdk::impl;
using ox::tovra_sdk::impl::Output;

// Links an Output to an Input through both entry points, the input's connect(output) and the
// output's connect(input), and checks that the two ends agree afterwards. Tests make attributes on
// small nodes and judge a call by its return value, the captured log errors, the observer's count
// of connection events and, in places, the input's reference count. The two sides word their
// refusals differently, so an expected message depends on which side was asked. The observer's
// count only grows within a test, so later expectations are running totals, and a test that
// subscribes it also unsubscribes it.
class ConnectionTest : public ::testing::Test {
protected:
    // Declared before the graph: the nodes may still talk to it while dying.
    CountingObserver observer;
    Graph graph;
};

TEST_F(ConnectionTest, TypeCompatibilityFromBothSides)
{
    struct Case {
        AttrType output;
        AttrType input;
        bool accepted;
    };
    // Compatibility has a direction, which is why some pairs appear both ways round: Bool feeds
    // Real but Real does not feed Bool, and Real feeds Vec2 but Vec2 does not feed Real.
    const Case cases[] = {
        {AttrType::Real, AttrType::Bool, false},   {AttrType::Bool, AttrType::Real, true},
        {AttrType::Vec3, AttrType::Rgba, true},    {AttrType::Mat4, AttrType::Mat3, true},
        {AttrType::String, AttrType::String, true}, {AttrType::String, AttrType::Real, false},
        {AttrType::Real, AttrType::Vec2, true},    {AttrType::Vec2, AttrType::Real, false},
    };
    impl::Node* a = graph.node("a");
    impl::Node* b = graph.node("b");
    int n = 0;
    for (const Case& c : cases) {
        // The attributes of all cases pile up on the same two nodes, so the case number keeps
        // their names apart: case 5 uses a.o5, b.i5 and b.j5. Each side gets an input of its own,
        // because a second connect on an already linked input would pass without testing anything.
        const std::string suffix = std::to_string(n++);
        Output* out = a->createOutput(("o" + suffix).c_str(), c.output);
        impl::Input* fromInput = b->createInput(("i" + suffix).c_str(), c.input);
        impl::Input* fromOutput = b->createInput(("j" + suffix).c_str(), c.input);
        const std::string what = std::string(attrTypeName(c.output)) + " -> " + attrTypeName(c.input);

        EXPECT_EQ(fromInput->canConnect(out), c.accepted) << what;
        EXPECT_EQ(out->canConnect(fromInput), c.accepted) << what;

        // A new capture for each case, started after the canConnect calls, so it holds only what
        // the two connect calls log.
        LogCapture log;
        EXPECT_EQ(fromInput->connect(out), c.accepted) << what;
        EXPECT_EQ(out->connect(fromOutput), c.accepted) << what;
        EXPECT_EQ(fromInput->connected(), c.accepted) << what;
        EXPECT_EQ(out->connectedTo(fromOutput), c.accepted) << what;
        if (c.accepted) {
            EXPECT_TRUE(log.errors().empty()) << what;
            continue;
        }
        const std::string in = attrTypeName(c.input);
        const std::string ot = attrTypeName(c.output);
        // One message per connect call, in call order: the input's wording first, then the
        // output's. Both name the input before the output, whichever side was asked, so case 5
        // starts with "Cannot connect Real 'b.i5' to".
        const std::vector<std::string> expected = {
            "Cannot connect " + in + " 'b.i" + suffix + "' to " + ot + " 'a.o" + suffix +
                "', they have incompatible types.",
            "Cannot connect " + in + " 'b.j" + suffix + "' to " + ot + " 'a.o" + suffix +
                "': incompatible types.",
        };
        EXPECT_EQ(log.errors(), expected);
    }
}

// Both attributes are Real, so the shared node is the only ground for refusal. Unlike the type,
// cycle and scene refusals, this one logs nothing, and the caller learns of it from the return
// value alone.
TEST_F(ConnectionTest, SameNodeIsRefusedSilently)
{
    impl::Node* a = graph.node("a");
    Output* out = a->createOutput("o", AttrType::Real);
    impl::Input* in = a->createInput("i", AttrType::Real);
    LogCapture log;
    EXPECT_FALSE(in->canConnect(out));
    EXPECT_FALSE(in->connect(out));
    EXPECT_FALSE(out->connect(in));
    // Null is refused on the output side, whereas an input takes connect(nullptr) as a request to
    // disconnect and returns true.
    EXPECT_FALSE(out->connect(nullptr));
    EXPECT_FALSE(in->connected());
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(ConnectionTest, CyclesAreRefusedWithTheirMessages)
{
    impl::Node* a = graph.node("a");
    impl::Node* b = graph.node("b");
    Output* aOut = a->createOutput("out", AttrType::Real);
    Output* bOut = b->createOutput("out", AttrType::Real);
    impl::Input* aIn = a->createInput("in", AttrType::Real);
    impl::Input* bIn = b->createInput("in", AttrType::Real);
    ASSERT_TRUE(bIn->connect(aOut)); // b depends on a

    // Three calls are refused below but only two messages are expected: canConnect answers without
    // logging, and each connect logs once.
    LogCapture log;
    EXPECT_FALSE(aIn->canConnect(bOut));
    EXPECT_FALSE(aIn->connect(bOut));
    EXPECT_FALSE(bOut->connect(aIn));
    EXPECT_FALSE(aIn->connected());
    const std::vector<std::string> expected = {
        "Cannot connect 'a.in' to 'b.out', it would create a cycle.",
        "Cannot connect 'a.in' to 'b.out': would create a cycle.",
    };
    EXPECT_EQ(log.errors(), expected);
}

TEST_F(ConnectionTest, NodeReferencesCountAsDependencies)
{
    for (bool throughArray : {false, true}) {
        // A graph for each pass, so that both passes can use the names a and b and neither sees
        // links or references left by the other.
        Graph local;
        impl::Node* a = local.node("a");
        impl::Node* b = local.node("b");
        Output* aOut = a->createOutput("out", AttrType::Real);
        impl::Input* bIn = b->createInput("in", AttrType::Real);
        // a refers to b, so a depends on b.
        if (throughArray) {
            // A reference held by an array element must count just like one held directly by an
            // input. Looking only at a's own inputs would miss this dependency and let the loop
            // through.
            impl::Input* list = a->createArray("list", AttrType::Node);
            ASSERT_NE(list, nullptr);
            impl::Input* element = list->appendElement();
            ASSERT_NE(element, nullptr);
            ASSERT_TRUE(element->setNode(b));
        } else {
            ASSERT_TRUE(a->createInput("ref", AttrType::Node)->setNode(b));
        }
        LogCapture log;
        EXPECT_FALSE(bIn->connect(aOut)) << throughArray;
        EXPECT_EQ(log.errors(),
                  std::vector<std::string>{"Cannot connect 'b.in' to 'a.out', it would create a cycle."});
        // Drop the reference so the nodes can go.
        if (throughArray)
            a->input(String("list"))->input(u64(0))->setNode(nullptr);
        else
            a->input(String("ref"))->setNode(nullptr);
    }
}

TEST_F(ConnectionTest, ReconnectingMovesTheInput)
{
    impl::Node* a = graph.node("a");
    impl::Node* b = graph.node("b");
    Output* first = a->createOutput("first", AttrType::Real);
    Output* second = a->createOutput("second", AttrType::Real);
    impl::Input* in = b->createInput("in", AttrType::Real);
    ASSERT_TRUE(in->connect(first));
    // Taken while linked, so this count already includes the reference that goes with the
    // connection. A move must leave it unchanged.
    const i32 refs = in->m_refCount.load();

    // Subscribed after the first connect, so the count starts at the move. A move is reported as
    // one event, not as a disconnect followed by a connect.
    b->subscribe(&observer);
    ASSERT_TRUE(in->connect(second));
    EXPECT_EQ(observer.connected, 1);
    EXPECT_FALSE(first->connectedTo(in));
    EXPECT_EQ(first->inputCount(), 0u);
    EXPECT_TRUE(second->connectedTo(in));
    EXPECT_EQ(in->output(), second);
    EXPECT_EQ(in->m_refCount.load(), refs); // one output's reference traded for the other's

    // The same move started from the output side.
    ASSERT_TRUE(first->connect(in));
    EXPECT_EQ(observer.connected, 2);
    EXPECT_FALSE(second->connected());
    EXPECT_EQ(in->output(), first);
    EXPECT_EQ(in->m_refCount.load(), refs);
    b->unsubscribe(&observer);
}

TEST_F(ConnectionTest, NoChangeMeansNoNotification)
{
    impl::Node* a = graph.node("a");
    impl::Node* b = graph.node("b");
    Output* out = a->createOutput("out", AttrType::Real);
    impl::Input* in = b->createInput("in", AttrType::Real);
    impl::Input* loose = b->createInput("loose", AttrType::Real);
    // Linked before the observer subscribes, so the expected count of 0 covers only the repeated
    // calls.
    ASSERT_TRUE(in->connect(out));

    b->subscribe(&observer);
    LogCapture log;
    EXPECT_TRUE(in->connect(out));
    EXPECT_TRUE(out->connect(in));
    // Disconnecting an input that has no link succeeds, with neither an event nor an error.
    EXPECT_TRUE(loose->connect(nullptr));
    EXPECT_EQ(out->inputCount(), 1u); // listed once
    EXPECT_EQ(observer.connected, 0);
    EXPECT_TRUE(log.errors().empty());
    b->unsubscribe(&observer);
}

TEST_F(ConnectionTest, DisconnectingFromEitherSide)
{
    impl::Node* a = graph.node("a");
    impl::Node* b = graph.node("b");
    Output* out = a->createOutput("out", AttrType::Real);
    impl::Input* in = b->createInput("in", AttrType::Real);
    // Taken before any link exists, so a connection shows as one more reference and a
    // disconnection brings the count back to this value.
    const i32 refs = in->m_refCount.load();
    b->subscribe(&observer);

    ASSERT_TRUE(in->connect(out));
    EXPECT_EQ(in->m_refCount.load(), refs + 1);
    out->disconnect(in);
    EXPECT_FALSE(in->connected());
    EXPECT_FALSE(out->connected());
    EXPECT_EQ(in->m_refCount.load(), refs);
    // One event for the connect and one for the disconnect. Each of the two rounds below adds
    // another pair, giving 4 and then 6.
    EXPECT_EQ(observer.connected, 2);
    out->disconnect(in); // not listed: nothing
    EXPECT_EQ(observer.connected, 2);

    ASSERT_TRUE(in->connect(out));
    in->disconnect();
    EXPECT_FALSE(out->connectedTo(in));
    EXPECT_EQ(observer.connected, 4);

    ASSERT_TRUE(in->connect(out));
    // Connecting to null is a third way to disconnect, and it returns true.
    EXPECT_TRUE(in->connect(nullptr));
    EXPECT_FALSE(in->connected());
    EXPECT_EQ(observer.connected, 6);
    b->unsubscribe(&observer);
}

TEST_F(ConnectionTest, ConnectedInputsByIndex)
{
    impl::Node* a = graph.node("a");
    impl::Node* b = graph.node("b");
    Output* out = a->createOutput("out", AttrType::Real);
    impl::Input* x = b->createInput("x", AttrType::Real);
    impl::Input* y = b->createInput("y", AttrType::Int);
    ASSERT_TRUE(x->connect(out));
    // The output lists its inputs in the order they were linked, whichever side made the link: x
    // is at 0 and y at 1.
    ASSERT_TRUE(out->connect(y));
    EXPECT_EQ(out->input(0), x);
    EXPECT_EQ(out->input(1), y);
    EXPECT_FALSE(out->connectedTo(nullptr));

    LogCapture log;
    // With two inputs the valid indices are 0 and 1. Index 2 returns null and logs an error that
    // gives the output's type and name and the current count.
    EXPECT_EQ(out->input(2), nullptr);
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"Index (2) out of range for Real 'out' [count=2]."});
}

TEST_F(ConnectionTest, NodesOfDifferentScenesStayApart)
{
    impl::Scene* one = impl::scene_new();
    impl::Scene* two = impl::scene_new();
    // The test holds its own reference to both scenes until the inner block has ended and its
    // graph is gone, so the scenes outlast the nodes placed in them.
    one->incRef();
    two->incRef();
    {
        Graph local;
        impl::Node* a = local.node("a", one);
        impl::Node* b = local.node("b", two);
        Output* out = a->createOutput("out", AttrType::Real);
        impl::Input* fromInput = b->createInput("i", AttrType::Real);
        impl::Input* fromOutput = b->createInput("j", AttrType::Real);

        LogCapture log;
        EXPECT_FALSE(fromInput->canConnect(out));
        EXPECT_FALSE(fromInput->connect(out));
        EXPECT_FALSE(out->connect(fromOutput));
        const std::vector<std::string> expected = {
            "Cannot connect Real 'b.i' to Real 'a.out', they are in different scenes.",
            "Cannot connect Real 'b.j' to Real 'a.out': different scenes.",
        };
        EXPECT_EQ(log.errors(), expected);
    }
    // Nodes of no scene are all in the same (absent) one.
    impl::Node* c = graph.node("c");
    impl::Node* d = graph.node("d");
    EXPECT_TRUE(d->createInput("i", AttrType::Real)->connect(c->createOutput("o", AttrType::Real)));
    one->decRef();
    two->decRef();
}

TEST_F(ConnectionTest, RemovalKeepsOrBreaksLinksAsOwnershipSays)
{
    impl::Node* a = graph.node("a");
    // Created directly rather than through the graph, because the test itself drops the node's
    // reference below, while it still holds the input.
    impl::Node* b = new impl::Node(nullptr, "thing", "b");
    Output* out = a->createOutput("out", AttrType::Real);
    impl::Input* in = b->createInput("in", AttrType::Real);
    ASSERT_TRUE(in->connect(out));
    b->subscribe(&observer);

    // Taken out of its node, the input is cut loose while still in place (the
    // node hears of it), and a holder of the input no longer reaches the node.
    in->incRef();
    // The reference taken just before keeps the input readable after its node has let go of it;
    // the checks below depend on that.
    ASSERT_TRUE(b->removeInput(String("in")));
    EXPECT_EQ(observer.connected, 1);
    EXPECT_FALSE(out->connected());
    EXPECT_FALSE(in->connected());
    EXPECT_EQ(in->node(), nullptr);
    // Must come before the decRef that ends b, since b cannot be reached afterwards.
    b->unsubscribe(&observer);
    b->decRef();
    // Nothing of the dead node is reached through the input or the output.
    EXPECT_FALSE(in->disconnect());
    // The iterator is handed over with a reference, which the test drops once it has read the
    // count.
    impl::NodeIterator* fed = a->dependencies(true, false);
    EXPECT_EQ(fed->count(), 0u);
    fed->decRef();
    in->decRef();

    // A dying node takes its inputs out of the outputs feeding them.
    impl::Node* c = new impl::Node(nullptr, "thing", "c");
    ASSERT_TRUE(c->createInput("in", AttrType::Real)->connect(out));
    EXPECT_EQ(out->inputCount(), 1u);
    // No disconnect is called first. The check reads the output's list, because c's input may no
    // longer be touched.
    c->decRef();
    EXPECT_EQ(out->inputCount(), 0u);
}

TEST_F(ConnectionTest, RemovedOutputLetsGoOfItsInputsAndItsNode)
{
    // Created directly so that it can be released while the test still holds its output. The order
    // matters: hold the output, remove it, then drop the node.
    impl::Node* a = new impl::Node(nullptr, "thing", "a");
    impl::Node* b = graph.node("b");
    Output* out = a->createOutput("out", AttrType::Real);
    impl::Input* in = b->createInput("in", AttrType::Real);
    ASSERT_TRUE(in->connect(out));
    b->subscribe(&observer);

    // Held elsewhere, the removed output must neither feed b any more (b is
    // told) nor lead back to a once a is gone.
    out->incRef();
    ASSERT_TRUE(a->removeOutput(String("out")));
    EXPECT_EQ(observer.connected, 1);
    EXPECT_FALSE(in->connected());
    EXPECT_FALSE(out->connected());
    EXPECT_EQ(out->node(), nullptr);
    a->decRef();
    // Asked only after a is gone: a link left behind in b would lead this walk to a dead node.
    impl::NodeIterator* upstream = b->dependencies(false, false);
    EXPECT_EQ(upstream->count(), 0u);
    upstream->decRef();
    b->unsubscribe(&observer);
    out->decRef();
}

} // namespace
