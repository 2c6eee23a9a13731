#pragma once
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <vector>

// An array of integers, as commands answer lists of numbers.
class TOVRA_HOST_API MIntArray {
public:
    MIntArray() = default;

    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    int& operator[](unsigned int index) { return m_items[index]; }
    int operator[](unsigned int index) const { return m_items[index]; }
    MStatus append(int item)
    {
        m_items.push_back(item);
        return MS::kSuccess;
    }
    MStatus setLength(unsigned int length)
    {
        m_items.resize(length);
        return MS::kSuccess;
    }
    MStatus clear()
    {
        m_items.clear();
        return MS::kSuccess;
    }

private:
    std::vector<int> m_items;
};
