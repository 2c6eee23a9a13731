// Attribute metadata: construction defaults, typed cell reads and writes,
// texts by language, the enumeration and accepted node types.

#include <gtest/gtest.h>

#include "attributes/attr_info.h"
#include "graph/node.h"

namespace {

namespace math = ox::math;
using ox::BufRef;
using ox::DataType;
using ox::i32;
using ox::i64;
using ox::String;
using ox::StringVector;
using ox::u64;
using namespace ox::tovra_sdk;
using impl::AttrInfo;
using T = AttrType;

// Holds the record the way an input does: one counted reference.
struct Held {
    // A new record has a count of zero, so this first reference is what keeps it; the destructor
    // drops it again and with it the record, even when an assertion ends the test early.
    explicit Held(AttrInfo* p) : info(p) { info->incRef(); }
    ~Held() { info->decRef(); }
    AttrInfo* operator->() const { return info; }
    AttrInfo* info;
};

TEST(AttrInfo, DefaultRecordAcceptsAndYieldsNothing)
{
    Held a(new AttrInfo());
    EXPECT_EQ(a->precision(), 3u);
    EXPECT_EQ(a->step(), 0.0);
    EXPECT_TRUE(a->realtime());
    EXPECT_TRUE(a->units().isEmpty());
    EXPECT_TRUE(a->label(String("en")).isEmpty());
    EXPECT_FALSE(a->isEnum());
    EXPECT_EQ(a->defaultValue.type, T::Null);
    EXPECT_EQ(a->softMax.type, T::Null);

    // A Null cell takes nothing and gives nothing but the fallbacks.
    EXPECT_FALSE(a->setDefaultReal(1.0));
    EXPECT_FALSE(a->setMinInt(1));
    EXPECT_FALSE(a->setMaxBool(true));
    EXPECT_FALSE(a->setSoftMinString(String("x")));
    EXPECT_FALSE(a->setSoftMaxVec3(math::Vec3d(1)));
    EXPECT_EQ(a->defaultValue.type, T::Null);

    // r, q, s, n and b start with stale values, because a getter that returns false must still
    // overwrite its output with the fallback: 0 for a real, the identity for a rotation or matrix,
    // empty or null for the rest.
    double r = 5;
    EXPECT_FALSE(a->defaultReal(&r));
    EXPECT_EQ(r, 0.0);
    math::Quatd q(5, 5, 5, 5);
    EXPECT_FALSE(a->maxQuat(&q));
    EXPECT_EQ(q.w, 1.0);
    EXPECT_EQ(q.x, 0.0);
    math::Mat4d m;
    EXPECT_FALSE(a->softMinMat4(&m));
    EXPECT_EQ(m(3, 3), 1.0);
    String s("stale");
    EXPECT_FALSE(a->defaultString(&s));
    EXPECT_TRUE(s.isEmpty());
    interfaces::INode* n = reinterpret_cast<interfaces::INode*>(&r);
    EXPECT_FALSE(a->defaultNode(&n));
    EXPECT_EQ(n, nullptr);
    BufRef b(&r, DataType::Double, 1);
    EXPECT_FALSE(a->defaultBuffer(&b));
    EXPECT_EQ(b.ptr, nullptr);
    EXPECT_EQ(b.count, 0u);
}

TEST(AttrInfo, RealCellConvertsOnReadAndWrite)
{
    Held a(new AttrInfo(T::Real));
    double r = 0;
    EXPECT_TRUE(a->setMinReal(0.5));
    EXPECT_TRUE(a->minReal(&r));
    EXPECT_EQ(r, 0.5);

    i64 i = 0;
    EXPECT_TRUE(a->minInt(&i));
    EXPECT_EQ(i, 1); // half away from zero
    // Bool converts one way only: a Real cell takes true as 1.0 further down, but a Bool read of
    // it returns false and writes false over the true set here.
    bool b = true;
    EXPECT_FALSE(a->minBool(&b)); // a Real cell is not read as Bool
    EXPECT_FALSE(b);

    EXPECT_TRUE(a->setMinInt(3));
    // A write converts the value to the cell's type and leaves that type alone: the integer 3 is
    // kept as the real 3.0.
    EXPECT_EQ(a->min.type, T::Real);
    EXPECT_EQ(a->min.payload.r, 3.0);
    EXPECT_TRUE(a->setMinBool(true));
    EXPECT_EQ(a->min.payload.r, 1.0);
    EXPECT_FALSE(a->setMinVec3(math::Vec3d(2)));
    EXPECT_EQ(a->min.payload.r, 1.0);

    // The other cells are independent.
    EXPECT_TRUE(a->maxReal(&r));
    // r still held 0.5 from the first read, so this zero was written by the max cell, which no
    // setter here has touched.
    EXPECT_EQ(r, 0.0);
}

TEST(AttrInfo, IntAndRgbaCells)
{
    Held a(new AttrInfo(T::Int));
    EXPECT_TRUE(a->setMinInt(2));
    double r = 0;
    EXPECT_TRUE(a->minReal(&r));
    EXPECT_EQ(r, 2.0);
    EXPECT_TRUE(a->setMinReal(-2.5));
    i64 i = 0;
    EXPECT_TRUE(a->minInt(&i));
    // -2.5 rounds half away from zero to -3, where cutting off the fraction would give -2.
    EXPECT_EQ(i, -3);

    Held c(new AttrInfo(T::Rgba));
    math::Rgbad rgba;
    EXPECT_TRUE(c->setDefaultVec3(math::Vec3d(1, 0.5, 0)));
    EXPECT_TRUE(c->defaultRgba(&rgba));
    EXPECT_EQ(rgba.r, 1.0);
    EXPECT_EQ(rgba.g, 0.5);
    EXPECT_EQ(rgba.a, 0.0); // stored as given, not widened with alpha 1
    EXPECT_TRUE(c->setDefaultReal(0.2));
    EXPECT_TRUE(c->defaultRgba(&rgba));
    EXPECT_EQ(rgba.r, 0.2);
    EXPECT_EQ(rgba.a, 0.2);
    // Matrices do not go into a vector cell.
    EXPECT_FALSE(c->setDefaultMat3(math::Mat3d::identity()));
}

TEST(AttrInfo, StringNodeAndBufferCells)
{
    Held a(new AttrInfo(T::String));
    EXPECT_TRUE(a->setDefaultString(String("first")));
    EXPECT_TRUE(a->setDefaultString(String("second")));
    String s;
    EXPECT_TRUE(a->defaultString(&s));
    EXPECT_EQ(s, "second");

    Held i(new AttrInfo(T::Int));
    // Text is not parsed as a number, even when it would read as one.
    EXPECT_FALSE(i->setDefaultString(String("7")));

    // Node and Buffer cells are written only by the definition reader.
    Held n(new AttrInfo(T::Node));
    EXPECT_FALSE(n->setDefaultNode(nullptr));
    interfaces::INode* node = nullptr;
    // True means that the cell has the asked type, not that there is a node: the default here is
    // null.
    EXPECT_TRUE(n->defaultNode(&node));
    EXPECT_EQ(node, nullptr);

    Held b(new AttrInfo(T::Buffer));
    const float data[3] = {1, 2, 3};
    EXPECT_FALSE(b->setDefaultBuffer(BufRef(data, DataType::Float, 3)));
    b->defaultValue.payload.buffer.elemType = DataType::Vec3f;
    BufRef ref;
    EXPECT_TRUE(b->defaultBuffer(&ref));
    EXPECT_EQ(ref.type, DataType::Vec3f);
    // The stride follows from the element type, 3 floats of 4 bytes, even though the buffer holds
    // no elements. The type is written straight into the payload above because the setter refuses.
    EXPECT_EQ(ref.stride, 12u);
    EXPECT_EQ(ref.count, 0u);
    EXPECT_FALSE(ref.takeOwnership);
}

TEST(AttrInfo, TextsByLanguage)
{
    Held a(new AttrInfo());
    // An empty language and "auto", in capitals or not, both stand for "en", so the second
    // setLabel replaces "Scale" and does not add a second text.
    EXPECT_TRUE(a->setLabel(String("Scale"), String()));
    EXPECT_EQ(a->label(String("en")), "Scale");
    EXPECT_TRUE(a->setLabel(String("Size"), String("AUTO")));
    EXPECT_EQ(a->label(String("en")), "Size"); // "auto" stores under "en"
    EXPECT_EQ(a->label(String("de")), "Size"); // missing language falls back to "en"
    EXPECT_EQ(a->label(String("auto")), "Size");
    EXPECT_TRUE(a->setLabel(String("Escala"), String("es")));
    EXPECT_EQ(a->label(String("es")), "Escala");

    Held b(new AttrInfo());
    EXPECT_TRUE(b->setHelp(String("Ayuda"), String("es")));
    EXPECT_TRUE(b->help(String("fr")).isEmpty()); // no "en" to fall back on
    EXPECT_EQ(b->help(String("es")), "Ayuda");

    EXPECT_TRUE(b->setUnits(String("cm")));
    EXPECT_EQ(b->units(), "cm");
    EXPECT_TRUE(b->setPrecision(0));
    EXPECT_EQ(b->precision(), 0u);
    EXPECT_TRUE(b->setStep(-1.5)); // stored unchecked
    EXPECT_EQ(b->step(), -1.5);
    EXPECT_TRUE(b->setRealtime(false));
    EXPECT_FALSE(b->realtime());
}

TEST(AttrInfo, EnumItemsFromTextNumberAndInteger)
{
    Held a(new AttrInfo(T::String));
    impl::EnumItem* linear = a->addEnumItem(String("linear"), String(), String(), String());
    ASSERT_NE(linear, nullptr);
    // A text item has no number of its own, so its place in the list serves as its integer and
    // real value: 0 here, 1 for srgb's integer.
    EXPECT_EQ(linear->index(), 0);
    EXPECT_EQ(linear->intValue(), 0);
    EXPECT_EQ(linear->realValue(), 0.0);
    EXPECT_EQ(linear->strValue(), "linear");
    // With no label given, the value's own text is stored under "en" unchanged. label() is what
    // turns it into words: for "baseColor" it returns "Base Color" in a later test.
    EXPECT_EQ(*linear->labels.find(String("en")), "linear");
    EXPECT_TRUE(linear->helps.empty());

    impl::EnumItem* srgb = a->addEnumItem(String("srgb"), String("sRGB"), String("Display"), String("auto"));
    EXPECT_EQ(srgb->index(), 1);
    EXPECT_EQ(srgb->intValue(), 1);
    EXPECT_EQ(*srgb->helps.find(String("en")), "Display");

    impl::EnumItem* half = a->addEnumItem(2.5, String(), String(), String());
    EXPECT_EQ(half->index(), 2);
    // The 2 could be the index or the cut-off 2.5; the next item settles it, with index 3 and
    // integer value -2.
    EXPECT_EQ(half->intValue(), 2);
    EXPECT_EQ(half->realValue(), 2.5);
    EXPECT_EQ(half->strValue(), "2.5");
    impl::EnumItem* negative = a->addEnumItem(-2.7, String(), String(), String());
    EXPECT_EQ(negative->intValue(), -2); // truncated toward zero

    impl::EnumItem* seven = a->addEnumItem(i64(7), String(), String(), String("es"));
    EXPECT_EQ(seven->realValue(), 7.0);
    EXPECT_EQ(seven->strValue(), "7");
    EXPECT_EQ(*seven->labels.find(String("es")), "7");

    EXPECT_TRUE(a->isEnum());
    EXPECT_EQ(a->enumItemCount(), 5u);
    EXPECT_EQ(a->enumItem(1), srgb);
    EXPECT_EQ(a->enumItem(5), nullptr);
}

TEST(AttrInfo, FindEnumItem)
{
    Held a(new AttrInfo(T::String));
    impl::EnumItem* linear = a->addEnumItem(String("linear"), String(), String(), String());
    impl::EnumItem* half = a->addEnumItem(2.5, String(), String(), String());
    a->addEnumItem(String("LINEAR"), String(), String(), String()); // a later duplicate

    EXPECT_EQ(a->findEnumItem(String("LINEAR")), linear); // first match, case folded
    EXPECT_EQ(a->findEnumItem(String("gamma")), nullptr);
    // Reals match within a tolerance that lies between these two probes: 1e-13 away still finds
    // the item, 1e-11 away does not.
    EXPECT_EQ(a->findEnumItem(2.5 + 1e-13), half);
    EXPECT_EQ(a->findEnumItem(2.5 + 1e-11), nullptr);
    // The later "LINEAR" is a text item at index 2, so its integer value is 2 as well. The search
    // stops at the first match, which is the 2.5 at index 1.
    EXPECT_EQ(a->findEnumItem(i64(2)), half); // the integer value of 2.5
    EXPECT_EQ(a->findEnumItem(i64(0)), linear);
    EXPECT_EQ(a->findEnumItem(i64(9)), nullptr);
}

TEST(AttrInfo, ClearedItemOutlivesItsListWhileHeld)
{
    Held a(new AttrInfo(T::String));
    impl::EnumItem* item = a->addEnumItem(String("baseColor"), String(), String("Tint"), String());
    // The list holds one reference and this adds another. Clearing the list drops its own, so the
    // count is 1 and the last decRef is what frees the item.
    item->incRef(); // a handle carrying the item out
    a->clearEnumItems();
    EXPECT_FALSE(a->isEnum());
    EXPECT_EQ(a->enumItemCount(), 0u);
    EXPECT_EQ(item->refCount(), 1);
    EXPECT_EQ(item->strValue(), "baseColor");
    EXPECT_EQ(item->label(String("en")), "Base Color");
    EXPECT_EQ(item->help(String("en")), "Tint");
    item->decRef();
}

TEST(AttrInfo, AcceptedTypes)
{
    Held a(new AttrInfo(T::Node));
    impl::Node* plain = new impl::Node(nullptr, String("checker"), String("c1"));
    impl::Node* derived = new impl::Node(nullptr, String("noise"), String("n1"));
    derived->bases().push_back(String("texture"));

    // An empty list accepts nothing.
    EXPECT_FALSE(a->accepts(plain));
    EXPECT_FALSE(a->accepts(String("checker")));

    StringVector names{String("texture")};
    EXPECT_TRUE(a->setAccepted(names));
    names.push_back(String("checker")); // the record keeps its own copy
    EXPECT_EQ(a->accepted().size(), 1u);
    a->accepted().push_back(String("extra")); // but hands out the stored list itself
    EXPECT_EQ(a->accepted().size(), 2u);

    EXPECT_TRUE(a->accepts(derived)); // through its bases
    // "checker" reached only the caller's vector, after setAccepted had copied it, so plain is
    // still refused.
    EXPECT_FALSE(a->accepts(plain));
    EXPECT_FALSE(a->accepts(static_cast<interfaces::INode*>(nullptr)));
    EXPECT_TRUE(a->accepts(String("texture")));
    EXPECT_FALSE(a->accepts(String("Texture"))); // type names are exact

    // Nodes begin with one reference, unlike AttrInfo: no incRef was called on them, yet each
    // needs this decRef.
    plain->decRef();
    derived->decRef();
}

TEST(AttrInfo, ReferenceCountStartsAtZero)
{
    auto* a = new AttrInfo(T::String);
    EXPECT_EQ(a->refCount(), 0);
    // Gives the record a string and an item to own, so its final release has something to free.
    a->setDefaultString(String("owned text"));
    a->addEnumItem(String("x"), String(), String(), String());
    a->incRef();
    a->incRef();
    a->decRef();
    EXPECT_EQ(a->refCount(), 1);
    a->decRef(); // releases the cells and the items (checked by sanitizer builds)
}

} // namespace
