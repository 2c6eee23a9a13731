#pragma once
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <vector>

class TOVRA_HOST_API MPlugArray {
public:
    MPlugArray() = default;

    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    MPlug& operator[](unsigned int index) { return m_items[index]; }
    const MPlug& operator[](unsigned int index) const { return m_items[index]; }
    MStatus append(const MPlug& plug);
    MStatus insert(const MPlug& plug, unsigned int index);
    MStatus remove(unsigned int index);
    MStatus setLength(unsigned int length);
    MStatus clear();

private:
    std::vector<MPlug> m_items;
};
