#pragma once
// ox::ds::HashMap<K, V>: 256 buckets, each a plain vector of {hash, key, value}
// entries in insertion order.
//
// A key's bucket is the low byte of its 64-bit hash, and lookups compare the
// stored hash only, never the key itself: two keys with equal hashes are the same
// key to the map. Iteration runs over buckets 0 to 255 and, within a bucket, in
// insertion order; removal keeps the order of the remaining entries.
//
// Key hashes come from ox::ds::KeyHash<K>: ox::String uses its cached ox::hash;
// integers and pointers use 64-bit FNV-1a over the value's eight bytes, lowest
// byte first. Other key types (the SDK's node handles, which hash to the address
// of the node object) specialise KeyHash.
//
// A key type whose hash is not unique for distinct keys (a short host-side code)
// specialises ox::ds::KeyEqual as well: an entry then matches only when its hash
// is equal and KeyEqual says the keys are the same. Buckets and the order of
// entries still follow the hash alone; every other key type keeps "equal hash is
// equal key".

#include <type_traits>
#include <utility>

#include <ox/ds/vector.h>
#include <ox/string.h>

namespace ox::ds {

// 64-bit FNV-1a over the eight bytes of v, least significant byte first.
constexpr u64 fnv1a64(u64 v)
{
    u64 h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xffu;
        h *= 0x100000001b3ull;
    }
    return h;
}

template <class K, class Enable = void>
struct KeyHash; // specialise with `static u64 get(const K&)`

template <>
struct KeyHash<String> {
    static u64 get(const String& key) { return key.hash(); }
};

template <class K>
struct KeyHash<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>> {
    static u64 get(K key) { return fnv1a64(static_cast<u64>(key)); }
};

template <class T>
struct KeyHash<T*> {
    static u64 get(const T* key) { return fnv1a64(static_cast<u64>(reinterpret_cast<std::uintptr_t>(key))); }
};

// Whether a stored key with the probe's hash is the probe's key.
template <class K, class Enable = void>
struct KeyEqual {
    static constexpr bool same(const K&, const K&) { return true; }
};

template <class K, class V>
class HashMap {
public:
    struct Entry {
        u64 hash = 0;
        K key{};
        V value{};
    };
    using Bucket = Vector<Entry>;
    static constexpr u64 kBucketCount = 256;

    // All 256 buckets empty. The buckets themselves are made with the first
    // entry: most maps of a scene (the texts of its items) stay empty, and 256
    // empty buckets would cost more than a whole small map.
    HashMap() = default;

    HashMap(const HashMap& other)
    {
        if (!other.m_buckets)
            return;
        // The new buckets are empty already: only the source's used ones are
        // copied (most of the 256 are empty in a small map).
        Bucket* dest = allocated();
        for (u64 i = 0; i < kBucketCount; ++i)
            if (!other.m_buckets[i].empty())
                dest[i] = other.m_buckets[i];
    }

    HashMap(HashMap&& other) noexcept { swap(other); }

    ~HashMap() { delete[] m_buckets; }

    HashMap& operator=(HashMap other) noexcept
    {
        swap(other);
        return *this;
    }

    void swap(HashMap& other) noexcept { std::swap(m_buckets, other.m_buckets); }

    static u64 keyHash(const K& key) { return KeyHash<K>::get(key); }
    static u64 bucketIndex(u64 hash) { return hash & 0xffu; }

    // Copies [first, last) onto the buckets from dest, bucket by bucket: each
    // destination gets a tight array of the source's entries (keys and values
    // copied, so handles are shared) and its previous entries are released.
    // Returns the position after the last destination bucket.
    static Bucket* copyBuckets(const Bucket* first, const Bucket* last, Bucket* dest)
    {
        for (; first != last; ++first, ++dest)
            *dest = *first;
        return dest;
    }

    // Find-or-insert: a missing key is appended to its bucket with a
    // default-constructed value.
    V& operator[](const K& key)
    {
        const u64 h = keyHash(key);
        Bucket& b = allocated()[bucketIndex(h)];
        for (Entry& e : b)
            if (matches(e, h, key))
                return e.value;
        b.push_back(Entry{h, key, V{}});
        return b.back().value;
    }

    // Inserts or replaces (in place, keeping the entry's position). A new
    // entry is made with its value: no default value is made to be replaced.
    V& set(const K& key, const V& value)
    {
        const u64 h = keyHash(key);
        Bucket& b = allocated()[bucketIndex(h)];
        for (Entry& e : b) {
            if (matches(e, h, key)) {
                e.value = value;
                return e.value;
            }
        }
        b.push_back(Entry{h, key, value});
        return b.back().value;
    }

    // Null when the key is absent.
    V* find(const K& key)
    {
        Entry* e = findEntry(key);
        return e ? &e->value : nullptr;
    }

    const V* find(const K& key) const
    {
        const Entry* e = const_cast<HashMap*>(this)->findEntry(key);
        return e ? &e->value : nullptr;
    }

    bool contains(const K& key) const { return find(key) != nullptr; }

    // Removes the key's entry; later entries of its bucket move up one place.
    bool remove(const K& key)
    {
        if (!m_buckets)
            return false;
        const u64 h = keyHash(key);
        Bucket& b = m_buckets[bucketIndex(h)];
        for (u64 i = 0; i < b.size(); ++i)
            if (matches(b[i], h, key))
                return b.erase_at(i);
        return false;
    }

    u64 size() const
    {
        u64 n = 0;
        for (u64 i = 0; m_buckets && i < kBucketCount; ++i)
            n += m_buckets[i].size();
        return n;
    }

    bool empty() const
    {
        for (u64 i = 0; m_buckets && i < kBucketCount; ++i)
            if (!m_buckets[i].empty())
                return false;
        return true;
    }

    // Releases every bucket's array.
    void clear()
    {
        delete[] m_buckets;
        m_buckets = nullptr;
    }

    Bucket& bucket(u64 index) { return allocated()[index]; }
    const Bucket& bucket(u64 index) const { return buckets()[index]; }
    Bucket* buckets() { return allocated(); }
    const Bucket* buckets() const { return m_buckets ? m_buckets : noBuckets(); }

    // Calls f(key, value) for every entry in table order.
    template <class F>
    void forEach(F&& f)
    {
        for (u64 i = 0; m_buckets && i < kBucketCount; ++i)
            for (Entry& e : m_buckets[i])
                f(e.key, e.value);
    }

    template <class F>
    void forEach(F&& f) const
    {
        for (u64 i = 0; m_buckets && i < kBucketCount; ++i)
            for (const Entry& e : m_buckets[i])
                f(e.key, e.value);
    }

    // Forward iteration over the entries in table order.
    template <bool Const>
    class Iter {
    public:
        using MapPtr = std::conditional_t<Const, const HashMap*, HashMap*>;
        using Ref = std::conditional_t<Const, const Entry&, Entry&>;
        using Ptr = std::conditional_t<Const, const Entry*, Entry*>;

        Iter(MapPtr map, u64 bucket, u64 index) : m_map(map), m_bucket(bucket), m_index(index) { settle(); }
        Ref operator*() const { return m_map->m_buckets[m_bucket][m_index]; }
        Ptr operator->() const { return &m_map->m_buckets[m_bucket][m_index]; }
        Iter& operator++()
        {
            ++m_index;
            settle();
            return *this;
        }
        bool operator==(const Iter& o) const { return m_bucket == o.m_bucket && m_index == o.m_index; }
        bool operator!=(const Iter& o) const { return !(*this == o); }

    private:
        void settle()
        {
            while (m_bucket < kBucketCount &&
                   (!m_map->m_buckets || m_index >= m_map->m_buckets[m_bucket].size())) {
                ++m_bucket;
                m_index = 0;
            }
        }
        MapPtr m_map;
        u64 m_bucket;
        u64 m_index;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    iterator begin() { return iterator(this, 0, 0); }
    iterator end() { return iterator(this, kBucketCount, 0); }
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, kBucketCount, 0); }

private:
    Entry* findEntry(const K& key)
    {
        if (!m_buckets)
            return nullptr;
        const u64 h = keyHash(key);
        for (Entry& e : m_buckets[bucketIndex(h)])
            if (matches(e, h, key))
                return &e;
        return nullptr;
    }

    static bool matches(const Entry& e, u64 h, const K& key) { return e.hash == h && KeyEqual<K>::same(e.key, key); }

    Bucket* allocated()
    {
        if (!m_buckets)
            m_buckets = new Bucket[kBucketCount];
        return m_buckets;
    }

    // What the buckets of a map without entries read as.
    static const Bucket* noBuckets()
    {
        static const Bucket none[kBucketCount];
        return none;
    }

    Bucket* m_buckets = nullptr;
};

} // namespace ox::ds
