#pragma once
// InstanceKeyMap: instance key -> instance, for the render scene's lookups of
// instances by path key. One open-addressed table of {key, instance} pairs
// with linear probing, at most three quarters full, and removal by moving the
// later members of a probe run back (no tombstones): finding, setting and
// removing a key take constant time whatever the number of placements, and
// an entry costs 16 bytes over about 1.3 to 2.7 table slots.

#include <memory>
#include <new>
#include <utility>

#include <ox/types.h>

namespace ox::tovra {

struct Instance;

class InstanceKeyMap {
public:
    InstanceKeyMap() = default;
    InstanceKeyMap(const InstanceKeyMap&) = delete;
    InstanceKeyMap& operator=(const InstanceKeyMap&) = delete;

    // The key's entry, or null when absent. The pointer holds until the next
    // insertion or removal.
    Instance** find(u64 key) { return const_cast<Instance**>(std::as_const(*this).find(key)); }
    Instance* const* find(u64 key) const
    {
        if (key == 0)
            return m_hasZero ? &m_zero : nullptr;
        if (m_tableCount == 0)
            return nullptr;
        for (u64 i = slotOf(key);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.key == 0)
                return nullptr;
            if (s.key == key)
                return &s.instance;
        }
    }

    // Inserts or replaces; false (the map unchanged) when the table cannot grow.
    bool set(u64 key, Instance* instance)
    {
        Instance** entry = findOrInsert(key);
        if (entry == nullptr)
            return false;
        *entry = instance;
        return true;
    }

    // Find-or-insert (a new key maps to null). Throws std::bad_alloc when the
    // table cannot grow.
    Instance*& operator[](u64 key)
    {
        Instance** entry = findOrInsert(key);
        if (entry == nullptr)
            throw std::bad_alloc();
        return *entry;
    }

    // Removes the key's entry; false when it was absent.
    bool remove(u64 key)
    {
        if (key == 0) {
            const bool had = m_hasZero;
            m_hasZero = false;
            m_zero = nullptr;
            return had;
        }
        if (m_tableCount == 0)
            return false;
        u64 i = slotOf(key);
        while (m_slots[i].key != 0 && m_slots[i].key != key)
            i = (i + 1) & m_mask;
        if (m_slots[i].key == 0)
            return false;
        // Later members of the run move into the gap when their home slot
        // does not lie (cyclically) between the gap and themselves.
        u64 gap = i;
        for (u64 j = (i + 1) & m_mask; m_slots[j].key != 0; j = (j + 1) & m_mask) {
            const u64 home = slotOf(m_slots[j].key);
            const bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
            if (stays)
                continue;
            m_slots[gap] = m_slots[j];
            gap = j;
        }
        m_slots[gap] = Slot();
        --m_tableCount;
        return true;
    }

    u64 size() const { return m_tableCount + (m_hasZero ? 1 : 0); }
    bool empty() const { return size() == 0; }

    // Drops every entry and the table.
    void clear()
    {
        m_slots.reset();
        m_mask = 0;
        m_tableCount = 0;
        m_capacity = 0;
        m_hasZero = false;
        m_zero = nullptr;
    }

private:
    struct Slot {
        u64 key = 0;
        Instance* instance = nullptr;
    };

    // Path keys are hashes already, but grass keys are sums of them: the
    // finaliser of splitmix64 spreads both over the table.
    u64 slotOf(u64 key) const
    {
        key ^= key >> 30;
        key *= 0xbf58476d1ce4e5b9ull;
        key ^= key >> 27;
        key *= 0x94d049bb133111ebull;
        key ^= key >> 31;
        return key & m_mask;
    }

    Instance** findOrInsert(u64 key)
    {
        if (Instance** found = find(key))
            return found;
        if (key == 0) {
            m_hasZero = true;
            m_zero = nullptr;
            return &m_zero;
        }
        if ((m_tableCount + 1) * 4 > m_capacity * 3 && !grow())
            return nullptr;
        u64 i = slotOf(key);
        while (m_slots[i].key != 0)
            i = (i + 1) & m_mask;
        m_slots[i].key = key;
        m_slots[i].instance = nullptr;
        ++m_tableCount;
        return &m_slots[i].instance;
    }

    bool grow()
    {
        const u64 capacity = m_capacity == 0 ? 64 : m_capacity * 2;
        std::unique_ptr<Slot[]> slots(new (std::nothrow) Slot[capacity]);
        if (!slots)
            return false;
        std::unique_ptr<Slot[]> old = std::move(m_slots);
        const u64 oldCapacity = m_capacity;
        m_slots = std::move(slots);
        m_capacity = capacity;
        m_mask = capacity - 1;
        for (u64 k = 0; k < oldCapacity; ++k) {
            if (old[k].key == 0)
                continue;
            u64 i = slotOf(old[k].key);
            while (m_slots[i].key != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = old[k];
        }
        return true;
    }

    std::unique_ptr<Slot[]> m_slots;
    u64 m_mask = 0;
    u64 m_tableCount = 0; // entries in the table (all keys but 0)
    u64 m_capacity = 0;
    bool m_hasZero = false;
    mutable Instance* m_zero = nullptr; // the entry of key 0
};

} // namespace ox::tovra
