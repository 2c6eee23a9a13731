#pragma once
// Shared typed vectors: the public array classes of the core (FloatVector,
// Vec3fVector, RgbaVector, ...), one per ox::DataType plus unsuffixed twins of
// the double forms.
//
// Each class is a handle to a reference-counted impl::Vector<T>, which is a
// plain ds::Vector<T> with a count. Copying or moving a handle shares the
// elements; no member ever makes a private copy, so a change made through one
// handle (clear, reserve, swap included) is seen through all of them. The
// elements themselves are not locked: one thread modifies a vector at a time.
//
// Element equality (find, contains, erase) is the element type's ==: exact for
// the scalars (float and double included), per component with a tolerance of
// 1e-5 for float and 1e-12 for double components of the ox::math types.

#include <cstddef>
#include <initializer_list>

#include <ox/data_type.h>
#include <ox/ds/vector.h>
#include <ox/math.h>
#include <ox/refcounted.h>

namespace ox::ds {

namespace impl {

// The shared object behind every typed-vector handle. It starts with a count
// of 0; the handle that creates it takes the first reference at once.
template <class T>
class Vector final : public RefCounted, public ds::Vector<T> {
public:
    Vector() = default;
    Vector(u64 count, bool fill, const T& value) : ds::Vector<T>(count, fill, value) {}
    Vector(std::initializer_list<T> list) : ds::Vector<T>(list) {}

    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

private:
    ~Vector() override = default;
};

} // namespace impl

// The member set shared by all 73 handle classes; Self is the concrete class,
// so chained appends and swap keep their own type.
template <class Self, class T, DataType DT>
class TypedVector : public RefersTo<RefCounted> {
public:
    using value_type = T;
    using Impl = impl::Vector<T>;
    static constexpr DataType dataType = DT;

    TypedVector() : RefersTo(new Impl()) {}
    TypedVector(u64 count, bool fill, const T& value) : RefersTo(new Impl(count, fill, value)) {}
    TypedVector(std::initializer_list<T> list) : RefersTo(new Impl(list)) {}
    // Copies and moves share the object; a moved-from handle keeps its reference.
    TypedVector(const TypedVector&) = default;
    TypedVector(TypedVector&&) = default;
    ~TypedVector() override = default;
    TypedVector& operator=(const TypedVector&) = default;
    TypedVector& operator=(TypedVector&&) = default;

    // ---- access ---------------------------------------------------------------
    T* begin() { return vec()->begin(); }
    const T* begin() const { return vec()->begin(); }
    T* data() { return vec()->data(); }
    const T* data() const { return vec()->data(); }
    const T* cdata() const { return vec()->data(); }
    T* end() { return vec()->end(); }
    const T* end() const { return vec()->end(); }
    // front, back and operator[] need a valid index (not checked).
    T& front() { return vec()->front(); }
    const T& front() const { return vec()->front(); }
    T& back() { return vec()->back(); }
    const T& back() const { return vec()->back(); }
    T& operator[](u64 index) { return (*vec())[index]; }
    const T& operator[](u64 index) const { return (*vec())[index]; }

    u64 size() const { return vec()->size(); }
    u64 capacity() const { return vec()->capacity(); }
    bool empty() const { return vec()->empty(); }

    // Exchanges the contents of the two shared objects: every handle of either
    // sees the exchange; two handles of one object swap to no effect.
    void swap(Self& other) { vec()->swap(*other.vec()); }

    // ---- modification ------------------------------------------------------------
    // Values are copied before the call, so an element of this same vector may be
    // passed even when the array is about to be replaced.
    void assign(u64 count, const T& value)
    {
        const T copy(value);
        vec()->assign(count, copy);
    }
    void push_back(const T& value)
    {
        const T copy(value);
        vec()->push_back(copy);
    }
    Self& operator<<(const T& value)
    {
        push_back(value);
        return static_cast<Self&>(*this);
    }
    void pop_back() { vec()->pop_back(); }
    // index may equal size() (append); beyond it is a caller error.
    void insert(u64 index, const T& value)
    {
        const T copy(value);
        vec()->insert(index, copy);
    }
    // Removes every element equal to value; returns how many.
    u64 erase(const T& value)
    {
        const T copy(value);
        return vec()->erase(copy);
    }
    // False, with nothing changed, when index is not below size().
    bool erase_at(u64 index) { return vec()->erase_at(index); }
    T extract(u64 index) { return vec()->extract(index); }
    // First index of an equal element, or -1.
    i64 find(const T& value) const { return vec()->find(value); }
    bool contains(const T& value) const { return vec()->find(value) != -1; }
    void resize(u64 count, bool fill, const T& value)
    {
        const T copy(value);
        vec()->resize(count, fill, copy);
    }
    void reserve(u64 capacity) { vec()->reserve(capacity); }
    // Releases the array.
    void clear() { vec()->clear(); }

    // The elements in place, borrowed: valid until the vector reallocates or is
    // released.
    operator BufRef() const
    {
        return BufRef(vec()->data(), DT, vec()->size(), sizeof(T), 0, false);
    }

protected:
    Impl* vec() const { return static_cast<Impl*>(m_impl); }
};

// The class table: name prefix, DataType and element type. Twins reuse the
// DataType and element type of their d form under their own class name.
#define OX_DS_TYPED_VECTOR_TABLE(X)                                                            \
    X(Null, Null, std::nullptr_t)                                                              \
    X(Bool, Bool, bool)                                                                        \
    X(Char, Char, signed char)                                                                 \
    X(Byte, Byte, unsigned char)                                                               \
    X(Int16, Int16, i16)                                                                       \
    X(Int32, Int32, i32)                                                                       \
    X(Int64, Int64, i64)                                                                       \
    X(UInt16, UInt16, u16)                                                                     \
    X(UInt32, UInt32, u32)                                                                     \
    X(UInt64, UInt64, u64)                                                                     \
    X(Float, Float, float)                                                                     \
    X(Double, Double, double)                                                                  \
    X(Ptr, Ptr, void*)                                                                         \
    X(Vec2f, Vec2f, math::Vec2f)                                                               \
    X(Vec2d, Vec2d, math::Vec2d)                                                               \
    X(Vec2i, Vec2i, math::Vec2i)                                                               \
    X(Vec2u, Vec2u, math::Vec2u)                                                               \
    X(Vec3f, Vec3f, math::Vec3f)                                                               \
    X(Vec3d, Vec3d, math::Vec3d)                                                               \
    X(Vec3i, Vec3i, math::Vec3i)                                                               \
    X(Vec3u, Vec3u, math::Vec3u)                                                               \
    X(Vec4f, Vec4f, math::Vec4f)                                                               \
    X(Vec4d, Vec4d, math::Vec4d)                                                               \
    X(Vec4i, Vec4i, math::Vec4i)                                                               \
    X(Vec4u, Vec4u, math::Vec4u)                                                               \
    X(Pos2f, Pos2f, math::Pos2f)                                                               \
    X(Pos2d, Pos2d, math::Pos2d)                                                               \
    X(Pos2i, Pos2i, math::Pos2i)                                                               \
    X(Pos3f, Pos3f, math::Pos3f)                                                               \
    X(Pos3d, Pos3d, math::Pos3d)                                                               \
    X(Pos3i, Pos3i, math::Pos3i)                                                               \
    X(Quatf, Quatf, math::Quatf)                                                               \
    X(Quatd, Quatd, math::Quatd)                                                               \
    X(Rgbf, Rgbf, math::Rgbf)                                                                  \
    X(Rgbd, Rgbd, math::Rgbd)                                                                  \
    X(Rgb8, Rgb8, math::Rgb8)                                                                  \
    X(Rgbaf, Rgbaf, math::Rgbaf)                                                               \
    X(Rgbad, Rgbad, math::Rgbad)                                                               \
    X(Rgba8, Rgba8, math::Rgba8)                                                               \
    X(Mat3f, Mat3f, math::Mat3f)                                                               \
    X(Mat3d, Mat3d, math::Mat3d)                                                               \
    X(Mat3i, Mat3i, math::Mat3i)                                                               \
    X(Mat4f, Mat4f, math::Mat4f)                                                               \
    X(Mat4d, Mat4d, math::Mat4d)                                                               \
    X(Mat4i, Mat4i, math::Mat4i)                                                               \
    X(Xformf, Xformf, math::Xformf)                                                            \
    X(Xformd, Xformd, math::Xformd)                                                            \
    X(Xformi, Xformi, math::Xformi)                                                            \
    X(Aabbf, Aabbf, math::Aabbf)                                                               \
    X(Aabbd, Aabbd, math::Aabbd)                                                               \
    X(Aabbi, Aabbi, math::Aabbi)                                                               \
    X(Obbf, Obbf, math::Obbf)                                                                  \
    X(Obbd, Obbd, math::Obbd)                                                                  \
    X(Obbi, Obbi, math::Obbi)                                                                  \
    X(Hsvf, Hsvf, math::Hsvf)                                                                  \
    X(Hsvd, Hsvd, math::Hsvd)                                                                  \
    X(Hslf, Hslf, math::Hslf)                                                                  \
    X(Hsld, Hsld, math::Hsld)                                                                  \
    X(Argb8, Argb8, math::Argb8)                                                               \
    X(ColorRef, ColorRef, math::ColorRef)                                                      \
    X(Vec2, Vec2d, math::Vec2d)                                                                \
    X(Vec3, Vec3d, math::Vec3d)                                                                \
    X(Vec4, Vec4d, math::Vec4d)                                                                \
    X(Pos2, Pos2d, math::Pos2d)                                                                \
    X(Pos3, Pos3d, math::Pos3d)                                                                \
    X(Quat, Quatd, math::Quatd)                                                                \
    X(Rgb, Rgbd, math::Rgbd)                                                                   \
    X(Rgba, Rgbad, math::Rgbad)                                                                \
    X(Mat3, Mat3d, math::Mat3d)                                                                \
    X(Mat4, Mat4d, math::Mat4d)                                                                \
    X(Xform, Xformd, math::Xformd)                                                             \
    X(Aabb, Aabbd, math::Aabbd)                                                                \
    X(Obb, Obbd, math::Obbd)

#define OX_DS_DECLARE_TYPED_VECTOR(Name, Code, Elem)                                          \
    class OX_API Name##Vector final : public TypedVector<Name##Vector, Elem, DataType::Code> { \
    public:                                                                                    \
        using TypedVector::TypedVector;                                                        \
    };

OX_DS_TYPED_VECTOR_TABLE(OX_DS_DECLARE_TYPED_VECTOR)

#undef OX_DS_DECLARE_TYPED_VECTOR

} // namespace ox::ds
