#include <ox/data_type.h>

namespace ox {

namespace {

struct TypeInfo {
    const char* name;
    u64 size;
    DataType scalar;
};

using DT = DataType;

// Indexed by code; size is the element size, the component size follows from the scalar.
constexpr TypeInfo kTypes[dataTypeCount] = {
    {"Null", 8, DT::Null},       {"Bool", 1, DT::Bool},       {"Char", 1, DT::Char},
    {"Byte", 1, DT::Byte},       {"Int16", 2, DT::Int16},     {"Int32", 4, DT::Int32},
    {"Int64", 8, DT::Int64},     {"UInt16", 2, DT::UInt16},   {"UInt32", 4, DT::UInt32},
    {"UInt64", 8, DT::UInt64},   {"Float", 4, DT::Float},     {"Double", 8, DT::Double},
    {"Ptr", 8, DT::Ptr},         {"Vec2f", 8, DT::Float},     {"Vec2d", 16, DT::Double},
    {"Vec2i", 8, DT::Int32},     {"Vec2u", 8, DT::UInt32},    {"Vec3f", 12, DT::Float},
    {"Vec3d", 24, DT::Double},   {"Vec3i", 12, DT::Int32},    {"Vec3u", 12, DT::UInt32},
    {"Vec4f", 16, DT::Float},    {"Vec4d", 32, DT::Double},   {"Vec4i", 16, DT::Int32},
    {"Vec4u", 16, DT::UInt32},   {"Pos2f", 8, DT::Float},     {"Pos2d", 16, DT::Double},
    {"Pos2i", 8, DT::Int32},     {"Pos3f", 12, DT::Float},    {"Pos3d", 24, DT::Double},
    {"Pos3i", 12, DT::Int32},    {"Quatf", 16, DT::Float},    {"Quatd", 32, DT::Double},
    {"Rgbf", 12, DT::Float},     {"Rgbd", 24, DT::Double},    {"Rgb8", 3, DT::Byte},
    {"Rgbaf", 16, DT::Float},    {"Rgbad", 32, DT::Double},   {"Rgba8", 4, DT::Byte},
    {"Mat3f", 36, DT::Float},    {"Mat3d", 72, DT::Double},   {"Mat3i", 36, DT::Int32},
    {"Mat4f", 64, DT::Float},    {"Mat4d", 128, DT::Double},  {"Mat4i", 64, DT::Int32},
    {"Xformf", 40, DT::Float},   {"Xformd", 80, DT::Double},  {"Xformi", 40, DT::Int32},
    {"Aabbf", 24, DT::Float},    {"Aabbd", 48, DT::Double},   {"Aabbi", 24, DT::Int32},
    {"Obbf", 76, DT::Float},     {"Obbd", 152, DT::Double},   {"Obbi", 76, DT::Int32},
    {"Hsvf", 12, DT::Float},     {"Hsvd", 24, DT::Double},    {"Hslf", 12, DT::Float},
    {"Hsld", 24, DT::Double},    {"Argb8", 4, DT::Byte},      {"ColorRef", 4, DT::Byte},
};

const TypeInfo* info(DataType type)
{
    const auto code = static_cast<u32>(type);
    return code < dataTypeCount ? &kTypes[code] : nullptr;
}

constexpr u64 scalarSize(DataType scalar)
{
    switch (scalar) {
    case DT::Null: return 0; // a Null element has no components to read
    case DT::Bool:
    case DT::Char:
    case DT::Byte: return 1;
    case DT::Int16:
    case DT::UInt16: return 2;
    case DT::Int32:
    case DT::UInt32:
    case DT::Float: return 4;
    default: return 8; // Int64, UInt64, Double, Ptr
    }
}

} // namespace

u64 dataTypeSize(DataType type)
{
    const TypeInfo* t = info(type);
    return t ? t->size : 0;
}

u64 dataTypeComponentSize(DataType type)
{
    const TypeInfo* t = info(type);
    return t ? scalarSize(t->scalar) : 0;
}

DataType dataTypeScalar(DataType type)
{
    const TypeInfo* t = info(type);
    return t ? t->scalar : DT::Null;
}

const char* dataTypeName(DataType type)
{
    const TypeInfo* t = info(type);
    return t ? t->name : "<unknown>";
}

const char* BufRef::validationError() const
{
    if (!ptr)
        return "BufRef 'ptr' is null.";
    if (count == 0)
        return "BufRef 'count' is zero.";
    const u64 size = typeSize();
    if (size == 0)
        return "BufRef typeSize is zero.";
    const u64 elemSize = typeElemSize();
    if (elemSize == 0)
        return "BufRef typeElemSize is zero.";
    if (size != elemSize * (size / elemSize))
        return "BufRef typeSize != typeElemSize * typeElemCount.";
    return nullptr;
}

} // namespace ox
