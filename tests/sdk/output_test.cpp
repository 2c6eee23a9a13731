// Outputs: identity, construction, metadata delegation, hash, evaluation and
// the release of connected inputs when an output dies.

#include <gtest/gtest.h>

#include <ox/hash.h>

#include <tovra_sdk/eval_ctx.h>

#include "attributes/attr_info.h"
#include "attr_link_support.h"

namespace {

using namespace attr_link_test;
namespace impl = ox::tovra_sdk::impl;
using ox::tovra_sdk::impl::AttrInfo;
using ox::tovra_sdk::impl::Output;

// What the evaluate procedure saw on its last call.
struct EvalRecord {
    // Null until recordingEval runs, so a test that compares it with its own output also proves
    // that the call took place.
    const interfaces::IOutput* output = nullptr;
    const void* data = nullptr;
    int calls = 0;
    // What recordingEval returns. With false it leaves before touching the result, which lets a
    // test tell a failed evaluation from one that wrote something.
    bool result = true;
};
// Global because the procedure receives only a context and a result pointer. SetUp puts it back to
// its defaults, so counts and a false result do not leak into the next test.
EvalRecord g_eval;

// Writes 2.5 for a Real output and a three-element buffer for a Buffer output.
bool recordingEval(EvalCtx* ctx, void* out)
{
    // Recorded before the result is looked at, so a call that is told to fail is still counted and
    // still shows which output and data it was given.
    ++g_eval.calls;
    g_eval.output = ctx->output();
    g_eval.data = ctx->data();
    if (!g_eval.result)
        return false;
    // The cast serves only to ask for the type; nothing on the output is changed through it.
    auto* output = const_cast<interfaces::IOutput*>(ctx->output());
    if (output->type() == AttrType::Buffer) {
        // Static, so the three floats outlive the call and the caller can still use a reference to
        // them after the procedure has returned.
        static float values[3] = {1, 2, 3};
        *static_cast<BufRef*>(out) = BufRef(values, DataType::Float, 3);
    } else {
        *static_cast<double*>(out) = 2.5;
    }
    return true;
}

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override { g_eval = EvalRecord(); }

    // A node whose outputs evaluate through recordingEval, with a user record.
    impl::Node* evaluatingNode(const char* name)
    {
        impl::Node* n = graph.node(name);
        // Set straight on the node. From here on, evaluating an output of this node should reach
        // recordingEval with the address of record in ctx->data().
        n->m_procs.eval = &recordingEval;
        n->m_userData = &record;
        return n;
    }
    // Runs before the fixture's members are destroyed, so the pointers are cleared while the nodes
    // in graph are still alive.
    void TearDown() override
    {
        // The record is not the procedures' to free.
        for (impl::Node* n : graph.nodes)
            n->m_userData = nullptr;
    }

    // Only its address matters: tests compare the pointer the procedure received, not the value.
    int record = 7;
    Graph graph;
};

TEST_F(OutputTest, IdentityComesFromNodeAndName)
{
    impl::Node* tex = graph.node("tex");
    Output* rgb = tex->createOutput("rgb", AttrType::Rgba);
    Output* alpha = tex->createOutput("alpha", AttrType::Real);
    ASSERT_NE(rgb, nullptr);
    ASSERT_NE(alpha, nullptr);

    EXPECT_EQ(rgb->path(), String("tex.rgb"));
    EXPECT_EQ(rgb->label("auto"), String("rgb")); // no metadata: the bare name
    EXPECT_EQ(rgb->desc(), tex->label("auto") + " : " + String("rgb"));
    EXPECT_TRUE(rgb->isOutput());
    EXPECT_FALSE(rgb->isInput());
    EXPECT_TRUE(rgb->isRgba());
    EXPECT_FALSE(rgb->isReal());
    EXPECT_EQ(rgb->typeString(), String("Rgba"));
    // Indexes follow the order of creation on the node: rgb was made first, alpha second.
    EXPECT_EQ(rgb->index(), 0u);
    EXPECT_EQ(alpha->index(), 1u);
    EXPECT_EQ(rgb->node(), static_cast<interfaces::INode*>(tex));
}

TEST_F(OutputTest, OrphanOutputHasBareNameAndIndexZero)
{
    LogCapture log;
    auto* out = new Output(nullptr, "x", AttrType::Real);
    EXPECT_EQ(out->path(), String("x"));
    EXPECT_EQ(out->desc(), String("x"));
    EXPECT_EQ(out->index(), 0u);
    EXPECT_EQ(log.errors(),
              std::vector<std::string>{"Output::index() called on orphan output 'x', returning 0."});
    out->decRef();
}

TEST_F(OutputTest, UnsupportedTypesAreReportedButMade)
{
    struct Case {
        AttrType type;
        const char* message; // null: no message
    };
    const Case cases[] = {
        {AttrType::Node, "Outputs of type Node are not supported."},
        {AttrType::Buffer, "Outputs of type Buffer are not supported."},
        {AttrType::Array, "Outputs of type Array are not supported."},
        {AttrType::Object, "Outputs of type Object are not supported."},
        {AttrType::Real, nullptr},
        {AttrType::Mat4, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the comparison below sees the messages of this one
        // construction and not those of earlier rows.
        LogCapture log;
        auto* out = new Output(nullptr, "o", c.type);
        EXPECT_EQ(out->type(), c.type);
        // Holds for the Buffer row too: made from an AttrType alone, a buffer output has no
        // element type.
        EXPECT_EQ(out->bufferType(), DataType::Null);
        if (c.message)
            EXPECT_EQ(log.errors(), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(log.errors().empty()) << attrTypeName(c.type);
        out->decRef();
    }
}

TEST_F(OutputTest, BufferOutputNamesItsElementType)
{
    LogCapture log;
    // Passing a DataType picks the constructor for buffers. It knows the element type and logs no
    // error, unlike the one given AttrType::Buffer.
    auto* out = new Output(nullptr, "points", DataType::Vec3f);
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(out->type(), AttrType::Buffer);
    EXPECT_EQ(out->typeString(), String("Vec3f[]"));
    // Null asks for a buffer of whatever element type, so it matches Vec3f here, while a concrete
    // type such as Float has to be equal.
    EXPECT_TRUE(out->isBuffer(DataType::Null));
    EXPECT_TRUE(out->isBuffer(DataType::Vec3f));
    EXPECT_FALSE(out->isBuffer(DataType::Float));
    EXPECT_EQ(out->bufferType(), DataType::Vec3f);
    out->decRef();
}

TEST_F(OutputTest, MetadataIsOnlyForwarded)
{
    impl::Node* n = graph.node("n");
    Output* out = n->createOutput("baseColor", AttrType::Rgba);

    // Without metadata nothing is made on demand.
    EXPECT_FALSE(out->setLabel("Colour", "en"));
    EXPECT_FALSE(out->setHelp("help", "en"));
    EXPECT_FALSE(out->setAccepted(StringVector()));
    // The refused setters must not have created metadata as a side effect.
    EXPECT_EQ(out->attrInfo(), nullptr);
    EXPECT_EQ(out->label("en"), String("baseColor"));
    EXPECT_TRUE(out->help("en").isEmpty());
    EXPECT_FALSE(out->accepts(String("thing")));

    auto* info = new AttrInfo(AttrType::Rgba);
    EXPECT_TRUE(out->setAttrInfo(info));
    // Metadata without a label gives the title-cased name.
    EXPECT_EQ(out->label("en"), String("baseColor").titleCased());
    // The same call was refused above; it succeeds now because there is metadata to write into.
    EXPECT_TRUE(out->setLabel("Colour", "en"));
    EXPECT_EQ(out->label("en"), String("Colour"));
    EXPECT_TRUE(out->setHelp("The colour.", "en"));
    EXPECT_EQ(out->help("en"), String("The colour."));
}

TEST_F(OutputTest, CloneSharesMetadataButNotConnections)
{
    impl::Node* a = graph.node("a");
    impl::Node* b = graph.node("b");
    impl::Node* copy = graph.node("copy");
    Output* out = a->createOutput("v", AttrType::Real);
    auto* info = new AttrInfo(AttrType::Real);
    out->setAttrInfo(info);
    // Connected before cloning, so that finding the clone unconnected below means something.
    ASSERT_TRUE(b->createInput("in", AttrType::Real)->connect(out));

    // Name, type and metadata come from out, the node from the first argument, hence the path
    // "copy.v".
    auto* clone = new Output(copy, *out);
    EXPECT_EQ(clone->attrInfo(), out->attrInfo());
    EXPECT_EQ(clone->path(), String("copy.v"));
    EXPECT_EQ(clone->type(), AttrType::Real);
    EXPECT_FALSE(clone->connected());
    clone->decRef();
}

TEST_F(OutputTest, HashCombinesNameWithNodeOrTypeText)
{
    impl::Node* n = graph.node("n");
    Output* out = n->createOutput("v", AttrType::Real);
    StringVector ignore;
    ignore.push_back("v");
    EXPECT_EQ(out->hash(ignore), 0u);
    EXPECT_EQ(out->hash(StringVector()),
              hashCombine(String("v").hash(), n->hash(StringVector())));

    // Without a node there is no node hash to combine, so the text of the type, here "4", takes
    // its place.
    auto* orphan = new Output(nullptr, "v", AttrType::Real);
    EXPECT_EQ(orphan->hash(StringVector()),
              hashCombine(String("v").hash(), String("4").hash()));
    orphan->decRef();
}

TEST_F(OutputTest, EvaluationNamesTheOutputAndNodeRecord)
{
    impl::Node* n = evaluatingNode("n");
    Output* out = n->createOutput("v", AttrType::Real);

    double v = 0;
    // recordingEval dereferences its context, so with a null one from the caller a context has to
    // be supplied on the way to it.
    EXPECT_TRUE(out->asReal(&v, nullptr));
    EXPECT_EQ(v, 2.5);
    EXPECT_EQ(g_eval.output, out);
    EXPECT_EQ(g_eval.data, &record);

    double w = 0;
    EXPECT_TRUE(out->evaluateInto(&w, nullptr));
    EXPECT_EQ(w, 2.5);
    EXPECT_FALSE(out->isNullType());
}

TEST_F(OutputTest, CallerContextIsRestoredWhateverTheResult)
{
    impl::Node* n = evaluatingNode("n");
    Output* out = n->createOutput("v", AttrType::Real);
    auto* elsewhere = new Output(nullptr, "other", AttrType::Real);
    int otherRecord = 0;

    // Both results are tried, because a restore placed only on the success path would leave the
    // caller's context changed after a failure.
    for (bool result : {true, false}) {
        g_eval.result = result;
        EvalCtx ctx(elsewhere);
        ctx.setData(&otherRecord);
        double v = 0;
        EXPECT_EQ(out->asReal(&v, &ctx), result);
        // The procedure saw this output and its node's record...
        EXPECT_EQ(g_eval.output, out);
        EXPECT_EQ(g_eval.data, &record);
        // ...and the caller gets its context back as it was.
        EXPECT_EQ(ctx.output(), elsewhere);
        EXPECT_EQ(ctx.data(), &otherRecord);
    }
    // Released after the loop, since the context of each round points at it.
    elsewhere->decRef();
}

TEST_F(OutputTest, OutputWithoutNodeDoesNotEvaluate)
{
    impl::Node* n = evaluatingNode("n");
    Output* out = n->createOutput("v", AttrType::Real);
    out->setNode(nullptr); // as a dying node leaves it
    double v = 1;
    EvalCtx ctx;
    EXPECT_FALSE(out->asReal(&v, nullptr));
    EXPECT_FALSE(out->asReal(&v, &ctx));
    // Zero calls shows that both attempts were refused before the procedure, not by it.
    EXPECT_EQ(g_eval.calls, 0);
    // Sets the back pointer again, so node and output agree when the fixture is torn down.
    out->setNode(n);
}

TEST_F(OutputTest, BufferEvaluation)
{
    impl::Node* n = evaluatingNode("n");
    Output* points = n->createBufferOutput("points", DataType::Float);
    Output* real = n->createOutput("v", AttrType::Real);

    BufRef buf;
    ASSERT_TRUE(points->asBuffer(&buf, nullptr));
    EXPECT_EQ(buf.type, DataType::Float);
    EXPECT_EQ(buf.count, 3u);

    // Not a buffer output: refused before the node is asked.
    g_eval.calls = 0;
    EXPECT_FALSE(real->asBuffer(&buf, nullptr));
    EXPECT_EQ(g_eval.calls, 0);

    // A failing procedure leaves the result untouched.
    g_eval.result = false;
    // Byte and 9 differ from the Float and 3 that a successful call would write, so an overwrite
    // of either field shows.
    BufRef untouched(&buf, DataType::Byte, 9);
    EXPECT_FALSE(points->asBuffer(&untouched, nullptr));
    EXPECT_EQ(untouched.type, DataType::Byte);
    EXPECT_EQ(untouched.count, 9u);
}

TEST_F(OutputTest, DyingOutputReleasesItsInputs)
{
    impl::Node* source = graph.node("source");
    impl::Node* sink = graph.node("sink");
    const i64 live = Output::instanceCount();
    // Made with new instead of createOutput, so the test holds the only reference and the decRef
    // below destroys the output, as the instance count confirms.
    auto* out = new Output(source, "v", AttrType::Real);
    EXPECT_EQ(Output::instanceCount(), live + 1);

    std::vector<impl::Input*> inputs;
    for (const char* name : {"a", "b", "c"}) {
        impl::Input* in = sink->createInput(name, AttrType::Real);
        ASSERT_TRUE(out->connect(in));
        inputs.push_back(in);
    }
    EXPECT_EQ(out->inputCount(), 3u);

    out->decRef();
    EXPECT_EQ(Output::instanceCount(), live);
    for (impl::Input* in : inputs) {
        EXPECT_FALSE(in->connected());
        EXPECT_EQ(in->m_refCount.load(), 1); // only the node's reference is left
    }
}

TEST_F(OutputTest, RemovingAnOutputDisconnectsItsInputs)
{
    impl::Node* source = graph.node("source");
    impl::Node* sink = graph.node("sink");
    Output* out = source->createOutput("v", AttrType::Real);
    impl::Input* in = sink->createInput("in", AttrType::Real);
    ASSERT_TRUE(in->connect(out));

    // From here the test looks only at the input, because out may be gone once its node has
    // dropped it.
    EXPECT_TRUE(source->removeOutput(String("v")));
    EXPECT_FALSE(in->connected());
    EXPECT_EQ(in->output(), nullptr);
}

} // namespace
