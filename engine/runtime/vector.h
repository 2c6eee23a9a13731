#pragma once
// ox::tovra::Vector<T>: the engine's array record {data, size, capacity,
// borrowed}. Engine tables (wavelength sets, BSDF tables, pixel buffers) live
// in it. Storage is 32-byte aligned, so eight-lane f32 rows load aligned, and
// every allocation carries 32 spare bytes past the last element, so a vector
// load that starts on the last element never reads outside the block.
//
// A vector may borrow storage it does not own (`borrow`): borrowed non-empty
// storage is never freed by the vector. Elements are value-initialised by
// `create`, which is meant for trivially copyable element types; `assign`
// copies a range in.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include <ox/types.h>

namespace ox::tovra {

template <class T>
class Vector {
    static_assert(std::is_trivially_destructible_v<T>,
                  "ox::tovra::Vector holds plain records; it never runs destructors");

public:
    static constexpr u64 alignment = 32;
    static constexpr u64 spareBytes = 32;

    Vector() = default;
    explicit Vector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }

    ~Vector() { release(); }

    Vector(Vector&& other) noexcept
        : data_(other.data_), size_(other.size_), capacity_(other.capacity_), borrowed_(other.borrowed_)
    {
        other.forget();
    }

    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other) {
            release();
            data_ = other.data_;
            size_ = other.size_;
            capacity_ = other.capacity_;
            borrowed_ = other.borrowed_;
            other.forget();
        }
        return *this;
    }

    // Copies make an owned copy of the elements (even of a borrowed source).
    Vector(const Vector& other) { assign(other.begin(), other.end()); }
    Vector& operator=(const Vector& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }

    // Discards the contents and makes room for `count` value-initialised
    // elements. Owned storage whose capacity is exactly `count` is kept.
    // Returns false, leaving the vector empty, when the allocation fails.
    bool create(u64 count)
    {
        if (data_ != nullptr && !borrowed_ && capacity_ == count) {
            size_ = count;
            std::fill(data_, data_ + count, T{});
            return true;
        }
        release();
        if (count == 0)
            return true;
        if (count > (~u64(0) - spareBytes - alignment) / sizeof(T))
            return false;
        u64 bytes = count * sizeof(T) + spareBytes;
        bytes = (bytes + alignment - 1) / alignment * alignment;
        void* block = std::aligned_alloc(alignment, bytes);
        if (block == nullptr)
            return false;
        std::memset(block, 0, bytes);
        data_ = static_cast<T*>(block);
        for (u64 i = 0; i < count; ++i)
            new (data_ + i) T{};
        size_ = count;
        capacity_ = count;
        borrowed_ = false;
        return true;
    }

    // create(count) then a copy of [first, last); false when the allocation fails.
    bool assign(const T* first, const T* last)
    {
        const u64 count = static_cast<u64>(last - first);
        if (count > 0 && first >= data_ && first < data_ + size_ && !borrowed_) {
            // Assigning from our own storage: copy through a temporary.
            Vector copy;
            if (!copy.assign(first, last))
                return false;
            *this = std::move(copy);
            return true;
        }
        if (!create(count))
            return false;
        if (count > 0)
            std::memcpy(static_cast<void*>(data_), first, count * sizeof(T));
        return true;
    }

    // Points the vector at storage it does not own; the storage must outlive it.
    // An empty borrow leaves the vector empty, so the release rule below never
    // frees storage that belongs to someone else.
    void borrow(T* items, u64 count)
    {
        release();
        if (items == nullptr || count == 0)
            return;
        data_ = items;
        size_ = count;
        capacity_ = count;
        borrowed_ = true;
    }

    // Frees the storage unless it is borrowed and non-empty, then zeroes all fields.
    void release()
    {
        if (data_ != nullptr && !(borrowed_ && size_ != 0))
            std::free(data_);
        forget();
    }

    void clear() { release(); }

    // Appends one element and returns it. When the storage is full (or
    // borrowed) it moves to a larger owned block: the next power of two of
    // the byte size, the one after when that would be more than three
    // quarters full, in 4 MiB steps above 4 MiB. The vector is unchanged and
    // the result null when the allocation fails.
    T* append(const T& item)
    {
        // The item may live in the storage about to move.
        alignas(T) unsigned char copy[sizeof(T)];
        std::memcpy(copy, static_cast<const void*>(&item), sizeof(T));
        if ((borrowed_ || size_ >= capacity_) && !grow(size_ + 1))
            return nullptr;
        T* slot = data_ + size_;
        std::memcpy(static_cast<void*>(slot), copy, sizeof(T));
        ++size_;
        return slot;
    }

    // Keeps the first `count` elements (all of them when there are fewer);
    // the storage and its capacity stay.
    void truncate(u64 count)
    {
        if (count < size_)
            size_ = count;
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    u64 size() const { return size_; }
    u64 capacity() const { return capacity_; }
    bool borrowed() const { return borrowed_; }
    bool empty() const { return size_ == 0; }

    T& operator[](u64 i) { return data_[i]; }
    const T& operator[](u64 i) const { return data_[i]; }

    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    // Owned storage for at least `needed` elements, the elements kept.
    bool grow(u64 needed)
    {
        constexpr u64 step = u64(4) << 20;
        if (needed > (~u64(0) - spareBytes - alignment - step) / sizeof(T))
            return false;
        const u64 bytes = needed * sizeof(T);
        u64 room = 0;
        if (bytes > step) {
            room = (bytes + step - 1) / step * step;
        } else {
            room = alignment;
            while (room < bytes)
                room *= 2;
            if (bytes * 4 > room * 3)
                room *= 2;
        }
        const u64 count = std::max(room / sizeof(T), needed);
        u64 blockBytes = count * sizeof(T) + spareBytes;
        blockBytes = (blockBytes + alignment - 1) / alignment * alignment;
        void* block = std::aligned_alloc(alignment, blockBytes);
        if (block == nullptr)
            return false;
        std::memset(block, 0, blockBytes);
        if (size_ > 0)
            std::memcpy(block, static_cast<const void*>(data_), size_ * sizeof(T));
        const u64 kept = size_;
        release();
        data_ = static_cast<T*>(block);
        size_ = kept;
        capacity_ = count;
        borrowed_ = false;
        return true;
    }

    void forget()
    {
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
        borrowed_ = false;
    }

    T* data_ = nullptr;
    u64 size_ = 0;
    u64 capacity_ = 0;
    bool borrowed_ = false;
};

} // namespace ox::tovra
