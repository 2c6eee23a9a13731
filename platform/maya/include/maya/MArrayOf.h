/*
 * Wraps a std::vector in an array interface with unsigned indexes and MStatus results. The editing
 * methods that take an index check it first and leave the array untouched when they refuse it,
 * while operator[] goes straight to the vector.
 */
#pragma once
// The host's plain value arrays share one shape; each public array header
// names its own class over this template.
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <vector>

namespace tovra_host {

template <typename T>
class ValueArray {
public:
    ValueArray() = default;
    ValueArray(unsigned int length, const T& initial = T()) : m_items(length, initial) {}
    ValueArray(const T* items, unsigned int count) : m_items(items, items + count) {}

    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    // No bounds check: the index must be below length(). The reference dies when an append, insert
    // or setLength reallocates the vector.
    T& operator[](unsigned int index) { return m_items[index]; }
    const T& operator[](unsigned int index) const { return m_items[index]; }
    MStatus append(const T& item)
    {
        m_items.push_back(item);
        return MS::kSuccess;
    }
    MStatus insert(const T& item, unsigned int index)
    {
        // An index equal to the length is allowed and appends: with 3 items, 3 is accepted and 4
        // refused.
        if (index > m_items.size())
            return MS::kInvalidParameter;
        m_items.insert(m_items.begin() + index, item);
        return MS::kSuccess;
    }
    MStatus remove(unsigned int index)
    {
        if (index >= m_items.size())
            return MS::kInvalidParameter;
        // Later items move down one index, so a loop that removes as it goes should run from the
        // end.
        m_items.erase(m_items.begin() + index);
        return MS::kSuccess;
    }
    MStatus set(const T& item, unsigned int index)
    {
        if (index >= m_items.size())
            return MS::kInvalidParameter;
        m_items[index] = item;
        return MS::kSuccess;
    }
    MStatus setLength(unsigned int length)
    {
        // Growing adds value-initialized items (0 for numbers); shrinking drops the tail.
        m_items.resize(length);
        return MS::kSuccess;
    }
    MStatus clear()
    {
        m_items.clear();
        return MS::kSuccess;
    }
    bool operator==(const ValueArray& other) const { return m_items == other.m_items; }
    bool operator!=(const ValueArray& other) const { return m_items != other.m_items; }

private:
    std::vector<T> m_items;
};

} // namespace tovra_host
