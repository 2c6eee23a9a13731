// Node iterators: the cursor, snapshots keeping nodes alive, dependency order
// with cycles, and the definition categories.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ox/log.h>
#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "attributes/output.h"
#include "graph/scene.h"

// Inside the SDK's namespace, so that impl names the SDK's implementation.
namespace ox::tovra_sdk {

namespace {

using Names = std::vector<std::string>;

// The names in iteration order; releases the iterator.
Names drain(impl::NodeIterator* it)
{
    // The names are copied into strings, so the result stays valid after the iterator has been
    // released. The caller must not use the iterator afterwards.
    Names out;
    // first() rewinds the cursor, so a partly used iterator is still listed in full. An empty one
    // gives null at once and an empty list.
    for (impl::Node* n = it->first(); n; n = it->next())
        out.push_back(n->name().buf());
    it->decRef();
    return out;
}

// Collects the error messages logged during its lifetime and ignores other kinds. The log holds a
// plain pointer to the object, so it must stay where it is until its destructor has unsubscribed.
class ErrorCapture {
public:
    ErrorCapture()
    {
        flushStartupMessages();
        subscribeLog(this, &ErrorCapture::receive);
        // Static, so the number differs for each capture. The log drops a message that exactly
        // repeats the last one, and this line of changing text stands between an error of an
        // earlier test and the same error in this one.
        static int serial = 0;
        logInfo("-- node_iterator_test capture %d --", ++serial);
        // Whatever arrived while subscribing is thrown away, so that a test sees just its own
        // errors.
        errors.clear();
    }
    ~ErrorCapture() { unsubscribeLog(this); }
    std::vector<std::string> errors;

private:
    // Static because the log calls a plain function; the object comes back through the context
    // given when subscribing.
    static void receive(void* context, LogType type, const char* text)
    {
        if (type == LogType::Error)
            static_cast<ErrorCapture*>(context)->errors.emplace_back(text);
    }
};

// Nodes outside any scene: "material" with a Real "color" and a Node "ref",
// "texture" with an output "out".
class NodeIteratorTest : public ::testing::Test {
protected:
    ~NodeIteratorTest() override
    {
        // Gives back the one reference that each node got from new. References held by inputs or
        // iterators are separate, which is why a forced cycle has to be cut before this point.
        for (impl::Node* n : owned)
            n->decRef();
    }

    impl::Node* material(const char* name)
    {
        impl::Node* n = keep(new impl::Node(nullptr, "material", name));
        n->createInput("color", AttrType::Real);
        n->createInput("ref", AttrType::Node);
        n->createOutput("out", AttrType::Real);
        return n;
    }
    impl::Node* texture(const char* name)
    {
        impl::Node* n = keep(new impl::Node(nullptr, "texture", name));
        n->createInput("ref", AttrType::Node);
        n->createOutput("out", AttrType::Real);
        return n;
    }
    // Takes over the reference from new, so the caller must not release the node as well.
    impl::Node* keep(impl::Node* n)
    {
        owned.push_back(n);
        return n;
    }
    // Makes a depend on b through a's node-valued input.
    static void refer(impl::Node* a, impl::Node* b) { ASSERT_TRUE(a->input(String("ref"))->setNode(b)); }
    // The setter refuses cycles, but content read from files is not checked
    // that way; the payload is written directly, and cut again by the test
    // (a cycle of references would keep its nodes alive).
    static void forceRefer(impl::Node* a, impl::Node* b)
    {
        // The count is raised because the input now holds a reference of its own, as it would
        // after setNode(). A node already stored there would be overwritten without being
        // released, so the input must still be empty.
        impl::Value* v = a->input(String("ref"))->value();
        b->incRef();
        v->payload.node = b;
    }
    static void cutRefer(impl::Node* a)
    {
        impl::Value* v = a->input(String("ref"))->value();
        // An empty input is left alone, so cutting twice does no harm.
        if (v->payload.node)
            v->payload.node->decRef();
        // Cleared after the release, so that the input does not give the same reference back a
        // second time when its node goes away.
        v->payload.node = nullptr;
    }

    std::vector<impl::Node*> owned;
};

} // namespace

// The end is reported once as null, and the next call starts over at the first node. A loop must
// therefore stop at the first null.
TEST_F(NodeIteratorTest, CursorWrapsAfterTheEnd)
{
    impl::Node* a = material("a");
    impl::Node* b = material("b");
    ds::Vector<impl::Node*> list{a, b};
    impl::NodeIterator* it = impl::NodeIterator::fromList(list, false, false);
    EXPECT_EQ(it->count(), 2u);
    EXPECT_TRUE(it->contains(b));
    EXPECT_FALSE(it->contains(nullptr));
    EXPECT_EQ(it->next(), a); // a fresh cursor starts at the first node
    EXPECT_EQ(it->next(), b);
    EXPECT_EQ(it->next(), nullptr);
    EXPECT_EQ(it->next(), a);
    EXPECT_EQ(it->first(), a);
    it->decRef();

    // Sorting and adding dependencies must also cope with a list that has no nodes.
    impl::NodeIterator* empty = impl::NodeIterator::fromList(ds::Vector<impl::Node*>(), true, true);
    EXPECT_EQ(empty->count(), 0u);
    EXPECT_EQ(empty->first(), nullptr);
    EXPECT_EQ(empty->next(), nullptr);
    empty->decRef();
}

// The node is created without keep(), because the fixture's reference would hide whether the
// iterator's own one keeps it alive.
TEST_F(NodeIteratorTest, SnapshotKeepsNodesAlive)
{
    // The counter covers every node in the program, so the test compares with its value at the
    // start.
    const i64 before = impl::Node::instanceCount();
    auto* n = new impl::Node(nullptr, "texture", "t");
    ds::Vector<impl::Node*> list{n};
    impl::NodeIterator* it = impl::NodeIterator::fromList(list, false, false);
    // One reference from new and one from the iterator.
    EXPECT_EQ(n->refCount(), 2);
    n->decRef();
    EXPECT_EQ(impl::Node::instanceCount(), before + 1);
    EXPECT_EQ(it->first(), n);
    it->decRef();
    EXPECT_EQ(impl::Node::instanceCount(), before);
}

// Connecting the texture's output to the material's input makes the material depend on the
// texture, so the texture comes first for either order of the list.
TEST_F(NodeIteratorTest, DependencyOrderWhateverTheListOrder)
{
    impl::Node* mat = material("mat");
    impl::Node* tex = texture("tex");
    ASSERT_TRUE(mat->input(String("color"))->connect(tex->output(String("out"))));
    EXPECT_EQ(drain(impl::NodeIterator::fromList({tex, mat}, true, false)), (Names{"tex", "mat"}));
    EXPECT_EQ(drain(impl::NodeIterator::fromList({mat, tex}, true, false)), (Names{"tex", "mat"}));
    // Without sorting, the list as given.
    EXPECT_EQ(drain(impl::NodeIterator::fromList({mat, tex}, false, false)), (Names{"mat", "tex"}));
}

// The chain runs from mat to tex to deeper. Without the last flag just the listed node is
// returned; with it the others are added, deepest first.
TEST_F(NodeIteratorTest, IncludeDependenciesAddsReachedNodes)
{
    impl::Node* mat = material("mat");
    impl::Node* tex = texture("tex");
    impl::Node* deeper = texture("deeper");
    refer(mat, tex);
    refer(tex, deeper);
    EXPECT_EQ(drain(impl::NodeIterator::fromList({mat}, true, false)), (Names{"mat"}));
    EXPECT_EQ(drain(impl::NodeIterator::fromList({mat}, true, true)), (Names{"deeper", "tex", "mat"}));
}

// x refers to y and y back to x. A cycle makes the sort fall back to the list as given, and
// reached nodes are not added either: {y} alone gives y without x.
TEST_F(NodeIteratorTest, CycleIsReportedAndGivenOrderKept)
{
    impl::Node* x = material("x");
    impl::Node* y = material("y");
    refer(x, y);
    forceRefer(y, x);
    ErrorCapture log;
    EXPECT_EQ(drain(impl::NodeIterator::fromList({y, x}, true, true)), (Names{"y", "x"}));
    EXPECT_EQ(drain(impl::NodeIterator::fromList({y}, true, true)), (Names{"y"}));
    ASSERT_FALSE(log.errors.empty()); // the log drops the exact repeat
    EXPECT_EQ(log.errors[0], "Dependency cycle detected, failure to link nodes may occur.");
    // Cutting one of the two links is enough to open the ring, so the fixture can free both nodes.
    cutRefer(y);
}

// A node that refers to itself has no other node to wait for, so it is sorted normally and no
// error is logged.
TEST_F(NodeIteratorTest, SelfReferenceIsNoCycle)
{
    impl::Node* self = material("self");
    impl::Node* other = texture("other");
    forceRefer(self, self);
    ErrorCapture log;
    EXPECT_EQ(drain(impl::NodeIterator::fromList({self, other}, true, true)), (Names{"self", "other"}));
    EXPECT_TRUE(log.errors.empty());
    cutRefer(self);
}

// The filter also applies to nodes found through dependencies. With both types listed tex is added
// before mat, although mat alone was passed. With just "material" listed, tex is dropped although
// it was passed.
TEST_F(NodeIteratorTest, TypeFilterKeepsOnlyListedTypes)
{
    impl::Node* mat = material("mat");
    impl::Node* tex = texture("tex");
    refer(mat, tex);
    ds::Vector<impl::Node*> order = impl::NodeIterator::dependencySort({mat}, StringVector{"texture", "material"});
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], tex);
    order = impl::NodeIterator::dependencySort({mat, tex}, StringVector{"material"});
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], mat);
}

// The category follows from the bases. "layer" counts as material, and a type with both texture
// and material bases, such as hybrid, is material too. With no base but "node", camera has a
// category of its own, while thing falls under "misc.".
TEST_F(NodeIteratorTest, DefinitionCategories)
{
    auto def = [this](const char* type, StringVector bases) {
        impl::Node* d = keep(new impl::Node(nullptr, type, type));
        // The bases are set directly, because these definitions do not come from a document.
        d->m_bases = bases;
        return d;
    };
    ds::Vector<impl::Node*> defs{
        def("wood", {"node", "texture"}),
        def("plastic", {"node", "material"}),
        def("coat", {"node", "layer"}),
        def("hybrid", {"node", "texture", "material"}),
        def("thing", {"node"}),
        def("camera", {"node"}),
    };
    EXPECT_EQ(impl::NodeIterator::categoryOf(defs[2]), "material");
    EXPECT_EQ(impl::NodeIterator::categoryOf(defs[5]), "camera");

    const struct {
        const char* category;
        Names expected;
    } cases[] = {
        {"material", {"coat", "hybrid", "plastic"}},
        {"texture", {"wood"}},
        {"misc.", {"thing"}},
        {"camera", {"camera"}},
        {"foo", {}},
        {"", {"wood", "plastic", "coat", "hybrid", "thing", "camera"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(drain(impl::NodeIterator::fromDefinitions(defs, c.category, false)), c.expected);
    }
}

// The same filter and sort, this time fed from the name index of a real scene.
TEST_F(NodeIteratorTest, SceneNodesByType)
{
    Scene scene;
    for (const char* type : {"material", "texture"})
        scene.defineNode(type);
    auto* matDef = static_cast<impl::Node*>(scene.findDef("material").impl());
    // Added to the definition before m is created, because m takes its inputs from there and the
    // reference below needs "ref".
    matDef->createInput("ref", AttrType::Node);
    tovra_sdk::Node m = scene.createNode("material", "m");
    tovra_sdk::Node t = scene.createNode("texture", "t");
    ASSERT_TRUE(static_cast<impl::Node*>(m.impl())->input(String("ref"))->setNode(static_cast<impl::Node*>(t.impl())));

    auto* sceneImpl = static_cast<impl::Scene*>(scene.impl());
    EXPECT_EQ(drain(impl::NodeIterator::fromNameIndex(sceneImpl->nodesByName, StringVector{"material"}, false)),
              (Names{"m"}));
    // No types listed means no filter. By name m would come before t, so this result shows that
    // the dependency decides the order.
    EXPECT_EQ(drain(impl::NodeIterator::fromNameIndex(sceneImpl->nodesByName, StringVector(), true)),
              (Names{"t", "m"}));
}

} // namespace ox::tovra_sdk
