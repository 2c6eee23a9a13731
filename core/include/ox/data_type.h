#pragma once
// Element types of typed arrays and the record that describes such an array in
// memory. The codes are part of the public SDK (buffer inputs and outputs report
// their element type with them), so they never change.

#include <ox/export.h>
#include <ox/types.h>

namespace ox {

enum class DataType : u32 {
    Null = 0,
    Bool = 1,
    Char = 2,
    Byte = 3,
    Int16 = 4,
    Int32 = 5,
    Int64 = 6,
    UInt16 = 7,
    UInt32 = 8,
    UInt64 = 9,
    Float = 10,
    Double = 11,
    Ptr = 12,
    Vec2f = 13,
    Vec2d = 14,
    Vec2i = 15,
    Vec2u = 16,
    Vec3f = 17,
    Vec3d = 18,
    Vec3i = 19,
    Vec3u = 20,
    Vec4f = 21,
    Vec4d = 22,
    Vec4i = 23,
    Vec4u = 24,
    Pos2f = 25,
    Pos2d = 26,
    Pos2i = 27,
    Pos3f = 28,
    Pos3d = 29,
    Pos3i = 30,
    Quatf = 31,
    Quatd = 32,
    Rgbf = 33,
    Rgbd = 34,
    Rgb8 = 35,
    Rgbaf = 36,
    Rgbad = 37,
    Rgba8 = 38,
    Mat3f = 39,
    Mat3d = 40,
    Mat3i = 41,
    Mat4f = 42,
    Mat4d = 43,
    Mat4i = 44,
    Xformf = 45,
    Xformd = 46,
    Xformi = 47,
    Aabbf = 48,
    Aabbd = 49,
    Aabbi = 50,
    Obbf = 51,
    Obbd = 52,
    Obbi = 53,
    Hsvf = 54,
    Hsvd = 55,
    Hslf = 56,
    Hsld = 57,
    Argb8 = 58,
    ColorRef = 59,
};

// Number of defined codes (0 to dataTypeCount - 1).
inline constexpr u32 dataTypeCount = 60;

// Element size in bytes; 8 for Null (a null pointer value); 0 for unknown codes.
OX_API u64 dataTypeSize(DataType type);
// Size of one scalar component: 1, 2, 4 or 8; 0 for Null and for unknown codes.
OX_API u64 dataTypeComponentSize(DataType type);
// The DataType of one component: the code itself for the scalars, Float, Double,
// Int32, UInt32 or Byte for the composites; Null for unknown codes.
OX_API DataType dataTypeScalar(DataType type);
// Display name ("Vec3f"); "<unknown>" for codes outside 0-59.
OX_API const char* dataTypeName(DataType type);

// Describes a typed array somewhere in memory. Element i lies at
// ptr + offset + i * s, where s is stride, or the element size when stride is 0.
// The memory is normally borrowed; with takeOwnership set, a receiver that keeps
// the data takes the memory over (C heap) instead of copying it.
struct OX_API BufRef {
    void* ptr = nullptr;
    DataType type = DataType::Null;
    u64 count = 0;
    u64 stride = 0;
    u64 offset = 0;
    bool takeOwnership = false;

    BufRef() = default;
    BufRef(const void* ptr, DataType type, u64 count, u64 stride = 0, u64 offset = 0,
           bool takeOwnership = false)
        : ptr(const_cast<void*>(ptr)), type(type), count(count), stride(stride), offset(offset),
          takeOwnership(takeOwnership)
    {
    }

    u64 typeSize() const { return dataTypeSize(type); }
    u64 typeElemSize() const { return dataTypeComponentSize(type); }
    DataType typeElemType() const { return dataTypeScalar(type); }
    // Component count; callers test typeSize and typeElemSize for 0 first.
    u64 typeElemCount() const { return typeSize() / typeElemSize(); }

    // Distance between elements: the stride, or the element size when it is 0.
    u64 step() const { return stride != 0 ? stride : typeSize(); }
    // Address of element i (no check of i).
    const unsigned char* element(u64 i) const
    {
        return static_cast<const unsigned char*>(ptr) + offset + i * step();
    }

    // Checks made by every consumer that reads the memory, in order; returns the
    // message of the first one that fails, or nullptr when the record is usable.
    const char* validationError() const;
    bool isValid() const { return validationError() == nullptr; }
};

} // namespace ox
