#pragma once
// NodeMap: SDK nodes to the render objects made from them, for the render
// scene's tables and the materials that look their sub-materials up there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

// SDK node -> render object. 256 buckets chosen by the low byte of the node
// object's address (no hashing); each entry keeps a counted handle, so a
// mapped node stays alive. Inserting a mapped node replaces its value.
template <class T>
class NodeMap {
public:
    struct Entry {
        const void* address = nullptr;
        tovra_sdk::Node node;
        T* value = nullptr;
    };
    using Bucket = std::vector<Entry>;
    static constexpr u32 kBucketCount = 256;

    static u32 bucketOf(const void* address)
    {
        return static_cast<u32>(reinterpret_cast<std::uintptr_t>(address) & 0xffu);
    }

    // The mapped value, or null for an absent (or empty) node.
    T* find(const tovra_sdk::Node& node) const
    {
        const void* a = node.impl();
        if (!a)
            return nullptr;
        for (const Entry& e : buckets_[bucketOf(a)])
            if (e.address == a)
                return e.value;
        return nullptr;
    }

    void set(const tovra_sdk::Node& node, T* value)
    {
        const void* a = node.impl();
        if (!a)
            return;
        Bucket& b = buckets_[bucketOf(a)];
        for (Entry& e : b)
            if (e.address == a) {
                e.value = value;
                return;
            }
        if (b.size() == b.capacity())
            b.reserve(b.empty() ? 2 : b.capacity() * 2);
        b.push_back(Entry{a, node, value});
    }

    // Removes the entry at `position` of bucket `bucket`, moving the later
    // entries down and releasing its node handle.
    void erase(u32 bucket, u64 position)
    {
        Bucket& b = buckets_[bucket & 0xffu];
        if (position < b.size())
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(position));
    }
    // Removes a node's entry; false when it was not mapped.
    bool remove(const tovra_sdk::Node& node)
    {
        const void* a = node.impl();
        if (!a)
            return false;
        Bucket& b = buckets_[bucketOf(a)];
        for (u64 i = 0; i < b.size(); ++i)
            if (b[i].address == a) {
                erase(bucketOf(a), i);
                return true;
            }
        return false;
    }

    // Empties every bucket (releasing the node handles).
    void clear()
    {
        for (Bucket& b : buckets_)
            Bucket().swap(b);
    }

    u64 size() const
    {
        u64 n = 0;
        for (const Bucket& b : buckets_)
            n += b.size();
        return n;
    }

    const Bucket& bucket(u32 i) const { return buckets_[i & 0xffu]; }

private:
    std::array<Bucket, kBucketCount> buckets_;
};

} // namespace ox::tovra
