#pragma once
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <vector>

// An array of strings, as commands answer lists of names.
class TOVRA_HOST_API MStringArray {
public:
    MStringArray() = default;

    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    MString& operator[](unsigned int index) { return m_items[index]; }
    const MString& operator[](unsigned int index) const { return m_items[index]; }
    MStatus append(const MString& item)
    {
        m_items.push_back(item);
        return MS::kSuccess;
    }
    MStatus insert(const MString& item, unsigned int index)
    {
        if (index > m_items.size())
            return MS::kInvalidParameter;
        m_items.insert(m_items.begin() + index, item);
        return MS::kSuccess;
    }
    MStatus remove(unsigned int index)
    {
        if (index >= m_items.size())
            return MS::kInvalidParameter;
        m_items.erase(m_items.begin() + index);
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
    std::vector<MString> m_items;
};
