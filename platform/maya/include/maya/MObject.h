#pragma once
#include <maya/MFn.h>
#include <maya/MTypes.h>

namespace tovra_host::detail {
struct Record;
struct Access;
} // namespace tovra_host::detail

// A reference to a host-side object (node, attribute, data, plug-in). Copies
// refer to the same object; a default-constructed MObject is null.
class TOVRA_HOST_API MObject {
public:
    MObject();
    MObject(const MObject& other);
    MObject(MObject&& other) noexcept;
    ~MObject();
    MObject& operator=(const MObject& other);
    MObject& operator=(MObject&& other) noexcept;

    bool isNull() const { return m_record == nullptr; }
    MFn::Type apiType() const;
    bool hasFn(MFn::Type type) const;
    const char* apiTypeStr() const;

    bool operator==(const MObject& other) const { return m_record == other.m_record; }
    bool operator!=(const MObject& other) const { return m_record != other.m_record; }

    static const MObject kNullObj;

private:
    friend struct tovra_host::detail::Access;
    tovra_host::detail::Record* m_record;
};
