// Default and limit accessors of inputs: fallbacks, array elements reading the
// array's metadata, and setters creating metadata on demand.

#include <gtest/gtest.h>

#include "attributes/attr_info.h"
#include "input_test_support.h"

using namespace input_test;

TEST(InputLimits, GettersWithoutMetadataGiveFallbacks)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* in = n->createInput("x", AttrType::Real);
    double r = 7;
    EXPECT_FALSE(in->defaultReal(&r));
    EXPECT_EQ(r, 0.0);
    math::QuatT<double> q(5, 5, 5, 5);
    EXPECT_FALSE(in->minQuat(&q));
    EXPECT_EQ(q.x, 0.0);
    EXPECT_EQ(q.w, 1.0);
    math::MatT<4, double> m;
    EXPECT_FALSE(in->softMaxMat4(&m));
    EXPECT_EQ(m(3, 3), 1.0);
    EXPECT_EQ(m(0, 1), 0.0);
    String s("old");
    EXPECT_FALSE(in->defaultString(&s));
    EXPECT_TRUE(s.isEmpty());
    math::RgbaT<double> c;
    EXPECT_FALSE(in->maxRgba(&c));
    EXPECT_EQ(c.a, 1.0);
    EXPECT_EQ(in->attrInfo(), nullptr); // getters never create metadata
}

TEST(InputLimits, ElementsReadTheArrayUntilTheyHaveTheirOwn)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* list = n->createArray("list", AttrType::Real);
    auto* info = new impl::AttrInfo(AttrType::Real);
    info->setMinReal(0.5);
    list->setAttrInfo(info);
    list->appendElement();
    list->appendElement();
    impl::Input* e2 = list->appendElement();

    double v = 0;
    EXPECT_TRUE(e2->minReal(&v));
    EXPECT_EQ(v, 0.5);

    // A setter on the element gives it metadata of its own, hiding the array's.
    EXPECT_TRUE(e2->setMaxReal(1.0));
    EXPECT_TRUE(e2->minReal(&v));
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(e2->maxReal(&v));
    EXPECT_EQ(v, 1.0);

    // Members of an object never read the object's metadata.
    impl::Input* obj = n->createInput("obj", AttrType::Object);
    auto* objInfo = new impl::AttrInfo(AttrType::Object);
    obj->setAttrInfo(objInfo);
    impl::Input* member = obj->createInput("m", AttrType::Real);
    EXPECT_FALSE(member->minReal(&v));
}

TEST(InputLimits, SettersCreateMetadataOfTheInputsType)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    struct Case {
        AttrType inputType;
        AttrType infoType;
    } cases[] = {{AttrType::Null, AttrType::Real}, {AttrType::Int, AttrType::Int}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(attrTypeName(c.inputType));
        impl::Input* in = n->createInput(String::format("x%d", i++), c.inputType);
        EXPECT_TRUE(in->setMinReal(0.0));
        ASSERT_NE(in->info(), nullptr);
        // The record's cells have its type: a Bool read takes an Int cell and
        // refuses a Real one.
        bool b = false;
        EXPECT_EQ(in->info()->defaultBool(&b), c.infoType == AttrType::Int);
        double d = 1;
        EXPECT_TRUE(in->minReal(&d));
        EXPECT_EQ(d, 0.0);
    }

    impl::Input* link = n->createInput("link", AttrType::Node);
    EXPECT_FALSE(link->setDefaultNode(n));
    ASSERT_NE(link->info(), nullptr);
    interfaces::INode* got = n;
    EXPECT_TRUE(link->defaultNode(&got));
    EXPECT_EQ(got, nullptr);
    impl::Input* buf = n->createInput("buf", AttrType::Buffer);
    EXPECT_FALSE(buf->setMinBuffer(BufRef()));
    EXPECT_NE(buf->info(), nullptr);
    // The value is never touched by a limit setter.
    impl::Input* r = n->createInput("r", AttrType::Real);
    r->setReal(3);
    EXPECT_TRUE(r->setDefaultReal(1));
    EXPECT_EQ(r->valueRef().payload.r, 3.0);
}
