#pragma once
#include <maya/MObject.h>
#include <maya/MTypes.h>

// A handle that outlives its object and can tell whether the object is still
// there: alive (its memory is kept, for instance for undo) and valid (alive
// and not removed from the scene).
class TOVRA_HOST_API MObjectHandle {
public:
    MObjectHandle() = default;
    MObjectHandle(const MObject& object);
    MObjectHandle& operator=(const MObject& object);

    bool isValid() const;
    bool isAlive() const;
    // 32-bit hash, stable for the object's lifetime; equal objects hash alike.
    unsigned int hashCode() const;
    MObject object() const;
    const MObject& objectRef() const { return m_object; }

    bool operator==(const MObjectHandle& other) const { return m_object == other.m_object; }
    bool operator!=(const MObjectHandle& other) const { return m_object != other.m_object; }
    bool operator==(const MObject& other) const { return m_object == other; }
    bool operator!=(const MObject& other) const { return m_object != other; }

private:
    MObject m_object;
};
