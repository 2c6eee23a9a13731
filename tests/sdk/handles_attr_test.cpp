// The attribute and metadata handles: fixed results on empty handles, and the
// forwarding of values, connections, members and metadata on real nodes.

#include <gtest/gtest.h>

#include <tovra_sdk/handles.h>

#include "attributes/layout.h"
#include "graph/node.h"
#include "graph/scene.h"
#include "sdk_test_support.h"

namespace {

using namespace ox::tovra_sdk;
using ox::BufRef;
using ox::DataType;
using ox::i64;
using ox::String;
using ox::StringVector;
using ox::u64;
using sdk_test::implOf;
using sdk_test::LogCapture;
using Vec2 = ox::math::VecT<2, double>;
using Vec3 = ox::math::VecT<3, double>;
using Quat = ox::math::QuatT<double>;
using Rgba = ox::math::RgbaT<double>;
using Mat4 = ox::math::MatT<4, double>;

// Exact comparison is enough here, as the expected colours are small whole numbers that should
// come back without any arithmetic.
bool same(const Rgba& a, const Rgba& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A default-made handle has nothing behind it, so each getter needs an answer of its own. These
// are neutral values rather than zeros throughout: the quaternion has w = 1 (no rotation), the
// matrix is the identity and the colour is opaque black.
TEST(HandlesAttrEmpty, InputGivesFixedResults)
{
    // Const, so that the calls below use the const overloads; the setters are tried on a separate,
    // mutable handle.
    const Input in;
    EXPECT_EQ(in.typeString(), String("Null"));
    EXPECT_EQ(in.name(), String());
    EXPECT_EQ(in.type(), AttrType::Null);
    for (const char* lang : {"en", "de", ""})
        EXPECT_EQ(in.help(lang), String("(no help available)"));
    EXPECT_EQ(in.precision(), 3u);
    EXPECT_EQ(in.step(), 1.0);
    EXPECT_TRUE(in.realtime());
    Quat q = in.asQuat();
    EXPECT_EQ(q.x, 0.0);
    EXPECT_EQ(q.w, 1.0);
    Mat4 m = in.asMat4();
    EXPECT_TRUE(m == Mat4::identity());
    EXPECT_TRUE(same(in.asRgba(), Rgba(0, 0, 0, 1)));
    BufRef buf = in.asBuffer();
    EXPECT_EQ(buf.count, 0u);
    EXPECT_FALSE(in.asNode());
    EXPECT_EQ(in.inputCount(), 0u);
    EXPECT_FALSE(in.input(u64(0)));
    EXPECT_FALSE(in.enumItem(0));
    EXPECT_FALSE(in.output());

    // Changes on an empty handle report failure by returning false or another empty handle.
    Input mut;
    EXPECT_FALSE(mut.set(1.5));
    EXPECT_FALSE(mut.setReal(1.5));
    EXPECT_FALSE(mut.setPrecision(4));
    EXPECT_FALSE(mut.addEnumItem(i64(1), "one"));
    EXPECT_FALSE(mut.createInput("x", AttrType::Real));

    // Zero is also the index of a real first input, so the message is the only sign that the
    // answer means nothing. The capture starts just before the call, and the count of 1 shows that
    // it is logged once.
    LogCapture log;
    EXPECT_EQ(in.index(), 0u);
    EXPECT_EQ(log.count("index() called on orphan Input, returning 0"), 1u);
}

TEST(HandlesAttrEmpty, OutputLayoutAndEnumItemGiveFixedResults)
{
    Output out;
    EXPECT_EQ(out.typeString(), String("Null"));
    EXPECT_EQ(out.help("en"), String("(no help available)"));
    EXPECT_FALSE(out.connect(Input()));
    EXPECT_EQ(out.inputCount(), 0u);
    EXPECT_EQ(out.bufferType(), DataType::Null);
    EXPECT_TRUE(same(out.sample(Vec2(0.5, 0.5)), Rgba(0, 0, 0, 1)));
    EXPECT_TRUE(same(out.asRgba(), Rgba(0, 0, 0, 1)));
    {
        LogCapture log;
        EXPECT_EQ(out.index(), 0u);
        EXPECT_EQ(log.count("index() called on orphan Output, returning 0"), 1u);
    }

    // An empty layout handle reports the type Invalid, yet isInvalid() is false and expand() is
    // true. Neither of these two can stand in for testing the handle itself.
    const Layout layout;
    EXPECT_EQ(layout.type(), LayoutType::Invalid);
    EXPECT_FALSE(layout.isInvalid());
    EXPECT_TRUE(layout.expand());
    EXPECT_EQ(layout.layoutCount(), 0u);
    EXPECT_FALSE(layout.layout(0));
    EXPECT_EQ(layout.attrType(), AttrType::Null);

    // An index or value of -1 comes with isValid() being false. Check that first, since -1 may
    // also be the proper value of an item.
    const EnumItem item;
    EXPECT_FALSE(item.isValid());
    EXPECT_EQ(item.index(), -1);
    EXPECT_EQ(item.intValue(), -1);
    EXPECT_EQ(item.realValue(), -1.0);
    EXPECT_EQ(item.label("en"), String());
}

class HandlesAttr : public sdk_test::CoreSceneSuite {};

TEST_F(HandlesAttr, SettersAndGettersRoundTrip)
{
    Node tex = scene->createNode("checker");
    ASSERT_TRUE(tex);
    Input blur = tex.input("blur");
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur.type(), AttrType::Real);
    EXPECT_TRUE(blur.isReal());
    EXPECT_FALSE(blur.isBool());
    EXPECT_EQ(blur.node().name(), tex.name());

    EXPECT_TRUE(blur.setReal(0.25));
    EXPECT_EQ(blur.asReal(), 0.25);
    // Assigning a plain value writes it to the attribute behind the handle; blur goes on referring
    // to the same input.
    blur = 0.75;
    EXPECT_EQ(blur.asReal(), 0.75);

    Input invert = tex.input("invert");
    {
        // The input takes a bool, so text is refused both ways. setString() tells the caller by
        // its result, while an assignment has no result to check: use the setter where a refusal
        // matters.
        LogCapture log;
        // A refused value: the setter reports it, assignment only drops it.
        EXPECT_FALSE(invert.setString("text"));
        invert = String("text");
    }
    EXPECT_TRUE(invert.set(true));
    EXPECT_TRUE(invert.asBool());
    // A failed typed read gives the type's default, not a half-written value.
    {
        LogCapture log;
        // A bool cannot be read as a matrix, so the result must be the whole identity.
        Mat4 m = invert.asMat4();
        EXPECT_TRUE(m == Mat4::identity());
    }
    EXPECT_FALSE(invert.valueToString().isEmpty());
}

// Connections are made and undone from both ends: += and -= on the output, |= and disconnect() on
// the input. After each step the tests ask the other end as well, because the two must agree.
TEST_F(HandlesAttr, ConnectionsThroughBothHandles)
{
    Node mat = scene->createNode("lambert");
    Node tex = scene->createNode("checker");
    Input refl = mat.input("reflectance");
    Output col = tex.output("outColor");
    ASSERT_TRUE(refl && col);
    EXPECT_TRUE(col.canConnect(refl));
    EXPECT_TRUE(col += refl);
    EXPECT_TRUE(refl.connected());
    EXPECT_TRUE(col.connected());
    EXPECT_TRUE(col.connectedTo(refl));
    EXPECT_EQ(col.inputCount(), 1u);
    // Compared by path, which identifies the input within the scene, whichever handle it is
    // reached through.
    EXPECT_EQ(col[0].path(), refl.path());
    EXPECT_EQ(refl.output().name(), col.name());
    // Only one input is connected, so index 5 is out of range and gives an empty handle.
    EXPECT_FALSE(col.input(5));

    col -= refl;
    EXPECT_FALSE(refl.connected());
    EXPECT_EQ(col.inputCount(), 0u);

    // The same connection again, this time made from the input's side.
    refl |= col;
    EXPECT_TRUE(refl.connected());
    EXPECT_TRUE(refl.disconnect());
    EXPECT_FALSE(col.connectedTo(refl));
    // Outputs never give nodes.
    EXPECT_FALSE(col.asNode());
}

TEST_F(HandlesAttr, SampleOfNonColourOutputIsOpaqueBlack)
{
    // The type has to be defined before a node of it can be created by name.
    ASSERT_TRUE(scene->defineNode("handlesAttrProbe"));
    Node probe = scene->createNode("handlesAttrProbe");
    ASSERT_TRUE(probe);
    Output text = probe.createOutput("text", AttrType::String);
    ASSERT_TRUE(text);
    // A string output has no colour to sample; the answer is black with alpha 1, the same as from
    // an empty handle.
    EXPECT_TRUE(same(text.sample(Vec2(0.2, 0.3)), Rgba(0, 0, 0, 1)));
}

// The member count tells the story: 1 after createInput(), still 1 after the const lookup of a
// missing name, 2 after the mutable lookup of that name, and 0 once everything is cleared.
TEST_F(HandlesAttr, ObjectMembersConstLookupNeverCreates)
{
    Node probe = scene->createNode("checker");
    Input obj = probe.createInput("bag", AttrType::Object);
    ASSERT_TRUE(obj);
    EXPECT_TRUE(obj.isObject());
    Input member = obj.createInput("size", AttrType::Real);
    ASSERT_TRUE(member);
    EXPECT_TRUE(obj.hasInput("size"));
    EXPECT_EQ(obj.inputCount(), 1u);
    EXPECT_EQ(obj["size"].name(), String("size"));
    EXPECT_EQ(member.parent().name(), String("bag"));

    // The const reference selects the overload that only searches. Through obj itself the same
    // call would add the member, so look names up through a const handle when the object must not
    // change.
    const Input& view = obj;
    EXPECT_FALSE(view.input(String("missing")));
    EXPECT_EQ(obj.inputCount(), 1u);
    {
        LogCapture log;
        // The member made by the lookup has no type yet, hence Null, and the log names it, which
        // helps to find a misspelt name.
        Input made = obj.input(String("missing"));
        EXPECT_TRUE(made);
        EXPECT_EQ(made.type(), AttrType::Null);
        EXPECT_TRUE(log.has("Creating ad hoc input 'missing'."));
    }
    EXPECT_EQ(obj.inputCount(), 2u);
    EXPECT_TRUE(obj.removeInput(String("missing")));
    EXPECT_TRUE(obj.clearInputs());
    EXPECT_EQ(obj.inputCount(), 0u);
}

TEST_F(HandlesAttr, EnumItemsNeedMetadata)
{
    Node probe = scene->createNode("checker");
    Input mode = probe.createInput("handlesMode", AttrType::Int);
    ASSERT_TRUE(mode);
    // A fresh input may or may not have a metadata record. Without one, enum items and precision
    // are refused; this branch checks that and then makes the record, so the assertion after it
    // holds either way.
    if (mode.impl()->attrInfo() == nullptr) {
        EXPECT_FALSE(mode.addEnumItem(i64(0), "zero"));
        EXPECT_EQ(mode.enumItemCount(), 0u);
        EXPECT_FALSE(mode.setPrecision(5));
        // Setting a limit makes the metadata record.
        ASSERT_TRUE(mode.impl()->setDefaultInt(0));
    }
    ASSERT_NE(mode.impl()->attrInfo(), nullptr);
    // Position and value are separate: 3 and 7 sit at positions 0 and 1. findEnumItem() searches
    // by value and enumItem() goes by position, so both calls below reach the second item.
    EnumItem first = mode.addEnumItem(i64(3), "low light");
    EnumItem second = mode.addEnumItem(i64(7), "bright");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(mode.isEnum());
    EXPECT_EQ(mode.enumItemCount(), 2u);
    EXPECT_EQ(first.index(), 0);
    EXPECT_EQ(second.index(), 1);
    EXPECT_TRUE(second.isValid());
    EXPECT_EQ(second.intValue(), 7);
    EXPECT_EQ(first.label("en"), String("Low light"));
    EXPECT_EQ(mode.findEnumItem(i64(7)).index(), 1);
    EXPECT_EQ(mode.enumItem(1).intValue(), 7);

    // The same call that is refused without a metadata record succeeds now that there is one.
    EXPECT_TRUE(mode.setPrecision(5));
    EXPECT_EQ(mode.precision(), 5u);
    EXPECT_TRUE(mode.setUnits("cm"));
    EXPECT_EQ(mode.units(), String("cm"));
}

TEST_F(HandlesAttr, LayoutOfADefinedType)
{
    Node def = scene->findDef("checker");
    ASSERT_TRUE(def);
    // The layout is taken from the definition's implementation object and wrapped in a handle by
    // hand, which needs the cast to the interface type.
    Layout root(static_cast<interfaces::ILayout*>(implOf(def)->layout()));
    ASSERT_TRUE(root);
    EXPECT_TRUE(root.isLayout());
    EXPECT_EQ(root.type(), LayoutType::Layout);
    EXPECT_EQ(root.name(), String("layout"));
    EXPECT_EQ(root.path(), String());
    ASSERT_GT(root.layoutCount(), 0u);
    EXPECT_TRUE(root[0]);
    // One past the last child: an empty handle, not a failure.
    EXPECT_FALSE(root.layout(root.layoutCount()));
    // A child stays valid after its parent's handle is gone.
    Layout child = root[0];
    // Replaces the only named handle to the root. The child must go on answering by itself, so it
    // may not depend on its parent's handle.
    root = Layout();
    EXPECT_TRUE(child);
    EXPECT_NE(child.type(), LayoutType::Invalid);
}

// Lists are fresh vectors of the current members, in order, and empty for an
// empty handle.
TEST_F(HandlesAttr, ListsOfMembersItemsConnectionsAndLayoutChildren)
{
    // An empty handle gives an empty list, so callers can loop over the result without testing the
    // handle first.
    EXPECT_EQ(Input().inputs().size(), 0u);
    EXPECT_EQ(Input().enumItems().size(), 0u);
    EXPECT_EQ(Output().inputs().size(), 0u);
    EXPECT_EQ(Layout().layouts().size(), 0u);

    Node a = scene->createNode("lambert");
    Node b = scene->createNode("lambert");
    Node tex = scene->createNode("checker");
    Output col = tex.output("outColor");
    ASSERT_TRUE(col.connect(a.input("reflectance")));
    ASSERT_TRUE(col.connect(b.input("reflectance")));
    // The list follows the order in which the connections were made: a before b.
    InputVector connected = col.inputs();
    ASSERT_EQ(connected.size(), 2u);
    EXPECT_EQ(connected[0].path(), a.input("reflectance").path());
    EXPECT_EQ(connected[1].path(), b.input("reflectance").path());

    Node probe = scene->createNode("checker");
    Input obj = probe.createInput("listProbe", AttrType::Object);
    ASSERT_TRUE(obj);
    // Members are created here by the mutable lookup itself, and setReal() then gives each a
    // value; the list below must keep the order of creation.
    obj.input("first").setReal(1.0);
    obj.input("second").setReal(2.0);
    InputVector members = obj.inputs();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name(), String("first"));
    EXPECT_EQ(members[1].name(), String("second"));

    Input mode = probe.createInput("listMode", AttrType::Int);
    // Setting a default makes sure that the metadata record exists, without which the enum items
    // would be refused.
    ASSERT_TRUE(mode.impl()->setDefaultInt(0));
    mode.addEnumItem(i64(3), "low");
    mode.addEnumItem(i64(7), "high");
    EnumItemVector items = mode.enumItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].intValue(), 3);
    EXPECT_EQ(items[1].intValue(), 7);

    Node def = scene->findDef("checker");
    Layout root(static_cast<interfaces::ILayout*>(implOf(def)->layout()));
    LayoutVector children = root.layouts();
    // The list, layoutCount() and indexing are three ways to the same children and must agree in
    // number and order. The size check is fatal because the loop indexes the root by the list's
    // size.
    ASSERT_EQ(children.size(), root.layoutCount());
    for (u64 i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i].name(), root[i].name());
}

} // namespace
