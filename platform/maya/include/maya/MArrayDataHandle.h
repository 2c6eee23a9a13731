#pragma once
#include <maya/MDataHandle.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <memory>

namespace tovra_host::detail {
struct ArrayHandleData;
struct BlockAccess;
} // namespace tovra_host::detail

// The elements of an array plug inside a data block, with a cursor on one of
// them (the first when the handle is made). Elements are those that exist on
// the plug, in logical-index order.
class TOVRA_HOST_API MArrayDataHandle {
public:
    MArrayDataHandle();

    unsigned int elementCount(MStatus* status = nullptr);
    unsigned int elementIndex(MStatus* status = nullptr);
    MStatus jumpToElement(unsigned int logicalIndex);
    MStatus jumpToArrayElement(unsigned int physicalIndex);
    // kFailure once the cursor has passed the last element.
    MStatus next();
    MDataHandle inputValue(MStatus* status = nullptr);
    MDataHandle outputValue(MStatus* status = nullptr);
    MStatus setClean();

private:
    friend struct tovra_host::detail::Access;
    friend struct tovra_host::detail::BlockAccess;
    std::shared_ptr<tovra_host::detail::ArrayHandleData> m_data;
    unsigned int m_cursor = 0;
};
