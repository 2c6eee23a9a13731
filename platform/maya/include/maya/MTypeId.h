#pragma once
#include <maya/MTypes.h>

// Node type id: a 24-bit vendor prefix and a low byte.
class TOVRA_HOST_API MTypeId {
public:
    MTypeId() = default;
    explicit MTypeId(unsigned int id) : m_id(id) {}
    MTypeId(unsigned int prefix, unsigned int id) : m_id((prefix << 8) | (id & 0xffu)) {}

    unsigned int id() const { return m_id; }
    bool operator==(const MTypeId& other) const { return m_id == other.m_id; }
    bool operator!=(const MTypeId& other) const { return m_id != other.m_id; }

private:
    unsigned int m_id = 0;
};
