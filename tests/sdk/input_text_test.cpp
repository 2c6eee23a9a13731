// Value text: the display text, the literal of the text scene format and the
// literal of an input's default.

#include <gtest/gtest.h>

#include "attributes/attr_info.h"
#include "input_test_support.h"

using namespace input_test;

namespace {

// One row pairs a value with both of its expected texts: desc is compared with valueDesc and
// literal with valueLiteral. An empty literal is a real expectation, as the Array, Object and
// unknown-type rows have no literal text.
struct TextCase {
    const char* what;
    Value value;
    const char* desc;
    const char* literal;
};

} // namespace

TEST(ValueText, DisplayAndLiteralForms)
{
    // The clear at the end must stay behind the loop, since the "string" row is built from this
    // value.
    Value str = Value::fromString("a\"b");
    Value empty(AttrType::String);
    // Display text shows colours as bytes without alpha, while the literal keeps the components as
    // given. So 0.5 becomes 127.5 and rounds to 128, and 2 becomes 510, which wraps modulo 256 to
    // 254. A real as small as 1e-13 comes out as plain 0 in both texts.
    const TextCase cases[] = {
        {"null", Value(), "null", "null"},
        {"bool", Value::fromBool(true), "true", "true"},
        {"int", Value::fromInt(-7), "-7", "-7"},
        {"uint", Value::fromUInt(7), "7", "7u"},
        {"real 2", Value::fromReal(2), "2", "2f"},
        {"real 0.1", Value::fromReal(0.1), "0.1", "0.1f"},
        {"real tiny", Value::fromReal(1e-13), "0", "0f"},
        {"vec3", Value::fromVec3({1, 0.5, 0}), "1,0.5,0", "vec3(1 0.5 0)"},
        {"pos2", Value::fromPos2({-2.25, 100}), "-2.25,100", "pos2(-2.25 100)"},
        {"quat", Value::fromQuat({0, 0, 0, 1}), "0,0,0,1", "quat(0 0 0 1)"},
        {"rgba", Value::fromRgba({1, 0.5, 0, 0.25}), "255,128,0", "rgba(1 0.5 0 0.25)"},
        {"rgba wraps", Value::fromRgba({2, 0, 0, 1}), "254,0,0", "rgba(2 0 0 1)"},
        {"mat3", Value::fromMat3(math::MatT<3, double>::identity()), "1,0,0,0,1,0,0,0,1",
         "mat3(1 0 0 0 1 0 0 0 1)"},
        {"string", str, "a\"b", "\"a\\\"b\""},
        {"empty string", empty, "", "\"\""},
        {"no node", Value(AttrType::Node), "null", "null"},
        {"array", Value(AttrType::Array), "Array(type=Null, count=0)", ""},
        {"object", Value(AttrType::Object), "Object(inputs=0)", ""},
        {"unknown", Value(static_cast<AttrType>(40)), "Unknown attr type", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(impl::valueDesc(c.value).buf(), c.desc);
        EXPECT_STREQ(impl::valueLiteral(c.value).buf(), c.literal);
    }
    str.clear();
}

TEST(ValueText, ContainersAndBuffersThroughInputs)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    impl::Input* list = n->createArray("list", AttrType::Vec2);
    // Two elements with nothing set still count in the display text, but the array as a whole has
    // no literal.
    list->appendElement();
    list->appendElement();
    EXPECT_STREQ(list->desc().buf(), "Array(type=Vec2, count=2)");
    EXPECT_STREQ(list->valueToString().buf(), "");

    impl::Input* pts = n->createInput("pts", AttrType::Buffer);
    // The count passed to BufRef is in elements, not floats: six floats make two Vec3f.
    const float data[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(pts->setBuffer(BufRef(data, DataType::Vec3f, 2)));
    EXPECT_STREQ(pts->desc().buf(), "Buffer(type=Vec3f, count=2)");
    // Only the head and the closing brace are compared, so the writing of the components between
    // them stays open here.
    const std::string literal = pts->valueToString().buf();
    EXPECT_EQ(literal.rfind("vec3f[2]{", 0), 0u);
    EXPECT_EQ(literal.back(), '}');

    impl::Node* other = nodes.make("lamp");
    impl::Input* link = n->createInput("link", AttrType::Node);
    // A node link reads as the bare node name in both texts, without quotes.
    ASSERT_TRUE(link->setNode(other));
    EXPECT_STREQ(link->desc().buf(), "lamp");
    EXPECT_STREQ(link->valueToString().buf(), "lamp");
}

TEST(ValueText, DefaultLiteralsUseZerosWithoutMetadata)
{
    Nodes nodes;
    impl::Node* n = nodes.make("n");
    // The Quat row expects four zeros, not the identity rotation 0 0 0 1.
    struct Case {
        AttrType type;
        const char* literal;
    } cases[] = {
        {AttrType::Real, "0f"},          {AttrType::UInt, "0u"},
        {AttrType::Bool, "false"},       {AttrType::Vec2, "vec2(0 0)"},
        {AttrType::Quat, "quat(0 0 0 0)"}, {AttrType::Mat3, "mat3(0 0 0 0 0 0 0 0 0)"},
        {AttrType::String, "\"\""},      {AttrType::Node, "null"},
        {AttrType::Buffer, "null"},      {AttrType::Object, "null"},
    };
    // The counter gives each type an input of its own, i0, i1 and so on, on the one node.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(attrTypeName(c.type));
        impl::Input* in = n->createInput(String::format("i%d", i++), c.type);
        EXPECT_STREQ(in->defaultToString().buf(), c.literal);
    }

    // Once a default is set it replaces the zero, and string defaults are quoted and escaped like
    // string values.
    impl::Input* r = n->createInput("r", AttrType::Real);
    r->setDefaultReal(0.5);
    EXPECT_STREQ(r->defaultToString().buf(), "0.5f");
    impl::Input* s = n->createInput("s", AttrType::String);
    s->setDefaultString("say \"hi\"");
    EXPECT_STREQ(s->defaultToString().buf(), "\"say \\\"hi\\\"\"");
    // An element reads the array's default.
    impl::Input* list = n->createArray("list", AttrType::Vec3);
    // The default is set on the array's info only; the element appended afterwards is given none
    // itself.
    auto* info = new impl::AttrInfo(AttrType::Vec3);
    info->setDefaultVec3(math::VecT<3, double>(1, 2, 3));
    list->setAttrInfo(info);
    EXPECT_STREQ(list->appendElement()->defaultToString().buf(), "vec3(1 2 3)");
}
