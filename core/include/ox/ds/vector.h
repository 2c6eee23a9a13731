#pragma once
// ox::ds::Vector<T>: the core's growable array, a plain value type.
//
// {items, count, capacity}; the array is always allocated with array-new of
// exactly `capacity` slots, so for class types every slot (also those beyond the
// count) holds a constructed element. Plain-data elements (trivially copyable)
// are moved by byte copy, class elements by assignment. Appends double the
// capacity starting from 2; reserve, resize and assign allocate exactly what is
// asked. Indices are not checked: operator[], front, back, extract and insert
// beyond the count are caller errors. Allocation failure throws std::bad_alloc
// and leaves the vector unchanged.

#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include <ox/types.h>

namespace ox::ds {

template <class T>
class Vector {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    Vector() = default;

    // Exactly count slots; with fill every element is set to value. A count of 0
    // still allocates (a zero-length array).
    Vector(u64 count, bool fill, const T& value = T())
    {
        T* a = allocate(count);
        if (fill)
            for (u64 i = 0; i < count; ++i)
                a[i] = value;
        m_items = a;
        m_count = m_capacity = count;
    }

    Vector(std::initializer_list<T> list)
    {
        const u64 n = list.size();
        T* a = allocate(n);
        u64 i = 0;
        for (const T& v : list)
            a[i++] = v;
        m_items = a;
        m_count = m_capacity = n;
    }

    // The copy is tight: its capacity is the source's count.
    Vector(const Vector& other)
    {
        if (other.m_count == 0)
            return;
        T* a = allocate(other.m_count);
        copyElements(a, other.m_items, other.m_count);
        m_items = a;
        m_count = m_capacity = other.m_count;
    }

    Vector(Vector&& other) noexcept { swap(other); }

    // Copy-and-swap: the parameter takes the old array away with it.
    Vector& operator=(Vector other) noexcept
    {
        swap(other);
        return *this;
    }

    ~Vector() { release(m_items); }

    // ---- access -------------------------------------------------------------
    u64 size() const { return m_count; }
    u64 capacity() const { return m_capacity; }
    bool empty() const { return m_count == 0; }
    T* data() { return m_items; }
    const T* data() const { return m_items; }
    T* begin() { return m_items; }
    const T* begin() const { return m_items; }
    T* end() { return m_items + m_count; }
    const T* end() const { return m_items + m_count; }
    T& front() { return m_items[0]; }
    const T& front() const { return m_items[0]; }
    T& back() { return m_items[m_count - 1]; }
    const T& back() const { return m_items[m_count - 1]; }
    T& operator[](u64 index) { return m_items[index]; }
    const T& operator[](u64 index) const { return m_items[index]; }

    void swap(Vector& other) noexcept
    {
        std::swap(m_items, other.m_items);
        std::swap(m_count, other.m_count);
        std::swap(m_capacity, other.m_capacity);
    }

    // ---- modification ---------------------------------------------------------
    // The value may be an element of this vector: it is secured before the array
    // can be replaced.
    void push_back(const T& value)
    {
        if (m_count == m_capacity) {
            T copy(value);
            grow();
            m_items[m_count++] = std::move(copy);
            return;
        }
        m_items[m_count++] = value;
    }

    void push_back(T&& value)
    {
        if (m_count == m_capacity) {
            T copy(std::move(value));
            grow();
            m_items[m_count++] = std::move(copy);
            return;
        }
        m_items[m_count++] = std::move(value);
    }

    void pop_back()
    {
        if (m_count == 0)
            return;
        --m_count;
        m_items[m_count] = T();
    }

    // Inserts before index; index == size() appends. The value may be an element
    // of this vector (the shift and the growth would otherwise change it).
    void insert(u64 index, const T& value)
    {
        if (index == m_count) {
            push_back(value);
            return;
        }
        if (refersInside(value)) {
            T copy(value);
            insertValue(index, std::move(copy));
        } else {
            insertValue(index, value);
        }
    }

    void insert(u64 index, T&& value)
    {
        if (index == m_count) {
            push_back(std::move(value));
            return;
        }
        T copy(std::move(value));
        insertValue(index, std::move(copy));
    }

    // False, with nothing changed, when index is not below the count. The vacated
    // last slot takes the default value; the capacity is kept.
    bool erase_at(u64 index)
    {
        if (index >= m_count)
            return false;
        if constexpr (kPlain) {
            std::memmove(static_cast<void*>(m_items + index), m_items + index + 1,
                (m_count - index - 1) * sizeof(T));
        } else {
            for (u64 p = index; p + 1 < m_count; ++p)
                m_items[p] = std::move(m_items[p + 1]);
        }
        m_items[m_count - 1] = T();
        --m_count;
        return true;
    }

    T extract(u64 index)
    {
        T copy(m_items[index]);
        erase_at(index);
        return copy;
    }

    i64 find(const T& value) const
    {
        for (u64 i = 0; i < m_count; ++i)
            if (m_items[i] == value)
                return static_cast<i64>(i);
        return -1;
    }

    bool contains(const T& value) const { return find(value) != -1; }

    // Removes every element equal to value; returns how many.
    u64 erase(const T& value)
    {
        if (refersInside(value)) {
            const T copy(value);
            return eraseAll(copy);
        }
        return eraseAll(value);
    }

    // Replaces the contents by count copies of value (exactly count slots).
    void assign(u64 count, const T& value)
    {
        T* a = allocate(count);
        for (u64 i = 0; i < count; ++i)
            a[i] = value;
        install(a, count, count);
    }

    // Sets the count to n with a capacity of exactly n (a no-op when n is the
    // count); with fill the new elements are set to value.
    void resize(u64 n, bool fill = false, const T& value = T())
    {
        if (n == m_count)
            return;
        if (fill && refersInside(value)) {
            const T copy(value);
            resizeTo(n, true, copy);
        } else {
            resizeTo(n, fill, value);
        }
    }

    // Reallocates to exactly n slots, keeping the first min(count, n) elements;
    // 0 releases the array.
    void reserve(u64 n)
    {
        if (n == 0) {
            clear();
            return;
        }
        if (n == m_capacity)
            return;
        T* a = allocate(n);
        const u64 kept = m_count < n ? m_count : n;
        moveElements(a, m_items, kept);
        install(a, kept, n);
    }

    void clear()
    {
        T* old = m_items;
        m_items = nullptr;
        m_count = m_capacity = 0;
        release(old);
    }

private:
    static constexpr bool kPlain = std::is_trivially_copyable_v<T>;

    // Array-new of exactly n slots. The byte size is checked for overflow (with
    // the array cookie of class types) so an absurd request fails as
    // out-of-memory instead of wrapping.
    static T* allocate(u64 n)
    {
        constexpr u64 kCookie = std::is_trivially_destructible_v<T> ? 0 : sizeof(u64);
        if (n > (std::numeric_limits<u64>::max() - kCookie) / sizeof(T)
            || n > static_cast<u64>(std::numeric_limits<std::size_t>::max() / sizeof(T)))
            throw std::bad_alloc();
        return new T[static_cast<std::size_t>(n)];
    }

    static void release(T* a) { delete[] a; }

    static void copyElements(T* dst, const T* src, u64 n)
    {
        if (n == 0)
            return;
        if constexpr (kPlain) {
            std::memcpy(static_cast<void*>(dst), src, n * sizeof(T));
        } else {
            for (u64 i = 0; i < n; ++i)
                dst[i] = src[i];
        }
    }

    // Moving out of the old array keeps it intact when the element assignment
    // can throw, so a failure never loses elements.
    static void moveElements(T* dst, T* src, u64 n)
    {
        if constexpr (kPlain || !std::is_nothrow_move_assignable_v<T>) {
            copyElements(dst, src, n);
        } else {
            for (u64 i = 0; i < n; ++i)
                dst[i] = std::move(src[i]);
        }
    }

    void install(T* a, u64 count, u64 capacity)
    {
        T* old = m_items;
        m_items = a;
        m_count = count;
        m_capacity = capacity;
        release(old);
    }

    bool refersInside(const T& value) const
    {
        const T* p = &value;
        return m_items && !std::less<const T*>()(p, m_items) && std::less<const T*>()(p, m_items + m_capacity);
    }

    void grow() { reserve(m_capacity == 0 ? 2 : m_capacity * 2); }

    // value is known not to refer into this vector.
    template <class V>
    void insertValue(u64 index, V&& value)
    {
        if (m_count == m_capacity)
            grow();
        const u64 old = m_count;
        ++m_count;
        if (index < old) {
            if constexpr (kPlain) {
                std::memmove(static_cast<void*>(m_items + index + 1), m_items + index, (old - index) * sizeof(T));
            } else {
                for (u64 p = old; p > index; --p)
                    m_items[p] = std::move(m_items[p - 1]);
            }
        }
        m_items[index] = std::forward<V>(value);
    }

    u64 eraseAll(const T& value)
    {
        u64 removed = 0;
        for (;;) {
            const i64 at = find(value);
            if (at < 0)
                return removed;
            erase_at(static_cast<u64>(at));
            ++removed;
        }
    }

    void resizeTo(u64 n, bool fill, const T& value)
    {
        reserve(n);
        if (fill)
            for (u64 i = m_count; i < n; ++i)
                m_items[i] = value;
        m_count = n;
    }

    T* m_items = nullptr;
    u64 m_count = 0;
    u64 m_capacity = 0;
};

} // namespace ox::ds
