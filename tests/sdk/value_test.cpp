// Attribute types, the value record's read conversions, the compatibility rule,
// stores into metadata cells and value hashes.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/hash.h>
#include <ox/log.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "sdk_test_support.h"
#include "attributes/value.h"

namespace {

namespace math = ox::math;
using ox::BufRef;
using ox::DataType;
using ox::i32;
using ox::i64;
using ox::String;
using ox::StringVector;
using ox::u32;
using ox::u64;
using namespace ox::tovra_sdk;
using impl::Value;
using T = AttrType;

// Builds a value from raw components: vec(T::Vec3, {1, 2, 3}) sets d[0] to d[2] and leaves the
// rest as the constructor made it. Nothing checks the length, so the list must not be longer than
// the payload.
Value vec(T type, std::initializer_list<double> c)
{
    Value v(type);
    int i = 0;
    for (double x : c)
        v.payload.d[i++] = x;
    return v;
}

// Reads v as target through the matching as* conversion and flattens the
// result into doubles (Bool, Int and UInt widened), so one table covers all.
bool readAs(const Value& v, T target, std::vector<double>& out)
{
    bool ok = false;
    out.clear();
    auto take = [&](const double* p, int n) { out.assign(p, p + n); };
    switch (target) {
    case T::Bool: {
        // Every output starts with a value that a refused read must overwrite. Reading a Real as
        // Bool returns false and must still leave false here, so a conversion that returned early
        // without writing would be caught.
        bool b = true;
        ok = v.asBool(&b);
        out = {b ? 1.0 : 0.0};
        break;
    }
    case T::Int: {
        i64 i = 99;
        ok = v.asInt(&i);
        out = {static_cast<double>(i)};
        break;
    }
    case T::UInt: {
        u64 u = 99;
        ok = v.asUInt(&u);
        out = {static_cast<double>(u)};
        break;
    }
    case T::Real: {
        double r = 99;
        ok = v.asReal(&r);
        out = {r};
        break;
    }
// Makes one case for each type whose data() gives N doubles. The name is used twice, for the enum
// value and for the as* method, so the two must be spelled alike.
#define READ(Name, Type, N)                                                                        \
    case T::Name: {                                                                                \
        Type x;                                                                                    \
        for (int i = 0; i < N; ++i)                                                                \
            x.data()[i] = 99;                                                                      \
        ok = v.as##Name(&x);                                                                       \
        take(x.data(), N);                                                                         \
        break;                                                                                     \
    }
        READ(Vec2, math::Vec2d, 2)
        READ(Vec3, math::Vec3d, 3)
        READ(Vec4, math::Vec4d, 4)
        READ(Pos2, math::Pos2d, 2)
        READ(Pos3, math::Pos3d, 3)
#undef READ
    case T::Quat: {
        // Quat and Rgba are built from four numbers, so they are written out rather than made by
        // the macro. A refused read must replace the nines with 0 0 0 1.
        math::Quatd q(9, 9, 9, 9);
        ok = v.asQuat(&q);
        take(q.data(), 4);
        break;
    }
    case T::Rgba: {
        math::Rgbad c(9, 9, 9, 9);
        ok = v.asRgba(&c);
        take(c.data(), 4);
        break;
    }
    case T::Mat3: {
        math::Mat3d m;
        // Spoils one element outside the diagonal. A refused read is expected to give the
        // identity, so it has to set this element back to 0.
        m(0, 1) = 99;
        ok = v.asMat3(&m);
        take(m.data(), 9);
        break;
    }
    case T::Mat4: {
        math::Mat4d m;
        m(0, 1) = 99;
        ok = v.asMat4(&m);
        take(m.data(), 16);
        break;
    }
    default:
        // Types without a case, such as String or Buffer, fail the test here. The output stays
        // empty, so the caller's size check stops before it compares components.
        ADD_FAILURE() << "no reader for " << attrTypeName(target);
    }
    return ok;
}

TEST(AttrTypeNames, TablesAndUnknownNumbers)
{
    EXPECT_STREQ(attrTypeName(T::Null), "Null");
    EXPECT_STREQ(attrTypeName(T::Rgba), "Rgba");
    EXPECT_STREQ(attrTypeName(T::Object), "Object");
    // The last type, Object, has number 18, so 19 is the first number past the table. The next
    // check uses the largest 32-bit number, which a signed comparison would take for -1.
    EXPECT_STREQ(attrTypeName(static_cast<T>(19)), "<unknown>");
    EXPECT_STREQ(attrTypeName(static_cast<T>(0xffffffffu)), "<unknown>");
    EXPECT_STREQ(dataTypeName(DataType::Vec3f), "Vec3f");
    EXPECT_STREQ(dataTypeName(DataType::ColorRef), "ColorRef");
    EXPECT_STREQ(dataTypeName(static_cast<DataType>(60)), "<unknown>");
}

TEST(TypesCompatible, FullTable)
{
    // Rows: source type, columns: target type, both in AttrType order
    // (Null Bool Int UInt Real Vec2 Vec3 Vec4 Pos2 Pos3 Quat Rgba Mat3 Mat4
    //  String Node Buffer Array Object).
    const char* const table[attrTypeCount] = {
        "1..................", // Null
        ".1111..............", // Bool
        ".1111..............", // Int
        ".1111..............", // UInt
        "..1111111111.......", // Real
        ".....1111111.......", // Vec2
        ".....1111111.......", // Vec3
        ".....1111111.......", // Vec4
        ".....1111111.......", // Pos2
        ".....1111111.......", // Pos3
        ".....1111111.......", // Quat
        ".....1111111.......", // Rgba
        "............11.....", // Mat3
        "............11.....", // Mat4
        "..............1....", // String
        "...............1...", // Node
        "................1..", // Buffer
        ".................1.", // Array
        "..................1", // Object
    };
    // Checks every pair in both directions, because the rule is not symmetric: Bool to Real is
    // allowed (row 1, column 4) while Real to Bool is not (row 4, column 1). A new type needs a
    // row and a column in the right place.
    for (u32 s = 0; s < attrTypeCount; ++s)
        for (u32 t = 0; t < attrTypeCount; ++t)
            EXPECT_EQ(impl::typesCompatible(static_cast<T>(s), static_cast<T>(t)), table[s][t] == '1')
                << attrTypeName(static_cast<T>(s)) << " -> " << attrTypeName(static_cast<T>(t));
}

// One read and its result. The expected components are compared even when ok is false, so a
// refused conversion must also leave the listed default.
struct ReadCase {
    const char* what;
    Value source;
    T target;
    bool ok;
    std::vector<double> expected;
};

TEST(ValueRead, ConversionTable)
{
    // The scale from 8-bit colour to the range 0 to 1. Real 255 as Rgba gives 255 * k = 1 for the
    // colour, and the alpha of 1 is scaled as well and becomes k.
    const double k = 1.0 / 255.0;
    const std::vector<double> id3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> m4(16), m3(9);
    // Each element holds its position plus one, so a misplaced element shows in the result. Mat4
    // as Mat3 must give 1 2 3, 5 6 7, 9 10 11: every fourth number and the last row are gone.
    for (int i = 0; i < 16; ++i)
        m4[i] = i + 1;
    for (int i = 0; i < 9; ++i)
        m3[i] = i + 1;
    Value mat4(T::Mat4), mat3(T::Mat3);
    std::memcpy(mat4.payload.d, m4.data(), sizeof(double) * 16);
    std::memcpy(mat3.payload.d, m3.data(), sizeof(double) * 9);

    // The fourth component depends on both types. As Vec4, a Vec3 or a Real gets 0 but a Pos3 gets
    // 1. As Quat, Real and Pos3 get 1, and an Rgba loses its own alpha of 4 to 1, while a Vec4
    // keeps its 4.
    const std::vector<ReadCase> cases = {
        // Scalars.
        {"Int 7 as Bool", Value::fromInt(7), T::Bool, true, {1}},
        {"UInt 0 as Bool", Value::fromUInt(0), T::Bool, true, {0}},
        {"Real as Bool is refused", Value::fromReal(1.0), T::Bool, false, {0}},
        {"Real 0.5 as Int rounds away from zero", Value::fromReal(0.5), T::Int, true, {1}},
        {"Real -0.5 as Int", Value::fromReal(-0.5), T::Int, true, {-1}},
        {"Real 2.5 as UInt", Value::fromReal(2.5), T::UInt, true, {3}},
        {"Bool as Real", Value::fromBool(true), T::Real, true, {1}},
        {"UInt as Real stays unsigned", Value::fromUInt(~u64(0)), T::Real, true, {18446744073709551615.0}},
        {"Vec2 as Real is refused", vec(T::Vec2, {1, 2}), T::Real, false, {0}},
        {"String as Int is refused", Value(T::String), T::Int, false, {0}},
        // Vectors.
        {"Real as Vec2", Value::fromReal(3), T::Vec2, true, {3, 3}},
        {"Rgba as Pos2", vec(T::Rgba, {1, 2, 3, 4}), T::Pos2, true, {1, 2}},
        {"Pos2 as Vec3", vec(T::Pos2, {1, 2}), T::Vec3, true, {1, 2, 0}},
        {"Vec4 as Vec3", vec(T::Vec4, {2, 4, 6, 2}), T::Vec3, true, {2, 4, 6}},
        {"Vec4 as Pos3 divides by w", vec(T::Vec4, {2, 4, 6, 2}), T::Pos3, true, {1, 2, 3}},
        {"Quat as Pos3 does not divide", vec(T::Quat, {2, 4, 6, 2}), T::Pos3, true, {2, 4, 6}},
        {"Real as Vec4", Value::fromReal(2), T::Vec4, true, {2, 2, 2, 0}},
        {"Vec3 as Vec4", vec(T::Vec3, {1, 2, 3}), T::Vec4, true, {1, 2, 3, 0}},
        {"Pos3 as Vec4", vec(T::Pos3, {1, 2, 3}), T::Vec4, true, {1, 2, 3, 1}},
        {"Rgba as Vec4", vec(T::Rgba, {1, 2, 3, 4}), T::Vec4, true, {1, 2, 3, 4}},
        {"Real as Quat", Value::fromReal(2), T::Quat, true, {2, 2, 2, 1}},
        {"Pos3 as Quat", vec(T::Pos3, {1, 2, 3}), T::Quat, true, {1, 2, 3, 1}},
        {"Rgba as Quat", vec(T::Rgba, {1, 2, 3, 4}), T::Quat, true, {1, 2, 3, 1}},
        {"Vec4 as Quat", vec(T::Vec4, {1, 2, 3, 4}), T::Quat, true, {1, 2, 3, 4}},
        {"Int as Quat is refused", Value::fromInt(1), T::Quat, false, {0, 0, 0, 1}},
        // Colours: a component above 1 means 8-bit colour, alpha included.
        {"Real 0.5 as Rgba", Value::fromReal(0.5), T::Rgba, true, {0.5, 0.5, 0.5, 1}},
        {"Real 255 as Rgba", Value::fromReal(255), T::Rgba, true, {1, 1, 1, k}},
        {"Vec3 above 1 as Rgba", vec(T::Vec3, {0.2, 0.4, 2}), T::Rgba, true, {0.2 * k, 0.4 * k, 2 * k, k}},
        {"Vec2 as Rgba", vec(T::Vec2, {0.1, 0.2}), T::Rgba, true, {0.1, 0.2, 0, 1}},
        {"Quat as Rgba", vec(T::Quat, {0.1, 0.2, 0.3, 0.4}), T::Rgba, true, {0.1, 0.2, 0.3, 0.4}},
        {"Rgba above 1 is copied", vec(T::Rgba, {2, 3, 4, 5}), T::Rgba, true, {2, 3, 4, 5}},
        {"Mat3 as Rgba is refused", mat3, T::Rgba, false, {0, 0, 0, 1}},
        // Matrices.
        {"Mat4 as Mat3 keeps the upper-left block", mat4, T::Mat3, true, {1, 2, 3, 5, 6, 7, 9, 10, 11}},
        {"Mat3 as Mat4", mat3, T::Mat4, true, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}},
        {"Mat3 as Mat3", mat3, T::Mat3, true, m3},
        {"Vec3 as Mat3 leaves the identity", vec(T::Vec3, {1, 2, 3}), T::Mat3, false, id3},
    };
    for (const ReadCase& c : cases) {
        std::vector<double> got;
        EXPECT_EQ(readAs(c.source, c.target, got), c.ok) << c.what;
        // Fatal on purpose: the loop below indexes both lists with the size of one of them.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << c.what << " component " << i;
    }
}

TEST(ValueRead, IntegerBitsAndRanges)
{
    i64 i = 0;
    // Conversions between the two integer types keep the bits and do not clamp. All 64 bits set
    // reads as -1, and -1 reads back as the largest unsigned number.
    EXPECT_TRUE(Value::fromUInt(~u64(0)).asInt(&i));
    EXPECT_EQ(i, -1);
    u64 u = 0;
    EXPECT_TRUE(Value::fromInt(-1).asUInt(&u));
    EXPECT_EQ(u, ~u64(0));
    // From 2^63 up, UInt conversion keeps the top bit.
    EXPECT_TRUE(Value::fromReal(9223372036854775808.0 * 1.5).asUInt(&u));
    // 1.5 times 2^63 is 2^63 + 2^62, which a double holds exactly. It does not fit into i64, so a
    // conversion that simply went through the signed type would get it wrong.
    EXPECT_EQ(u, (u64(1) << 63) | (u64(1) << 62));
    // Out-of-range and NaN reads are defined (no undefined conversion).
    EXPECT_TRUE(Value::fromReal(1e300).asInt(&i));
    // Values that are too large clamp to the nearest limit. The variable still holds that limit
    // when NaN is read next, so the 0 expected there must really be written.
    EXPECT_EQ(i, std::numeric_limits<i64>::max());
    EXPECT_TRUE(Value::fromReal(std::nan("")).asInt(&i));
    EXPECT_EQ(i, 0);
}

TEST(ValueRead, HomogeneousZeroWGivesNonFiniteComponents)
{
    math::Pos3d p;
    // The division by w is done even for w = 0 and the read still succeeds: 1/0 is +infinity, 0/0
    // is NaN and -1/0 is -infinity. Callers that need finite numbers have to check for themselves.
    EXPECT_TRUE(vec(T::Vec4, {1, 0, -1, 0}).asPos3(&p));
    EXPECT_TRUE(std::isinf(p.x) && p.x > 0);
    EXPECT_TRUE(std::isnan(p.y));
    EXPECT_TRUE(std::isinf(p.z) && p.z < 0);
}

TEST(ValueString, CopiesFreesAndRefusesOtherTypes)
{
    const char* source = "checker";
    Value v = Value::fromString(String(source));
    ASSERT_NE(v.text(), nullptr);
    // The value keeps its own copy of the text, so it does not depend on the lifetime of the
    // source.
    EXPECT_NE(v.text(), source);
    String s;
    EXPECT_TRUE(v.asString(&s));
    EXPECT_EQ(s, "checker");

    EXPECT_TRUE(v.setString(String()));
    EXPECT_EQ(v.text(), nullptr); // the empty text stores no block
    // Code that uses text() directly must expect null for an empty text. asString() hides this: it
    // succeeds and gives an empty string.
    EXPECT_TRUE(v.asString(&s));
    EXPECT_TRUE(s.isEmpty());

    EXPECT_TRUE(v.setString(String("again")));
    EXPECT_TRUE(v.freeString());
    EXPECT_EQ(v.text(), nullptr);
    // Clearing after freeString() has to work, with no block left to free.
    v.clear();

    Value r = Value::fromReal(1.5);
    // A refused setString() or freeString() must leave the number alone, so the 1.5 is still there
    // afterwards.
    EXPECT_FALSE(r.setString(String("x")));
    EXPECT_FALSE(r.freeString());
    EXPECT_EQ(r.payload.r, 1.5);
}

TEST(ValueStore, CanStoreTypeReportsLoss)
{
    struct Case {
        T from, to;
        bool ok, lossy;
    };
    // Lossy means that the target cannot hold all of the source: Real to Int drops the fraction,
    // Vec3 to Pos2 a component, Mat4 to Mat3 a row and a column. Pairs that are refused outright
    // report no loss.
    const Case cases[] = {
        {T::Int, T::Bool, true, true},    {T::UInt, T::Bool, true, true},
        {T::Bool, T::Real, true, false},  {T::Real, T::Int, true, true},
        {T::Real, T::UInt, true, true},   {T::Real, T::Vec3, true, false},
        {T::Vec3, T::Pos2, true, true},   {T::Pos3, T::Vec4, true, false},
        {T::Quat, T::Vec3, true, true},   {T::Rgba, T::Vec4, true, false},
        {T::Mat4, T::Mat3, true, true},   {T::Mat3, T::Mat4, true, false},
        {T::Real, T::Bool, false, false}, {T::Vec2, T::Real, false, false},
        {T::String, T::Int, false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the flag must be written in every
        // case, refused pairs included.
        bool lossy = !c.lossy;
        EXPECT_EQ(Value::canStoreType(c.from, c.to, &lossy), c.ok)
            << attrTypeName(c.from) << " -> " << attrTypeName(c.to);
        EXPECT_EQ(lossy, c.lossy) << attrTypeName(c.from) << " -> " << attrTypeName(c.to);
    }
}

TEST(ValueStore, KeepsTheCellTypeAndConverts)
{
    Value cell = vec(T::Rgba, {9, 9, 9, 9});
    // Storing differs from reading. asRgba() on this Vec3 would give an alpha of 1, but the store
    // copies the components and leaves 0 in the fourth place, replacing the old 9.
    EXPECT_TRUE(vec(T::Vec3, {1, 0.5, 0}).storeInto(cell));
    EXPECT_EQ(cell.type, T::Rgba);
    EXPECT_EQ(cell.get<math::Rgbad>().a, 0.0); // payload copied as is, not widened
    // The second difference from reading: asRgba() on a Real sets alpha to 1, while the store
    // writes 0.2 into it as well.
    EXPECT_TRUE(Value::fromReal(0.2).storeInto(cell));
    EXPECT_EQ(cell.get<math::Rgbad>().a, 0.2); // Real fills all four

    Value intCell(T::Int);
    // Halves round away from zero here too, so -2.5 becomes -3 and not -2. The refused store below
    // must leave that -3 in the cell.
    EXPECT_TRUE(Value::fromReal(-2.5).storeInto(intCell));
    EXPECT_EQ(intCell.payload.i, -3);
    Value refused = Value::fromString(String("x"));
    EXPECT_FALSE(refused.storeInto(intCell));
    EXPECT_EQ(intCell.payload.i, -3);
    refused.clear();

    Value text(T::String);
    Value first = Value::fromString(String("first"));
    EXPECT_TRUE(first.storeInto(text));
    EXPECT_NE(text.text(), first.text()); // a private copy
    // The source is cleared before the cell is read. If both shared one block, the text would be
    // gone at this point.
    first.clear();
    EXPECT_STREQ(text.text(), "first");
    text.clear();
}

TEST(ValueHash, FollowsTheTextForms)
{
    // Seed from the type number's text, then the value's text.
    const u64 intSeed = String("2").hash();
    // The hash is built from decimal text and not from the payload's bytes, so changing how
    // numbers are printed would change the hashes as well.
    EXPECT_EQ(Value::fromInt(-5).hash(), ox::hashCombine(intSeed, String("-5").hash()));
    EXPECT_EQ(Value::fromBool(true).hash(), ox::hashCombine(String("1").hash(), String("true").hash()));
    EXPECT_EQ(Value::fromReal(0.25).hash(), ox::hashCombine(String("4").hash(), String("0.25").hash()));
    // Vector components are joined by single spaces, without trailing zeros: 1 2.5 -3.
    EXPECT_EQ(vec(T::Vec3, {1, 2.5, -3}).hash(), ox::hashCombine(String("6").hash(), String("1 2.5 -3").hash()));
    // The empty text hashes to 0 but is still combined.
    EXPECT_EQ(Value(T::String).hash(), ox::hashCombine(String("14").hash(), 0));
    // Same payload, different type: different hash.
    EXPECT_NE(Value::fromInt(1).hash(), Value::fromUInt(1).hash());
    // A Node value without a node hashes its type only.
    EXPECT_EQ(Value(T::Node).hash(), String("15").hash());
}

TEST(ValueHash, BufferCoversRecordAndBytes)
{
    auto makeBuffer = [](float second) {
        Value v(T::Buffer);
        const float data[2] = {1.0f, second};
        // The block is 32 bytes longer than the data, and those bytes are left unset. Hashing must
        // stop at byteLength, or two equal buffers could get different hashes.
        v.payload.buffer.data = std::malloc(sizeof(data) + 32);
        std::memcpy(v.payload.buffer.data, data, sizeof(data));
        v.payload.buffer.count = 2;
        v.payload.buffer.byteLength = sizeof(data);
        v.payload.buffer.elemType = DataType::Float;
        return v;
    };
    // a and b hold equal data in separate blocks, so equal hashes also show that the block's
    // address is not part of the hash.
    Value a = makeBuffer(2.0f), b = makeBuffer(2.0f), c = makeBuffer(3.0f);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a.hash(), c.hash());
    // Rebuilds the hash by hand: the type number, then the record's fields as decimal texts, among
    // them the count 2 and the byte length 8, and last the 8 data bytes. The order matters, since
    // every step combines with the result so far.
    u64 expected = String("16").hash();
    for (const char* t : {"2", "8", "10", "0"})
        expected = ox::hashCombine(expected, String(t).hash());
    expected = ox::hashCombine(expected, ox::hash(static_cast<const char*>(a.payload.buffer.data), 8));
    EXPECT_EQ(a.hash(), expected);
    // The bytes stay the same and only the offset changes. The hash must still differ, because the
    // record is part of it.
    b.payload.buffer.offset = 4;
    EXPECT_NE(a.hash(), b.hash());
    a.clear();
    b.clear();
    c.clear();
    EXPECT_EQ(a.payload.buffer.data, nullptr);
}

TEST(ValueHash, ObjectChildrenAndIgnoreList)
{
    // Two objects that differ only in the member "seed".
    auto makeObject = [](double seed) {
        Value v(T::Object);
        // The two inputs stand alone, without a node. Each starts with the one reference its
        // creator holds, and that reference passes to the table, so no decRef() follows here.
        auto* a = new impl::Input(nullptr, nullptr, String("scale"), T::Real);
        auto* b = new impl::Input(nullptr, nullptr, String("seed"), T::Real);
        a->value()->payload.r = 2.0;
        b->value()->payload.r = seed;
        v.payload.children.items = static_cast<impl::Input**>(std::malloc(2 * sizeof(impl::Input*)));
        v.payload.children.items[0] = a; // the table keeps the creator's reference
        v.payload.children.items[1] = b;
        // Count and capacity are filled in by hand and must match the table allocated above, as
        // the value relies on them to find its children.
        v.payload.children.count = 2;
        v.payload.children.byteCapacity = 2 * sizeof(impl::Input*);
        return v;
    };
    // Taken before the four inputs exist. The same count after both values are cleared proves that
    // every child was released.
    const i64 before = impl::Input::instanceCount();
    Value x = makeObject(1.0), y = makeObject(7.0);
    EXPECT_NE(x.hash(), y.hash());
    StringVector ignore{String("seed")};
    // Ignored members are matched by name. Without "seed" only scale = 2 is left in both objects,
    // so their hashes agree, and they differ from the full hash, which covers both members.
    EXPECT_EQ(x.hash(ignore), y.hash(ignore));
    EXPECT_NE(x.hash(ignore), x.hash());
    // Clearing releases the children.
    x.clear();
    y.clear();
    EXPECT_EQ(x.childCount(), 0u);
    EXPECT_EQ(impl::Input::instanceCount(), before);
}

using sdk_test::LogCapture;

// A scene-less node whose inputs the whole-value entry points write.
struct ValueOnNode : ::testing::Test {
    // The node starts with one reference, which the destructor gives back. Tests that need a
    // further reference must take it themselves.
    ValueOnNode() : node(new impl::Node(nullptr, String("probe"), String("n"))) {}
    ~ValueOnNode() override { node->decRef(); }
    impl::Node* node;
};

using InputSetValue = ValueOnNode;

TEST_F(InputSetValue, ConvertsCompatibleValues)
{
    impl::Input* gain = node->createInput(String("gain"), T::Real);
    LogCapture log;
    EXPECT_TRUE(gain->setValue(Value::fromInt(5)));
    // setValue() converts to the input's type and does not change it: Int 5 arrives as Real 5.0.
    EXPECT_EQ(gain->type(), T::Real);
    EXPECT_EQ(gain->valueRef().payload.r, 5.0);
    EXPECT_TRUE(gain->setValue(Value::fromReal(0.25)));
    EXPECT_EQ(gain->valueRef().payload.r, 0.25);
    // The Int setter may warn about the conversion; nothing fails.
    for (size_t i = 0; i < log.messages.size(); ++i)
        EXPECT_NE(log.types[i], ox::LogType::Error) << log.messages[i];
}

TEST_F(InputSetValue, RefusesIncompatibleTypes)
{
    struct Case {
        const char* what;
        T inputType;
        Value value;
        std::string error;
    };
    const Case cases[] = {
        {"Real into Bool", T::Bool, Value::fromReal(1.0), "Cannot change type of Input 'n.in0' from Bool to Real."},
        {"Null into Real", T::Real, Value(T::Null), "Cannot change type of Input 'n.in1' from Real to Null."},
        {"Object into Real", T::Real, Value(T::Object), "Input::set does not support type Object on non-null node."},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The inputs are named in0, in1 and so on by position, and the expected messages contain
        // those names. Inserting or moving a case means updating the texts.
        impl::Input* in = node->createInput(String::format("in%d", i++), c.inputType);
        // A new capture for each case, set up after the input is created, so the single message
        // counted below comes from setValue() alone.
        LogCapture log;
        EXPECT_FALSE(in->setValue(c.value)) << c.what;
        EXPECT_EQ(in->type(), c.inputType) << c.what;
        // Fatal, because the lines below read the first entry.
        ASSERT_EQ(log.messages.size(), 1u) << c.what;
        EXPECT_EQ(log.types[0], ox::LogType::Error) << c.what;
        EXPECT_EQ(log.messages[0], c.error) << c.what;
    }
}

TEST_F(InputSetValue, UntypedInputTakesTheValuesType)
{
    // Null as the input's type means that no type is fixed yet. The first real value decides it,
    // where a typed input would convert the value or refuse it.
    impl::Input* loose = node->createInput(String("loose"), T::Null);
    ASSERT_NE(loose, nullptr);
    LogCapture log;
    EXPECT_TRUE(loose->setValue(vec(T::Vec3, {1, 2, 3})));
    EXPECT_EQ(loose->type(), T::Vec3);
    EXPECT_EQ(loose->valueRef().get<math::Vec3d>().z, 3.0);

    impl::Input* untouched = node->createInput(String("untouched"), T::Null);
    // Null set on an untyped input is reported as a failure but leaves the input untyped, so a
    // later value can still decide the type.
    EXPECT_FALSE(untouched->setValue(Value(T::Null))); // nothing to set
    EXPECT_EQ(untouched->type(), T::Null);
}

TEST_F(InputSetValue, ReplaceValueAdoptsAndWarnsOnTypeChange)
{
    impl::Input* tint = node->createInput(String("tint"), T::Rgba);
    {
        LogCapture log;
        // Vec3 could be converted to Rgba, and setValue() would keep the input's type.
        // replaceValue() takes the type along with the value and logs one warning, since the type
        // changes.
        EXPECT_TRUE(tint->replaceValue(vec(T::Vec3, {0.1, 0.2, 0.3})));
        EXPECT_EQ(tint->type(), T::Vec3);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.types[0], ox::LogType::Warning);
        EXPECT_EQ(log.messages[0], "Changing input n.tint from Rgba to Vec3.");
    }
    impl::Input* label = node->createInput(String("label"), T::Null);
    LogCapture log;
    // An untyped input has no earlier type to lose, so this change is silent. The input takes over
    // the text, which is why the test does not clear the value it passed in.
    EXPECT_TRUE(label->replaceValue(Value::fromString(String("adopted"))));
    EXPECT_EQ(label->type(), T::String);
    EXPECT_STREQ(label->valueRef().text(), "adopted");
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(ValueOnNode, NodeValueHashesTheNameAndHoldsAReference)
{
    // fromNode() uses up a reference the caller already holds and takes none itself. Without this
    // line, clearing the value would give back the reference that the fixture releases later.
    node->incRef(); // the value's own reference
    Value v = Value::fromNode(node);
    // A node is hashed by its name "n" and not by its address.
    EXPECT_EQ(v.hash(), ox::hashCombine(String("15").hash(), String("n").hash()));
    Value copy(T::Node);
    EXPECT_TRUE(v.storeInto(copy)); // a cell takes a reference of its own
    v.clear();                      // releases exactly the value's reference
    EXPECT_EQ(v.payload.node, nullptr);
    // The cell still points to the node after the first value is cleared, because storeInto() took
    // a second reference. Clearing the cell gives that one back and leaves the fixture's own.
    EXPECT_EQ(copy.payload.node, node);
    copy.clear();
}

} // namespace
