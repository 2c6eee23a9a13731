#pragma once
// The closed set of attribute types that inputs, outputs and attribute metadata
// hold. The numbers are stored in scene files, so they never change.

#include <ox/data_type.h>
#include <ox/export.h>
#include <ox/types.h>

namespace ox::tovra_sdk {

enum class AttrType : u32 {
    Null = 0, // no type yet: an ad hoc input before its first setter
    Bool = 1,
    Int = 2,
    UInt = 3,
    Real = 4,
    Vec2 = 5,
    Vec3 = 6,
    Vec4 = 7,
    Pos2 = 8,
    Pos3 = 9,
    Quat = 10,
    Rgba = 11,
    Mat3 = 12,
    Mat4 = 13,
    String = 14,
    Node = 15,
    Buffer = 16,
    Array = 17,
    Object = 18,
};

// Number of defined codes (0 to attrTypeCount - 1).
inline constexpr u32 attrTypeCount = 19;

// Bool, Int, UInt.
constexpr bool isScalarType(AttrType t)
{
    return t == AttrType::Bool || t == AttrType::Int || t == AttrType::UInt;
}
// Vec2 to Rgba: the types whose payload is two to four doubles.
constexpr bool isVectorType(AttrType t)
{
    return static_cast<u32>(t) >= static_cast<u32>(AttrType::Vec2) &&
           static_cast<u32>(t) <= static_cast<u32>(AttrType::Rgba);
}
// Mat3, Mat4.
constexpr bool isMatrixType(AttrType t) { return t == AttrType::Mat3 || t == AttrType::Mat4; }

// Number of doubles in the payload of a Real, vector or matrix type (what an
// output of the type writes); 0 otherwise.
constexpr u64 valueComponentCount(AttrType t)
{
    switch (t) {
    case AttrType::Real:
        return 1;
    case AttrType::Vec2:
    case AttrType::Pos2:
        return 2;
    case AttrType::Vec3:
    case AttrType::Pos3:
        return 3;
    case AttrType::Vec4:
    case AttrType::Quat:
    case AttrType::Rgba:
        return 4;
    case AttrType::Mat3:
        return 9;
    case AttrType::Mat4:
        return 16;
    default:
        return 0;
    }
}

// Static display name ("Vec3"); "<unknown>" for numbers outside the enumeration.
OX_API const char* attrTypeName(AttrType type);

// The element-type names of buffers ("Vec3f"; "<unknown>" outside 0-59). The
// core already has the one table; bringing it in here also keeps unqualified
// calls inside the SDK from being ambiguous through argument-dependent lookup.
using ox::dataTypeName;

} // namespace ox::tovra_sdk
