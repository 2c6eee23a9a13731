#pragma once
#include <maya/MFloatVector.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <cstdint>
#include <memory>

namespace tovra_host::detail {
struct HandleData;
struct BlockAccess;
} // namespace tovra_host::detail

// A value of one plug inside a node's data block. Copies share the value.
//
// A handle from MDataBlock::inputValue holds what the plug answered when the
// handle was made (a compound with all its children); one from outputValue
// writes back into the node when it is set clean and when the compute that
// asked for it returns. A default-constructed handle is a free-standing value.
class TOVRA_HOST_API MDataHandle {
public:
    MDataHandle();

    bool isNull() const { return m_data == nullptr; }
    // The attribute of the plug the handle stands for; null for a free-standing value.
    MObject attribute();

    bool& asBool() const;
    char& asChar() const;
    short& asShort() const;
    short2& asShort2() const;
    short3& asShort3() const;
    int& asInt() const;
    int2& asInt2() const;
    int3& asInt3() const;
    std::int64_t& asInt64() const;
    float& asFloat() const;
    float2& asFloat2() const;
    float3& asFloat3() const;
    double& asDouble() const;
    double2& asDouble2() const;
    double3& asDouble3() const;
    // Three components of a numeric compound, converted to float when they are
    // held as doubles, ints or shorts.
    MFloatVector asFloatVector() const;
    MString asString() const;
    MObject data() const;
    // The handle of a child attribute of this compound value; a child of a
    // numeric compound shares its parent's components. A free-standing value
    // or an attribute that is not a child gives an empty value.
    MDataHandle child(const MObject& attribute);

    void setBool(bool value);
    void setChar(char value);
    void setShort(short value);
    void set2Short(short x, short y);
    void set3Short(short x, short y, short z);
    void setInt(int value);
    void set2Int(int x, int y);
    void set3Int(int x, int y, int z);
    void setInt64(std::int64_t value);
    void setFloat(float value);
    void set2Float(float x, float y);
    void set3Float(float x, float y, float z);
    void setDouble(double value);
    void set2Double(double x, double y);
    void set3Double(double x, double y, double z);
    void setString(const MString& value);
    MStatus setMObject(const MObject& data);
    // For an output handle: writes the value into the node and marks the plug clean.
    void setClean();

private:
    friend struct tovra_host::detail::Access;
    friend struct tovra_host::detail::BlockAccess;
    std::shared_ptr<tovra_host::detail::HandleData> m_data;
};
