// Inputs: paths, type queries, typed getters (stored, converted and evaluated
// through a connection), labels and metadata delegation, hash, index and the
// live counter.

#include <gtest/gtest.h>

#include <ox/hash.h>
#include <tovra_sdk/eval_ctx.h>

#include "attributes/attr_info.h"
#include "input_test_support.h"

using namespace input_test;

namespace {

// Evaluation procedures of the source nodes below: each writes one fixed value
// of its output's type.
bool evalReal(EvalCtx*, void* out)
{
    *static_cast<double*>(out) = 2.6;
    return true;
}

bool evalVec3(EvalCtx*, void* out)
{
    *static_cast<math::VecT<3, double>*>(out) = math::VecT<3, double>(1, 2, 3);
    return true;
}

bool evalFails(EvalCtx*, void*) { return false; }

// A context at a shading point with one UV pair.
class UvCtx : public EvalCtx {
public:
    explicit UvCtx(math::VecT<2, float> uv) : m_uv(uv) {}
    const math::VecT<2, float>* uvs() const override { return &m_uv; }

private:
    math::VecT<2, float> m_uv;
};

} // namespace

TEST(InputPath, PathsFollowNodeMembersAndElements)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* x = n->createInput("x", AttrType::Object);
    impl::Input* y = x->createInput("y", AttrType::Real);
    impl::Input* a = n->createArray("a", AttrType::Object);
    a->appendElement();
    a->appendElement();
    impl::Input* e2 = a->appendElement();
    impl::Input* z = e2->createInput("z", AttrType::Int);

    struct Case {
        impl::Input* input;
        const char* path;
    } cases[] = {{x, "n.x"}, {y, "n.x.y"}, {e2, "n.a[2]"}, {z, "n.a[2].z"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.input->pathRef().buf(), c.path);

    // Without node and parent the path keeps its leading point.
    auto* loose = new impl::Input(nullptr, nullptr, "x", AttrType::Real);
    EXPECT_STREQ(loose->pathRef().buf(), ".x");
    loose->decRef();

    // Inputs below the node's meta object know they are meta inputs.
    impl::Input* m = n->meta()->createInput("k", AttrType::Real);
    EXPECT_TRUE(m->isMeta());
    EXPECT_FALSE(y->isMeta());
}

TEST(InputTypes, TypeStringsAndQueries)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* r = n->createInput("r", AttrType::Real);
    impl::Input* arr = n->createArray("arr", AttrType::Vec3);
    impl::Input* buf = n->createInput("buf", AttrType::Buffer);
    impl::Input* objs = n->createArray("objs", AttrType::Object);

    EXPECT_STREQ(r->typeString().buf(), "Real");
    EXPECT_STREQ(arr->typeString().buf(), "Vec3[]");
    // A buffer names the element type its metadata declares, "Null" without any.
    EXPECT_STREQ(buf->typeString().buf(), "Null[]");

    EXPECT_TRUE(arr->isArray(AttrType::Null));
    EXPECT_TRUE(arr->isArray(AttrType::Vec3));
    EXPECT_FALSE(arr->isArray(AttrType::Real));
    EXPECT_EQ(arr->arrayType(), AttrType::Vec3);
    EXPECT_EQ(r->arrayType(), AttrType::Null);
    EXPECT_TRUE(objs->isObjectArray());
    EXPECT_FALSE(arr->isObjectArray());
    EXPECT_TRUE(arr->appendElement()->isArrayElement(AttrType::Vec3));
    EXPECT_FALSE(r->isArrayElement(AttrType::Null));
    EXPECT_TRUE(buf->isBuffer(DataType::Null));
    EXPECT_FALSE(r->isBuffer(DataType::Null));
}

TEST(InputGetters, ConversionsWarnOnlyWhenReadWithoutEvaluation)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* r = n->createInput("r", AttrType::Real);
    r->setReal(2.5);
    impl::Input* s = n->createInput("s", AttrType::String);
    s->setString("abc");

    {
        LogCapture log;
        i64 v = 0;
        EXPECT_TRUE(r->asInt(&v));
        EXPECT_EQ(v, 3);
        EXPECT_TRUE(log.has("Reading Real 'r' as Int."));
    }
    {
        LogCapture log;
        i64 v = 0;
        EXPECT_TRUE(r->asInt(&v, true, nullptr));
        EXPECT_EQ(v, 3);
        EXPECT_TRUE(log.quiet());
    }
    {
        LogCapture log;
        double v = 7;
        EXPECT_FALSE(s->asReal(&v));
        EXPECT_EQ(v, 0.0);
        EXPECT_TRUE(log.has("Cannot read String 's' as Real."));
    }
    {
        LogCapture log;
        EvalCtx ctx;
        double v = 7;
        EXPECT_FALSE(s->asReal(&v, false, &ctx));
        EXPECT_TRUE(log.quiet());
    }
    {
        // A refused read leaves the getter's own fallback.
        LogCapture log;
        math::QuatT<double> q(5, 5, 5, 5);
        EXPECT_FALSE(s->asQuat(&q));
        EXPECT_EQ(q.w, 1.0);
        EXPECT_EQ(q.x, 0.0);
        interfaces::INode* node = n;
        EXPECT_FALSE(r->asNode(&node));
        EXPECT_EQ(node, nullptr);
        EXPECT_TRUE(log.has("Cannot read Real 'r' as Node."));
        BufRef ref;
        EXPECT_FALSE(r->asBuffer(&ref));
        EXPECT_TRUE(log.has("Cannot read Real 'r' as BufRef."));
    }
}

TEST(InputGetters, EvaluationGoesThroughACompatibleOutputOnly)
{
    Nodes nodes;
    impl::Node* src = nodes.make("src");
    src->m_procs.eval = evalReal;
    impl::Output* out = src->createOutput("out", AttrType::Real);
    impl::Node* dst = nodes.make("dst");
    impl::Input* i = dst->createInput("i", AttrType::Int);
    i->setInt(9);
    ASSERT_TRUE(i->connect(out));

    i64 v = 0;
    EXPECT_TRUE(i->asInt(&v, true, nullptr));
    EXPECT_EQ(v, 3); // 2.6 computed, rounded
    EXPECT_TRUE(i->asInt(&v, false, nullptr));
    EXPECT_EQ(v, 9); // without evaluation the stored value

    // A failing procedure fails the read of a compatible output.
    src->m_procs.eval = evalFails;
    EXPECT_FALSE(i->asInt(&v, true, nullptr));

    // An input whose type no longer matches its output (a whole-value
    // replacement) ignores the connection and reads its stored value.
    impl::Node* vsrc = nodes.make("vsrc");
    vsrc->m_procs.eval = evalVec3;
    impl::Output* vout = vsrc->createOutput("out", AttrType::Vec3);
    impl::Input* k = dst->createInput("k", AttrType::Vec3);
    ASSERT_TRUE(k->connect(vout));
    math::VecT<3, double> vec;
    EXPECT_TRUE(k->asVec3(&vec, true, nullptr));
    EXPECT_EQ(vec.z, 3.0);
    k->replaceValue(Value::fromInt(7));
    EXPECT_TRUE(k->asInt(&v, true, nullptr));
    EXPECT_EQ(v, 7);
}

TEST(InputGetters, UvCoordReadsTheShadingPoint)
{
    Nodes nodes;
    struct Case {
        const char* type;
        double u, v;
    } cases[] = {{"thing", 0.25, 0.75}, {"texform", 1.25, -0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        impl::Node* n = nodes.make("n", c.type);
        impl::Input* uv = n->createInput("uvCoord", AttrType::Vec2);
        UvCtx ctx(math::VecT<2, float>(1.25f, -0.25f));
        math::VecT<2, double> got;
        EXPECT_TRUE(uv->asVec2(&got, true, &ctx));
        EXPECT_DOUBLE_EQ(got.x, c.u);
        EXPECT_DOUBLE_EQ(got.y, c.v);
        // Without evaluation the stored value.
        EXPECT_TRUE(uv->asVec2(&got, false, &ctx));
        EXPECT_EQ(got.x, 0.0);
    }
}

TEST(InputMetadata, LabelsHelpAndAcceptedFallBackAsDeclared)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* plain = n->createInput("baseColor", AttrType::Rgba);
    EXPECT_STREQ(plain->label("en").buf(), "baseColor"); // no metadata: the name
    EXPECT_EQ(plain->attrInfo(), nullptr);
    EXPECT_TRUE(plain->setHelp("Help.", "en"));
    ASSERT_NE(plain->attrInfo(), nullptr); // made on demand, of the input's type
    EXPECT_STREQ(plain->label("en").buf(), "Base Color"); // no label text: title case
    EXPECT_TRUE(plain->setLabel("Tint", "auto"));
    EXPECT_STREQ(plain->label("en").buf(), "Tint");

    impl::Input* list = n->createArray("links", AttrType::Node);
    list->setAccepted(StringVector{"mesh", "xform"});
    list->setLabel("Links", "en");
    list->setHelp("Array help.", "en");
    impl::Input* e = list->appendElement();
    impl::Input* e3 = nullptr;
    for (int i = 0; i < 3; ++i)
        e3 = list->appendElement();
    EXPECT_STREQ(e3->label("en").buf(), "[3]");
    EXPECT_EQ(e->accepted().size(), 2u);
    EXPECT_TRUE(e->accepts(String("xform")));
    EXPECT_FALSE(e->accepts(String("lamp")));
    EXPECT_TRUE(e->help("en").isEmpty()); // help does not fall back
    // An element's own label text does not replace its index name.
    e3->setLabel("Other", "en");
    EXPECT_STREQ(e3->label("en").buf(), "[3]");
}

TEST(InputHash, SkippedMetaAndPreviewInputsHashToZero)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* r = n->createInput("r", AttrType::Real);
    r->setReal(0.5);
    EXPECT_EQ(r->hash(StringVector()), ox::hashCombine(String("r").hash(), r->valueRef().hash()));
    EXPECT_EQ(r->hash(StringVector{"r"}), 0u);
    EXPECT_NE(r->hash(StringVector{"R"}), 0u); // names are skipped exactly
    EXPECT_EQ(n->meta()->createInput("k", AttrType::Real)->hash(StringVector()), 0u);

    impl::Node* mat = nodes.make("m", "material");
    impl::Input* preview = mat->createInput("preview", AttrType::Object);
    EXPECT_EQ(preview->createInput("size", AttrType::Real)->hash(StringVector()), 0u);
    impl::Input* other = nodes.make("o")->createInput("preview", AttrType::Object);
    EXPECT_NE(other->createInput("size", AttrType::Real)->hash(StringVector()), 0u);
}

TEST(InputLifecycle, IndexOrphansAndLiveCount)
{
    const i64 before = impl::Input::instanceCount();
    {
        Nodes nodes;
        impl::Node* n = nodes.make("n");
        n->createInput("a", AttrType::Real);
        impl::Input* b = n->createInput("b", AttrType::Real);
        EXPECT_EQ(b->index(), 1u);
        impl::Input* list = n->createArray("list", AttrType::Real);
        list->appendElement();
        impl::Input* e1 = list->appendElement();
        EXPECT_EQ(e1->index(), 1u);

        e1->incRef(); // keep it past its removal
        ASSERT_TRUE(list->removeInput(u64(1)));
        LogCapture log;
        EXPECT_EQ(e1->index(), 0u);
        EXPECT_TRUE(log.has("Input::index() called on orphan input 'n.list[1]', returning 0."));
        e1->decRef();
        EXPECT_GT(impl::Input::instanceCount(), before);
    }
    EXPECT_EQ(impl::Input::instanceCount(), before);
}
