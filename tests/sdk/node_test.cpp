// Nodes: creation rules and their messages, lookups by name, index and path,
// removal, type queries, procedures and the destructor's leak check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ox/log.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "sdk_test_support.h"

// Inside the SDK's namespace, so that impl names the SDK's implementation.
namespace ox::tovra_sdk {

namespace {

using sdk_test::LogCapture;

// A node outside any scene, released at the end of the test.
struct OwnedNode {
    // A new node starts with one reference, and this struct owns it. The null first argument
    // leaves the node without a scene.
    explicit OwnedNode(const char* type, const char* name) : node(new impl::Node(nullptr, type, name)) {}
    // One release is enough to destroy a node on which nothing else holds a reference, so the
    // node's own destructor and its leak check run here.
    ~OwnedNode()
    {
        if (node)
            node->decRef();
    }
    // The pointer handed out is non-const, so n->input(String) picks the overload that creates an
    // input on a miss. Tests that want a pure lookup go through a const impl::Node pointer
    // instead.
    impl::Node* operator->() const { return node; }
    impl::Node* node;
};

} // namespace

TEST(NodeCreate, IllegalNamesAreRefusedByEveryCreateForm)
{
    OwnedNode n("lamp", "n");
    // The first name starts with a digit and the second has a hyphen inside.
    for (const char* bad : {"1abc", "a-b", ""}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        EXPECT_EQ(n->createInput(bad, AttrType::Real), nullptr);
        EXPECT_EQ(n->createArray(bad, AttrType::Real), nullptr);
        EXPECT_EQ(n->createOutput(bad, AttrType::Real), nullptr);
        EXPECT_EQ(n->createBufferOutput(bad, DataType::Float), nullptr);
        // createInput and createArray share the Input wording, createOutput and createBufferOutput
        // the Output wording, so two texts cover four calls. Finding a text once satisfies has, so
        // these checks do not count a message per call.
        const std::string in = std::string("Cannot create illegally-named Input '") + bad + "' on node n.";
        const std::string out = std::string("Cannot create illegally-named Output '") + bad + "' on node n.";
        EXPECT_TRUE(log.has(in));
        EXPECT_TRUE(log.has(out));
    }
    // A refused call must leave nothing behind in either list.
    EXPECT_EQ(n->inputCount(), 0u);
    EXPECT_EQ(n->outputCount(), 0u);
    EXPECT_NE(n->createInput("_private", AttrType::Int), nullptr);
    // The input count was 0 above and hasInput does not create anything, so it is this call that
    // brings the Object input _meta into being.
    EXPECT_NE(n->meta(), nullptr);
    EXPECT_TRUE(n->hasInput("_meta", AttrType::Object));
}

TEST(NodeCreate, ExistingInputIsReturnedOrDuplicatedByType)
{
    OwnedNode n("lamp", "n");
    LogCapture log;
    impl::Input* color = n->createInput("Color", AttrType::Rgba);
    ASSERT_NE(color, nullptr);
    // Names match regardless of case, so asking for "color" returns the input made as "Color" and
    // the count stays at 1.
    EXPECT_EQ(n->createInput("color", AttrType::Rgba), color);
    EXPECT_EQ(n->inputCount(), 1u);

    // Another requested type makes a second input of that name, silently; the
    // lookup keeps finding the first.
    impl::Input* size = n->createInput("size", AttrType::Real);
    impl::Input* size2 = n->createInput("size", AttrType::Int);
    EXPECT_NE(size2, size);
    // The three are Color and the two inputs named size.
    EXPECT_EQ(n->inputCount(), 3u);
    // The cast selects the const lookup, which cannot add an input and so cannot disturb the
    // count.
    EXPECT_EQ(static_cast<const impl::Node*>(n.node)->input(String("size")), size);
    EXPECT_TRUE(log.messages.empty());

    // A Null request takes whatever exists, with a warning when it is typed.
    impl::Input* label = n->createInput("label", AttrType::String);
    // Unlike the Int request for size above, a Null request never adds a second input here. The
    // message spells the name as the input was created, label, and not as it was asked for.
    EXPECT_EQ(n->createInput("LABEL", AttrType::Null), label);
    EXPECT_TRUE(log.has("Cannot re-create String input n.label as Null."));
}

TEST(NodeCreate, ArrayRecreation)
{
    OwnedNode n("lamp", "n");
    LogCapture log;
    impl::Input* list = n->createArray("list", AttrType::Real);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->arrayType(), AttrType::Real);
    EXPECT_EQ(n->createArray("list", AttrType::Real), list);
    EXPECT_TRUE(log.messages.empty());
    // For an existing array a different element type does not make a second input: the Real array
    // comes back unchanged, with a warning. This differs from createInput, which adds another
    // input when the types differ.
    EXPECT_EQ(n->createArray("list", AttrType::Int), list);
    EXPECT_TRUE(log.has("Cannot re-create Real[] input n.list as Int[]."));

    impl::Input* plain = n->createInput("plain", AttrType::Int);
    // An Int input is not an array of Int, so the existing plain does not satisfy the request and
    // a second input of that name is made. With list that gives three.
    impl::Input* plainArray = n->createArray("plain", AttrType::Int);
    EXPECT_NE(plainArray, plain);
    EXPECT_EQ(n->inputCount(), 3u);
}

TEST(NodeCreate, OutputRules)
{
    OwnedNode n("lamp", "n");
    LogCapture log;
    // Buffer is refused here although buffer outputs exist: they are made through
    // createBufferOutput, which also takes the element type.
    for (AttrType t : {AttrType::Node, AttrType::Buffer, AttrType::Array, AttrType::Object})
        EXPECT_EQ(n->createOutput("o", t), nullptr);
    EXPECT_TRUE(log.has("Cannot create output o 'Object' (type not supported for output)."));
    EXPECT_TRUE(log.has("Cannot create output o 'Node' (type not supported for output)."));
    EXPECT_EQ(n->outputCount(), 0u);

    impl::Output* buf = n->createBufferOutput("buf", DataType::Float);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->type(), AttrType::Buffer);
    // The element type asked for is ignored once the buffer exists: the Float buffer is returned
    // with a warning, and the name matches in spite of its case.
    EXPECT_EQ(n->createBufferOutput("BUF", DataType::Int32), buf);
    EXPECT_TRUE(log.has("Cannot re-create Float[] output n.buf as Int32[]."));

    impl::Output* out = n->createOutput("out", AttrType::Real);
    EXPECT_EQ(n->createOutput("Out", AttrType::Real), out);
    EXPECT_EQ(n->createOutput("out", AttrType::Null), out);
    EXPECT_TRUE(log.has("Cannot re-create Real output n.out as Null."));
    // Only buf and out were added; the three repeated requests returned existing outputs.
    EXPECT_EQ(n->outputCount(), 2u);
}

TEST(NodeLookup, ByNameAndIndex)
{
    OwnedNode n("lamp", "n");
    n->createInput("a", AttrType::Real);
    n->createOutput("o", AttrType::Real);
    LogCapture log;

    // Going through a const pointer gives the lookup that reports a miss and returns null without
    // adding an input, as the unchanged count below shows.
    const impl::Node* constNode = n.node;
    EXPECT_EQ(constNode->input(String("missing")), nullptr);
    EXPECT_TRUE(log.has("Input 'missing' not found in 'lamp' node 'n'."));
    EXPECT_EQ(n->inputCount(), 1u);

    // The non-const lookup reports the miss and then creates an ad hoc input.
    impl::Input* adHoc = n->input(String("extra"));
    ASSERT_NE(adHoc, nullptr);
    // An ad hoc input has no type of its own yet, so it reports Null.
    EXPECT_EQ(adHoc->valueType(), AttrType::Null);
    EXPECT_TRUE(log.has("Input 'extra' not found in 'lamp' node 'n'."));
    EXPECT_EQ(n->inputCount(), 2u);

    // The u64 cast selects the lookup by index. A miss by index creates nothing, even on a
    // non-const node; the 2 in the message counts a and the ad hoc extra.
    EXPECT_EQ(n->input(u64(5)), nullptr);
    EXPECT_TRUE(log.has("Input index 5 out of range (2) for 'lamp' node 'n'."));
    // Outputs have no ad hoc creation: a miss by name is reported, returns null and leaves the
    // count at 1.
    EXPECT_EQ(n->output(String("nope")), nullptr);
    EXPECT_TRUE(log.has("Output 'nope' not found in 'lamp' node 'n'."));
    EXPECT_EQ(n->output(u64(1)), nullptr);
    EXPECT_TRUE(log.has("Output index 1 out of range (1) for 'lamp' node 'n'."));
    EXPECT_EQ(n->outputCount(), 1u);

    // hasInput and hasOutput probe without logging; names ignore case.
    log.clear();
    // Null as the requested type matches an input of any type, while any other type has to match
    // exactly.
    EXPECT_TRUE(n->hasInput("A", AttrType::Null));
    EXPECT_TRUE(n->hasInput("a", AttrType::Real));
    EXPECT_FALSE(n->hasInput("a", AttrType::Int));
    EXPECT_FALSE(n->hasInput("zzz", AttrType::Null));
    // Index 1 is the ad hoc extra made above; index 2 is one past the end.
    EXPECT_TRUE(n->hasInput(u64(1), AttrType::Null));
    EXPECT_FALSE(n->hasInput(u64(2), AttrType::Null));
    EXPECT_TRUE(n->hasOutput("O", AttrType::Real));
    EXPECT_FALSE(n->hasOutput(u64(1), AttrType::Null));
    EXPECT_TRUE(log.messages.empty());
}

TEST(NodeLookup, RemovalKeepsOrder)
{
    OwnedNode n("lamp", "n");
    for (const char* name : {"a", "b", "c", "d"})
        n->createInput(name, AttrType::Real);
    n->createOutput("x", AttrType::Real);
    n->createOutput("y", AttrType::Real);

    EXPECT_TRUE(n->removeInput(String("B")));
    // After B is gone the list is a, c, d, so index 0 now means a. What remains is c, d in their
    // original order.
    EXPECT_TRUE(n->removeInput(u64(0)));
    ASSERT_EQ(n->inputCount(), 2u);
    EXPECT_EQ(n->m_inputs[0]->nameRef(), "c");
    EXPECT_EQ(n->m_inputs[1]->nameRef(), "d");
    EXPECT_TRUE(n->removeLastInput());
    EXPECT_EQ(n->m_inputs[0]->nameRef(), "c");
    EXPECT_TRUE(n->clearInputs());
    EXPECT_EQ(n->inputCount(), 0u);

    LogCapture log;
    // On an empty list removeLastInput returns false and clearInputs returns true, and neither
    // logs. Removing by a name that is not there returns false and does log, so the check for an
    // empty log has to come before it.
    EXPECT_FALSE(n->removeLastInput());
    EXPECT_TRUE(n->clearInputs());
    EXPECT_TRUE(log.messages.empty());
    EXPECT_FALSE(n->removeInput(String("gone")));
    EXPECT_TRUE(log.has("Input 'gone' not found in 'lamp' node 'n'."));

    EXPECT_TRUE(n->removeOutput(String("x")));
    ASSERT_EQ(n->outputCount(), 1u);
    EXPECT_EQ(n->m_outputs[0]->nameRef(), "y");
    EXPECT_TRUE(n->removeLastOutput());
    EXPECT_FALSE(n->removeLastOutput());
    // Clearing an output list that is already empty succeeds too.
    EXPECT_TRUE(n->clearOutputs());
}

TEST(NodeLookup, FindInputAndOutputByPath)
{
    OwnedNode n("lamp", "n");
    impl::Input* a = n->createInput("a", AttrType::Real);
    impl::Input* obj = n->createInput("obj", AttrType::Object);
    impl::Input* member = obj->createInput("inner", AttrType::Int);
    impl::Output* out = n->createOutput("Result", AttrType::Real);
    LogCapture log;

    // A path may start with the node's name or leave it out, and each part is compared without
    // regard to case. Further parts descend into an Object input, so n.obj.INNER reaches the
    // member inner of obj.
    EXPECT_EQ(n->findInput("a"), a);
    EXPECT_EQ(n->findInput("n.a"), a);
    EXPECT_EQ(n->findInput("N.A"), a);
    EXPECT_EQ(n->findInput("n.obj.INNER"), member);
    EXPECT_EQ(n->findInput("nothing"), nullptr);

    EXPECT_EQ(n->findOutput("Result"), out);
    EXPECT_EQ(n->findOutput("n.Result"), out);
    // findOutput compares the output's name with case, unlike findInput and unlike hasOutput.
    EXPECT_EQ(n->findOutput("n.result"), nullptr);
    EXPECT_TRUE(log.messages.empty());
}

TEST(NodeLookup, ParseInputPathGrowsArrays)
{
    OwnedNode n("lamp", "n");
    // The bases are set directly because this node was built from a bare type name; parseInputPath
    // accepts them below as a prefix.
    n->m_bases = StringVector{"node", "light"};
    impl::Input* list = n->createArray("list", AttrType::Real);
    impl::Input* obj = n->createInput("obj", AttrType::Object);
    impl::Input* member = obj->createInput("m", AttrType::Int);
    impl::Input* a = n->createInput("a", AttrType::Real);

    EXPECT_EQ(n->parseInputPath(""), nullptr);
    // A node name with no input after it leads to no input.
    EXPECT_EQ(n->parseInputPath("n"), nullptr);
    EXPECT_EQ(n->parseInputPath("a"), a);
    EXPECT_EQ(n->parseInputPath("N.a"), a);
    // The node's type or a base type may stand for its name.
    EXPECT_EQ(n->parseInputPath("lamp.a"), a);
    // The type prefix ignores case here, whereas isTypeOf compares type names exactly.
    EXPECT_EQ(n->parseInputPath("LIGHT.a"), a);
    EXPECT_EQ(n->parseInputPath("obj.m"), member);
    EXPECT_EQ(n->parseInputPath("obj.none"), nullptr);
    EXPECT_EQ(n->parseInputPath("missing"), nullptr);
    EXPECT_EQ(n->parseInputPath("a[0]"), nullptr); // not an array

    // The [*] form appends one element, so on the empty array it yields element 0, which list[0]
    // finds again below.
    impl::Input* e0 = n->parseInputPath("list[*]");
    ASSERT_NE(e0, nullptr);
    EXPECT_EQ(list->inputCount(), 1u);
    // Index two past the end appends three elements and returns the last.
    impl::Input* e3 = n->parseInputPath("n.list[3]");
    ASSERT_NE(e3, nullptr);
    EXPECT_EQ(list->inputCount(), 4u);
    EXPECT_EQ(static_cast<const impl::Input*>(list)->input(u64(3)), e3);
    // An index inside the array returns the existing element and does not grow it.
    EXPECT_EQ(n->parseInputPath("list[0]"), e0);
    EXPECT_EQ(list->inputCount(), 4u);
}

TEST(NodeLookup, ParseInputPathRefusesAbsurdIndex)
{
    OwnedNode n("lamp", "n");
    impl::Input* list = n->createArray("list", AttrType::Real);
    LogCapture log;
    // This is the largest signed 64-bit value, so filling the gap up to it is impossible. The
    // refusal comes before any element is appended, which leaves the count at 0.
    EXPECT_EQ(n->parseInputPath("list[9223372036854775807]"), nullptr);
    EXPECT_EQ(list->inputCount(), 0u);
    // An assertion and not an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(log.messages.empty());
    EXPECT_NE(log.messages.back().find("too far past the end"), std::string::npos);

    // Up to the bound the array still grows.
    const std::string ok = "list[" + std::to_string(impl::kMaxArrayGrowth - 1) + "]";
    EXPECT_NE(n->parseInputPath(ok.c_str()), nullptr);
    EXPECT_EQ(list->inputCount(), impl::kMaxArrayGrowth);
}

TEST(NodeType, TypeQueries)
{
    OwnedNode x("xform", "x");
    EXPECT_TRUE(x->isTypeOf(String("xform")));
    EXPECT_FALSE(x->isTypeOf(String("Xform")));
    EXPECT_FALSE(x->isTypeOf(StringVector()));
    EXPECT_EQ(x->typeDesc(), "xform");

    x->m_bases = StringVector{"node", "transform"};
    EXPECT_TRUE(x->isTypeOf(String("transform")));
    EXPECT_FALSE(x->isTypeOf(String("Transform")));
    // One matching name in the list is enough: mesh does not match, but transform is a base.
    EXPECT_TRUE(x->isTypeOf(StringVector{"mesh", "transform"}));
    EXPECT_FALSE(x->isTypeOf(StringVector{"mesh", "light"}));
    EXPECT_EQ(x->typeDesc(), "xform [node, transform]");

    x->createInput("children", AttrType::Array);
    EXPECT_TRUE(x->hasInput("CHILDREN", AttrType::Null));
}

TEST(NodeType, LabelAndDisplayName)
{
    OwnedNode n("thinLens", "cam1");
    EXPECT_EQ(n->displayName(), "cam1");
    // With no label stored, the text is made from the node's name with its first letter raised.
    EXPECT_EQ(n->label("en"), "Cam1");
    n->m_labels.set("en", "thinLens");
    // Only "en" is stored, so "de" falls back to it, and the stored thinLens is split at its
    // capital for display.
    EXPECT_EQ(n->label("de"), "Thin Lens");
    n->m_helps.set("en", "A lens.");
    EXPECT_EQ(n->help("fr"), "A lens.");
    EXPECT_EQ(n->help("en"), "A lens.");

    impl::Input* name = n->createInput("name", AttrType::String);
    EXPECT_TRUE(n->setDisplayName("  Main camera "));
    EXPECT_EQ(n->displayName(), "Main camera");
    // A name input holding only blanks counts as unset, so the node's own name is shown again.
    ASSERT_TRUE(name->setString(String("   ")));
    EXPECT_EQ(n->displayName(), "cam1");

    OwnedNode bare("thing", "t");
    LogCapture log;
    EXPECT_FALSE(bare->setDisplayName("x"));
    EXPECT_TRUE(log.has("Input 'name' not found in 'thing' node 't'."));
}

TEST(NodeProcs, ForwardsAndDefaults)
{
    OwnedNode n("lamp", "n");
    EXPECT_FALSE(n->hasNodeInit());
    // Without procedures init, prep and free succeed, while eval and modify return false.
    EXPECT_TRUE(n->nodeInit());
    EXPECT_TRUE(n->nodePrep());
    EXPECT_FALSE(n->nodeEval(nullptr, nullptr));
    EXPECT_FALSE(n->nodeModify(nullptr));
    EXPECT_TRUE(n->nodeFree());
    EXPECT_EQ(n->data(), nullptr);

    // Being static, the variable can be used by the lambdas without a capture.
    static int record = 0;
    n->m_procs.init = [](interfaces::INode*, void** data) {
        *data = &record;
        return true;
    };
    n->m_procs.free = [](interfaces::INode*, void** data) {
        *data = nullptr;
        return true;
    };
    n->m_procs.modify = [](interfaces::INode*, interfaces::INode* target) { return target != nullptr; };
    EXPECT_TRUE(n->hasNodeInit());
    EXPECT_TRUE(n->hasNodeFree());
    EXPECT_TRUE(n->nodeInit());
    EXPECT_EQ(n->data(), &record);
    EXPECT_TRUE(n->nodeModify(n.node));
    // The free procedure sets the data pointer to null, so the node's destructor finds no user
    // data left to report.
    EXPECT_TRUE(n->nodeFree());
    EXPECT_EQ(n->data(), nullptr);
}

TEST(NodeLifetime, DestructorReportsLeakedUserDataOnce)
{
    static int record = 0;
    const i64 before = impl::Node::instanceCount();
    {
        LogCapture log;
        // Made by hand and not as an OwnedNode, so that the last release happens while the capture
        // is listening.
        auto* leaky = new impl::Node(nullptr, "lamp", "leaky");
        EXPECT_EQ(impl::Node::instanceCount(), before + 1);
        // The procedure claims success but leaves the pointer set. The leak check goes by the
        // pointer, not by the return value, so it still reports.
        leaky->m_procs.free = [](interfaces::INode*, void**) { return true; };
        leaky->m_userData = &record;
        leaky->decRef();
        EXPECT_EQ(log.count("MEMORY LEAK: user data not freed for node 'leaky'."), 1u);
    }
    {
        LogCapture log;
        auto* tidy = new impl::Node(nullptr, "lamp", "tidy");
        tidy->m_procs.free = [](interfaces::INode*, void** data) {
            *data = nullptr;
            return true;
        };
        tidy->m_userData = &record;
        tidy->decRef();
        // User data was set when the node was released, so a silent log shows that the destructor
        // calls the free procedure before it checks for a leak.
        EXPECT_TRUE(log.messages.empty());
    }
    EXPECT_EQ(impl::Node::instanceCount(), before);
}

TEST(NodeLifetime, DuplicateCopiesTypeDataAndClonesInputs)
{
    OwnedNode def("lamp", "lamp");
    def->m_bases = StringVector{"node", "light"};
    def->m_icon = "<svg/>";
    impl::Input* power = def->createInput("power", AttrType::Real);
    def->createOutput("out", AttrType::Real);
    static int calls = 0;
    def->m_procs.init = [](interfaces::INode*, void** data) {
        ++calls;
        *data = &calls;
        return true;
    };
    def->m_procs.free = [](interfaces::INode*, void** data) {
        *data = nullptr;
        return true;
    };
    NodeObserver observer;
    def->subscribe(&observer);

    // The counter is static and keeps its value if the test runs again in the same process, so it
    // is reset before the copy is made.
    calls = 0;
    impl::Node* copy = def->duplicate(nullptr, "lamp1");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->refCount(), 1);
    EXPECT_EQ(copy->name(), "lamp1");
    EXPECT_EQ(copy->typeDesc(), "lamp [node, light]");
    EXPECT_EQ(copy->m_icon, "<svg/>");
    EXPECT_TRUE(copy->m_observers.empty());
    // The copy ran the init procedure once itself. Its data comes from that call, since nodeInit
    // was never called on def.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(copy->data(), &calls);
    ASSERT_EQ(copy->inputCount(), 1u);
    ASSERT_EQ(copy->outputCount(), 1u);
    impl::Input* copied = copy->m_inputs[0];
    EXPECT_NE(copied, power);
    // The cloned input's path starts with the new node's name, so the clone belongs to the copy.
    EXPECT_EQ(copied->pathRef(), "lamp1.power");
    // Writing 2.5 to the clone must leave the original at 0, which shows that the two inputs do
    // not share a value.
    ASSERT_TRUE(copied->setReal(2.5));
    double v = 0;
    ASSERT_TRUE(power->asReal(&v));
    EXPECT_EQ(v, 0.0);
    copy->decRef();
    // The observer is declared after def and so is destroyed first; unsubscribing here keeps def
    // from holding a pointer to a dead observer when it is released.
    def->unsubscribeAll();
}

} // namespace ox::tovra_sdk
