#pragma once
// impl::Value: the tagged value record behind every input and every default and
// limit cell of attribute metadata.
//
// A Value is a plain record and copies bitwise: a copy shares the String text,
// the Buffer block, the node reference and the child inputs of the original.
// Only the live record may be cleared; a copy kept beside it (the previous value
// of a change notification, an undo snapshot) must either duplicate the text
// itself or never be cleared.

#include <cstring>
#include <type_traits>

#include <ox/data_type.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/attr_type.h>

namespace ox::tovra_sdk {

namespace interfaces {
class INode;
} // namespace interfaces

namespace impl {

class Input;

// Payload of a Buffer value. data is a private heap block of byteLength + 32
// bytes (C heap), or a block adopted from a caller that handed ownership over.
struct ValueBuffer {
    void* data;
    u64 count;      // elements
    u64 byteLength; // count times the element size
    ox::DataType elemType;
    u32 reserved; // stays zero
    u64 offset;   // byte offset of the buffer reference the data came from
};

// Payload of Array and Object values: a C-heap table of child inputs, each
// holding one reference, grown by reallocation one entry at a time.
struct ValueChildren {
    Input** items;
    u64 count;
    u64 byteCapacity; // count times the pointer size
    AttrType elemType; // Array only: the element type
};

union ValuePayload {
    double d[16]; // room for a Mat4; the vector and matrix components
    u8 b;         // Bool: 0 or 1
    i64 i;        // Int
    u64 u;        // UInt
    double r;     // Real
    char* str;    // String: private NUL-terminated copy, or null for no text
    interfaces::INode* node; // Node: one reference held, or null
    ValueBuffer buffer;
    ValueChildren children;
};

struct OX_API Value {
    AttrType type = AttrType::Null;
    ValuePayload payload{};

    Value() { zero(); }
    // A value of type t with a zero payload.
    explicit Value(AttrType t) : type(t) { zero(); }

    // Zero-fills the payload without releasing anything.
    void zero() { std::memset(&payload, 0, sizeof(payload)); }

    // Releases what the payload owns by type (text, buffer block, node
    // reference, child references and table) and zero-fills it; the type stays.
    void clear();

    // Hash of type and payload; children named in ignore hash to 0 and drop out.
    u64 hash(const ox::StringVector& ignore = ox::StringVector()) const;

    // Read conversions. Each writes the target's fallback first (zero, (0,0,0,1)
    // for Quat and Rgba, identity for matrices, empty text), then the converted
    // value; false when this value's type cannot be read as the target.
    bool asBool(bool* out) const;
    bool asInt(i64* out) const;
    bool asUInt(u64* out) const;
    bool asReal(double* out) const;
    bool asVec2(ox::math::VecT<2, double>* out) const;
    bool asVec3(ox::math::VecT<3, double>* out) const;
    bool asVec4(ox::math::VecT<4, double>* out) const;
    bool asPos2(ox::math::PosT<2, double>* out) const;
    bool asPos3(ox::math::PosT<3, double>* out) const;
    bool asQuat(ox::math::QuatT<double>* out) const;
    bool asRgba(ox::math::RgbaT<double>* out) const;
    bool asMat3(ox::math::MatT<3, double>* out) const;
    bool asMat4(ox::math::MatT<4, double>* out) const;
    bool asString(ox::String* out) const;

    // String values only (false otherwise): replace the text by a private copy
    // (null for the empty text), or free it.
    bool setString(const ox::String& text);
    bool freeString();

    // Whether a value of type from may be stored into a cell of type to (the
    // pairs of typesCompatible); lossy tells whether such a store drops
    // information (Real into Int, Vec4 into Vec2 ...).
    static bool canStoreType(AttrType from, AttrType to, bool* lossy = nullptr);
    // Writes this value into cell, converting to the cell's type, which stays.
    // False, with the cell unchanged, when canStoreType refuses the pair. A
    // String cell takes a private copy of the text and frees its old one.
    bool storeInto(Value& cell) const;

    // Raw payload access for the double-based types (Real, vectors, matrices):
    // the first sizeof(T) bytes of the payload.
    template <class T>
    T get() const
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(ValuePayload));
        T v;
        std::memcpy(static_cast<void*>(&v), &payload, sizeof(T));
        return v;
    }
    template <class T>
    void put(const T& v)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(ValuePayload));
        std::memcpy(static_cast<void*>(&payload), &v, sizeof(T));
    }

    // Conveniences over the payload (the type is not checked).
    const char* text() const { return payload.str; }
    u64 childCount() const { return payload.children.count; }
    Input* child(u64 index) const { return payload.children.items[index]; }
    AttrType elemType() const { return payload.children.elemType; }
    ox::DataType bufferType() const { return payload.buffer.elemType; }

    // Values of each kind (String: a private copy of the text; Node: no
    // reference is taken, the caller decides who holds it).
    static Value fromBool(bool v);
    static Value fromInt(i64 v);
    static Value fromUInt(u64 v);
    static Value fromReal(double v);
    static Value fromVec2(const ox::math::VecT<2, double>& v);
    static Value fromVec3(const ox::math::VecT<3, double>& v);
    static Value fromVec4(const ox::math::VecT<4, double>& v);
    static Value fromPos2(const ox::math::PosT<2, double>& v);
    static Value fromPos3(const ox::math::PosT<3, double>& v);
    static Value fromQuat(const ox::math::QuatT<double>& v);
    static Value fromRgba(const ox::math::RgbaT<double>& v);
    static Value fromMat3(const ox::math::MatT<3, double>& v);
    static Value fromMat4(const ox::math::MatT<4, double>& v);
    static Value fromString(const ox::String& v);
    static Value fromNode(interfaces::INode* v);
};

// Whether a value (or output) of type source may be assigned (or connected) to
// a target of type target: equal types, scalars into scalars and Real, Real into
// Int, UInt, Real and vectors, vectors into vectors, matrices into matrices.
OX_API bool typesCompatible(AttrType source, AttrType target);

// The components of a Real, vector or matrix value as text joined by single
// spaces (the form that value hashes are made of); empty for other types.
OX_API ox::String valueComponentsText(const Value& value);

} // namespace impl
} // namespace ox::tovra_sdk
