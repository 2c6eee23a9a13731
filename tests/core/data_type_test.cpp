/*
 * Checks the tables that map a numeric type code to its name, size, component size and scalar
 * type, and then BufRef, which describes typed elements in memory. Chosen codes are compared with
 * literal rows, and a sweep over the defined codes checks that the tables agree with each other.
 * The BufRef tests build on those sizes: validation rejects types whose sizes are zero, and
 * element addresses follow from the element size when no stride is given.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include <ox/data_type.h>

namespace {

using ox::BufRef;
using ox::DataType;
using ox::u64;

DataType code(ox::u32 c)
{
    return static_cast<DataType>(c);
}

// In each row but Null, size equals componentSize times components: Obbd has 19 components of 8
// bytes, which makes 152.
struct TypeRow {
    ox::u32 code;
    const char* name;
    u64 size;
    u64 componentSize;
    DataType scalar;
    u64 components;
};

TEST(DataTypeTest, TablesForRepresentativeCodes)
{
    const TypeRow rows[] = {
        {0, "Null", 8, 0, DataType::Null, 0},
        {1, "Bool", 1, 1, DataType::Bool, 1},
        {2, "Char", 1, 1, DataType::Char, 1},
        {4, "Int16", 2, 2, DataType::Int16, 1},
        {9, "UInt64", 8, 8, DataType::UInt64, 1},
        {11, "Double", 8, 8, DataType::Double, 1},
        {12, "Ptr", 8, 8, DataType::Ptr, 1},
        {16, "Vec2u", 8, 4, DataType::UInt32, 2},
        {17, "Vec3f", 12, 4, DataType::Float, 3},
        {30, "Pos3i", 12, 4, DataType::Int32, 3},
        {32, "Quatd", 32, 8, DataType::Double, 4},
        {35, "Rgb8", 3, 1, DataType::Byte, 3},
        {38, "Rgba8", 4, 1, DataType::Byte, 4},
        {43, "Mat4d", 128, 8, DataType::Double, 16},
        {45, "Xformf", 40, 4, DataType::Float, 10},
        {48, "Aabbf", 24, 4, DataType::Float, 6},
        {51, "Obbf", 76, 4, DataType::Float, 19},
        {52, "Obbd", 152, 8, DataType::Double, 19},
        {53, "Obbi", 76, 4, DataType::Int32, 19},
        {57, "Hsld", 24, 8, DataType::Double, 3},
        {58, "Argb8", 4, 1, DataType::Byte, 4},
        {59, "ColorRef", 4, 1, DataType::Byte, 4},
    };
    for (const TypeRow& r : rows) {
        SCOPED_TRACE(r.name);
        const DataType t = code(r.code);
        EXPECT_STREQ(ox::dataTypeName(t), r.name);
        EXPECT_EQ(ox::dataTypeSize(t), r.size);
        EXPECT_EQ(ox::dataTypeComponentSize(t), r.componentSize);
        EXPECT_EQ(ox::dataTypeScalar(t), r.scalar);
        // Null has a size of 8 but no component, so there is no component count to compare.
        if (r.componentSize != 0) {
            BufRef ref;
            ref.type = t;
            EXPECT_EQ(ref.typeElemCount(), r.components);
        }
    }
}

TEST(DataTypeTest, EveryDefinedCodeIsConsistent)
{
    std::set<std::string> names;
    // Starts at 1 because Null has component size 0, and the remainder taken below would divide by
    // zero.
    for (ox::u32 c = 1; c < ox::dataTypeCount; ++c) {
        const DataType t = code(c);
        SCOPED_TRACE(ox::dataTypeName(t));
        names.insert(ox::dataTypeName(t));
        const DataType scalar = ox::dataTypeScalar(t);
        // A composite's component is one of the scalar codes, whose sizes match.
        EXPECT_LE(static_cast<ox::u32>(scalar), 12u);
        // A scalar is its own scalar, so one lookup is enough to reach the component type.
        EXPECT_EQ(ox::dataTypeScalar(scalar), scalar);
        EXPECT_EQ(ox::dataTypeComponentSize(t), ox::dataTypeSize(scalar));
        EXPECT_EQ(ox::dataTypeSize(t) % ox::dataTypeComponentSize(t), 0u);
    }
    // Two codes that shared a name would leave the set one short.
    EXPECT_EQ(names.size(), ox::dataTypeCount - 1);
}

TEST(DataTypeTest, UnknownCodes)
{
    // 60 is the first code after ColorRef. Unlike Null, which has size 8, an unknown code has size
    // 0, and BufRef validation reports the two differently.
    for (ox::u32 c : {60u, 61u, 1000u, 0xFFFFFFFFu}) {
        const DataType t = code(c);
        EXPECT_STREQ(ox::dataTypeName(t), "<unknown>");
        EXPECT_EQ(ox::dataTypeSize(t), 0u);
        EXPECT_EQ(ox::dataTypeComponentSize(t), 0u);
        EXPECT_EQ(ox::dataTypeScalar(t), DataType::Null);
    }
}

TEST(BufRefTest, DefaultIsAllZero)
{
    const BufRef ref;
    EXPECT_EQ(ref.ptr, nullptr);
    EXPECT_EQ(ref.type, DataType::Null);
    EXPECT_EQ(ref.count, 0u);
    EXPECT_EQ(ref.stride, 0u);
    EXPECT_EQ(ref.offset, 0u);
    EXPECT_FALSE(ref.takeOwnership);
}

TEST(BufRefTest, ValidationStopsAtTheFirstFailure)
{
    float data[4] = {};
    struct Case {
        BufRef ref;
        const char* message;
    };
    // The order of the checks shows in rows that fail more than one: the first has a null pointer
    // and a zero count but reports the pointer, and code 60 has both sizes zero but reports
    // typeSize. The last row would span 4 + 3 * 16 + 4 = 56 bytes over a 16-byte array and still
    // passes, so a valid reference does not promise that its elements fit the memory.
    const Case cases[] = {
        {BufRef(nullptr, DataType::Float, 0), "BufRef 'ptr' is null."},
        {BufRef(data, DataType::Float, 0), "BufRef 'count' is zero."},
        {BufRef(data, code(60), 1), "BufRef typeSize is zero."},
        {BufRef(data, DataType::Null, 1), "BufRef typeElemSize is zero."},
        {BufRef(data, DataType::Vec3f, 1), nullptr},
        {BufRef(data, DataType::ColorRef, 4, 16, 4), nullptr},
    };
    for (const Case& c : cases) {
        const char* got = c.ref.validationError();
        if (c.message) {
            ASSERT_NE(got, nullptr) << c.message;
            EXPECT_STREQ(got, c.message);
            EXPECT_FALSE(c.ref.isValid());
        } else {
            EXPECT_EQ(got, nullptr) << got;
            EXPECT_TRUE(c.ref.isValid());
        }
    }
}

TEST(BufRefTest, ElementAddressing)
{
    unsigned char mem[64];
    for (int i = 0; i < 64; ++i)
        mem[i] = static_cast<unsigned char>(i);
    // Stride 0 and stride = element size describe the same memory.
    const BufRef packed(mem, DataType::Vec3f, 3, 0, 4);
    const BufRef explicitStride(mem, DataType::Vec3f, 3, 12, 4);
    for (u64 i = 0; i < 3; ++i) {
        EXPECT_EQ(packed.element(i), mem + 4 + 12 * i);
        EXPECT_EQ(explicitStride.element(i), packed.element(i));
    }
    // An element's address is the pointer plus offset plus index times step: 1 + 3 * 10 = 31. Only
    // addresses are compared, so the odd offset for a 2-byte type does no harm here.
    const BufRef spaced(mem, DataType::Int16, 4, 10, 1);
    EXPECT_EQ(spaced.step(), 10u);
    EXPECT_EQ(spaced.element(3), mem + 31);
}

} // namespace
