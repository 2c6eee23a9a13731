#pragma once
#include <maya/MDagPath.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <vector>

class TOVRA_HOST_API MDagPathArray {
public:
    MDagPathArray() = default;

    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    MDagPath& operator[](unsigned int index) { return m_items[index]; }
    const MDagPath& operator[](unsigned int index) const { return m_items[index]; }
    MStatus append(const MDagPath& path);
    MStatus remove(unsigned int index);
    MStatus clear();

private:
    std::vector<MDagPath> m_items;
};
