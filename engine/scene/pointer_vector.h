#pragma once
// PointerVector<T>: the render scene's tables and pools of object pointers
// {data, size, capacity}. Appends grow the storage by a fixed rule (capacity
// in bytes: 16 at first, then the power of two p at or above the need, or 2p
// when the need is at least 3p/4; above 4 MiB only whole 4 MiB steps, plus
// 2 MiB when a step would add less than that), so tables of a few thousand
// instances grow a handful of times and huge ones never double.

#include <cstdlib>
#include <cstring>
#include <utility>

#include <ox/types.h>

namespace ox::tovra {

// The new capacity in elements of a full pointer table of `size` elements
// whose storage holds `capacity` elements.
u64 grownPointerCapacity(u64 size, u64 capacity);

template <class T>
class PointerVector {
public:
    PointerVector() = default;
    ~PointerVector() { release(); }
    PointerVector(const PointerVector&) = delete;
    PointerVector& operator=(const PointerVector&) = delete;
    PointerVector(PointerVector&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_)
    {
        o.data_ = nullptr;
        o.size_ = o.capacity_ = 0;
    }
    PointerVector& operator=(PointerVector&& o) noexcept
    {
        if (this != &o) {
            release();
            std::swap(data_, o.data_);
            std::swap(size_, o.size_);
            std::swap(capacity_, o.capacity_);
        }
        return *this;
    }

    // Appends one pointer; false (nothing changed) when the storage cannot grow.
    bool append(T* item)
    {
        if (size_ == capacity_) {
            const u64 capacity = grownPointerCapacity(size_, capacity_);
            T** grown = static_cast<T**>(std::malloc(capacity * sizeof(T*)));
            if (!grown)
                return false;
            if (size_ != 0)
                std::memcpy(static_cast<void*>(grown), data_, size_ * sizeof(T*));
            std::free(data_);
            data_ = grown;
            capacity_ = capacity;
        }
        data_[size_++] = item;
        return true;
    }

    // Keeps the first `count` entries (count <= size); the storage stays.
    void truncate(u64 count)
    {
        if (count < size_)
            size_ = count;
    }

    // Frees the storage; size and capacity become 0.
    void release()
    {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    // Every occurrence of `item` taken out, the others kept in order; false
    // (untouched) when the table does not hold it.
    bool removeAll(const T* item)
    {
        u64 kept = 0;
        for (u64 i = 0; i < size_; ++i)
            if (data_[i] != item)
                data_[kept++] = data_[i];
        const bool removed = kept != size_;
        size_ = kept;
        return removed;
    }

    bool contains(const T* item) const
    {
        for (u64 i = 0; i < size_; ++i)
            if (data_[i] == item)
                return true;
        return false;
    }

    u64 size() const { return size_; }
    u64 capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T*& operator[](u64 i) { return data_[i]; }
    T* operator[](u64 i) const { return data_[i]; }
    T** data() { return data_; }
    T* const* data() const { return data_; }
    T** begin() { return data_; }
    T** end() { return data_ + size_; }
    T* const* begin() const { return data_; }
    T* const* end() const { return data_ + size_; }

private:
    T** data_ = nullptr;
    u64 size_ = 0;
    u64 capacity_ = 0;
};

} // namespace ox::tovra
