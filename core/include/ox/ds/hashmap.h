#pragma once
// ox::ds::HashMap<K, V>: 256 buckets, each a plain vector of {hash, key, value}
// entries in insertion order (only the run of used buckets is stored).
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

#include <memory>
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

    // All 256 buckets empty, and none of them stored. A map stores only the
    // run of buckets from its lowest used one to its highest: most maps of a
    // scene (the texts of its items) hold an entry or two, and the whole 256
    // would take some 6 KB each. The run grows (to the whole table once it is
    // half of it) as keys land outside it; growing moves the bucket
    // records, never their entries, so a reference to an entry stays valid
    // exactly as in a table of 256 (until its own bucket grows).
    HashMap() = default;

    // Tight copies of the source's buckets (an empty bucket stays unallocated).
    HashMap(const HashMap& other)
    {
        if (other.m_stored == 0)
            return;
        // Filled before it is taken over: a failed allocation leaks nothing.
        std::unique_ptr<Bucket[]> run(new Bucket[other.m_stored]);
        for (u64 i = 0; i < other.m_stored; ++i)
            if (!other.m_run[i].empty())
                run[i] = other.m_run[i];
        m_run = run.release();
        m_first = other.m_first;
        m_stored = other.m_stored;
    }

    HashMap(HashMap&& other) noexcept { swap(other); }

    ~HashMap() { delete[] m_run; }

    HashMap& operator=(HashMap other) noexcept
    {
        swap(other);
        return *this;
    }

    void swap(HashMap& other) noexcept
    {
        std::swap(m_run, other.m_run);
        std::swap(m_first, other.m_first);
        std::swap(m_stored, other.m_stored);
    }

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
        Bucket& b = storedBucket(bucketIndex(h));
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
        Bucket& b = storedBucket(bucketIndex(h));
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
        const Entry* e = findEntry(key);
        return e ? &e->value : nullptr;
    }

    bool contains(const K& key) const { return find(key) != nullptr; }

    // Removes the key's entry; later entries of its bucket move up one place.
    bool remove(const K& key)
    {
        const u64 h = keyHash(key);
        Bucket* b = storedOrNull(bucketIndex(h));
        if (b == nullptr)
            return false;
        for (u64 i = 0; i < b->size(); ++i)
            if (matches((*b)[i], h, key))
                return b->erase_at(i);
        return false;
    }

    u64 size() const
    {
        u64 n = 0;
        for (u64 i = 0; i < m_stored; ++i)
            n += m_run[i].size();
        return n;
    }

    bool empty() const
    {
        for (u64 i = 0; i < m_stored; ++i)
            if (!m_run[i].empty())
                return false;
        return true;
    }

    // Releases every bucket's array.
    void clear()
    {
        delete[] m_run;
        m_run = nullptr;
        m_first = 0;
        m_stored = 0;
    }

    // A bucket by its index. The non-const forms store the bucket (all 256
    // for buckets()), and the reference or pointer they give holds until the
    // next insertion into the map.
    Bucket& bucket(u64 index) { return storedBucket(index); }
    const Bucket& bucket(u64 index) const
    {
        const Bucket* b = storedOrNull(index);
        return b ? *b : noBucket();
    }
    Bucket* buckets()
    {
        storeRun(0, kBucketCount);
        return m_run;
    }

    // Calls f(key, value) for every entry in table order.
    template <class F>
    void forEach(F&& f)
    {
        for (u64 i = 0; i < m_stored; ++i)
            for (Entry& e : m_run[i])
                f(e.key, e.value);
    }

    template <class F>
    void forEach(F&& f) const
    {
        for (u64 i = 0; i < m_stored; ++i)
            for (const Entry& e : m_run[i])
                f(e.key, e.value);
    }

    // Forward iteration over the entries in table order.
    template <bool Const>
    class Iter {
    public:
        using MapPtr = std::conditional_t<Const, const HashMap*, HashMap*>;
        using Ref = std::conditional_t<Const, const Entry&, Entry&>;
        using Ptr = std::conditional_t<Const, const Entry*, Entry*>;

        // At the first entry from (bucket, index) on, or at the end.
        Iter(MapPtr map, u64 bucket, u64 index) : m_map(map), m_bucket(bucket), m_index(index) { settle(); }
        Ref operator*() const { return current()[m_index]; }
        Ptr operator->() const { return &current()[m_index]; }
        Iter& operator++()
        {
            ++m_index;
            settle();
            return *this;
        }
        bool operator==(const Iter& o) const { return m_bucket == o.m_bucket && m_index == o.m_index; }
        bool operator!=(const Iter& o) const { return !(*this == o); }

    private:
        auto& current() const { return m_map->m_run[m_bucket - m_map->m_first]; }
        void settle()
        {
            const u64 first = m_map->m_first;
            const u64 last = first + m_map->m_stored;
            if (m_bucket < first) {
                m_bucket = first;
                m_index = 0;
            }
            while (m_bucket < last && m_index >= current().size()) {
                ++m_bucket;
                m_index = 0;
            }
            if (m_bucket >= last) {
                m_bucket = kBucketCount;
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
    const Entry* findEntry(const K& key) const
    {
        const u64 h = keyHash(key);
        const Bucket* b = storedOrNull(bucketIndex(h));
        if (b == nullptr)
            return nullptr;
        for (const Entry& e : *b)
            if (matches(e, h, key))
                return &e;
        return nullptr;
    }
    Entry* findEntry(const K& key) { return const_cast<Entry*>(std::as_const(*this).findEntry(key)); }

    static bool matches(const Entry& e, u64 h, const K& key) { return e.hash == h && KeyEqual<K>::same(e.key, key); }

    // The stored bucket of an index, or null when it lies outside the run.
    const Bucket* storedOrNull(u64 index) const
    {
        return index >= m_first && index - m_first < m_stored ? &m_run[index - m_first] : nullptr;
    }
    Bucket* storedOrNull(u64 index) { return const_cast<Bucket*>(std::as_const(*this).storedOrNull(index)); }

    Bucket& storedBucket(u64 index)
    {
        if (Bucket* b = storedOrNull(index))
            return *b;
        storeRun(index, index + 1);
        return m_run[index - m_first];
    }

    // Widens the run to cover [first, last) (within the table), moving the
    // bucket records over; a run of half the table or more becomes the whole
    // of it, so that a growing map soon stops moving them.
    void storeRun(u64 first, u64 last)
    {
        if (m_stored != 0) {
            first = first < m_first ? first : m_first;
            last = last > m_first + m_stored ? last : m_first + m_stored;
        }
        if (first == m_first && last - first == m_stored)
            return;
        if (last - first >= kBucketCount / 2) {
            first = 0;
            last = kBucketCount;
        }
        Bucket* run = new Bucket[last - first];
        for (u64 i = 0; i < m_stored; ++i)
            run[m_first + i - first].swap(m_run[i]);
        delete[] m_run;
        m_run = run;
        m_first = static_cast<u16>(first);
        m_stored = static_cast<u16>(last - first);
    }

    // What a bucket outside the run reads as.
    static const Bucket& noBucket()
    {
        static const Bucket none;
        return none;
    }

    Bucket* m_run = nullptr;
    u16 m_first = 0;  // table index of m_run[0]
    u16 m_stored = 0; // buckets in m_run
};

} // namespace ox::ds
