#pragma once
#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <memory>

namespace tovra_host::detail {
struct BlockData;
struct BlockAccess;
} // namespace tovra_host::detail

// The values of one node, handed to its compute. Inputs answer what their
// plugs answer (through connections, computing upstream nodes when needed);
// outputs written through it become the node's plug values. A block not made
// by the host belongs to no node and refuses every call.
class TOVRA_HOST_API MDataBlock {
public:
    MDataBlock() = default;

    MDataHandle inputValue(const MPlug& plug, MStatus* status = nullptr);
    MDataHandle inputValue(const MObject& attribute, MStatus* status = nullptr);
    MDataHandle outputValue(const MPlug& plug, MStatus* status = nullptr);
    MDataHandle outputValue(const MObject& attribute, MStatus* status = nullptr);
    MArrayDataHandle inputArrayValue(const MPlug& plug, MStatus* status = nullptr);
    MArrayDataHandle inputArrayValue(const MObject& attribute, MStatus* status = nullptr);
    MArrayDataHandle outputArrayValue(const MPlug& plug, MStatus* status = nullptr);
    MArrayDataHandle outputArrayValue(const MObject& attribute, MStatus* status = nullptr);
    MStatus setClean(const MPlug& plug);
    MStatus setClean(const MObject& attribute);

private:
    friend struct tovra_host::detail::Access;
    friend struct tovra_host::detail::BlockAccess;
    std::shared_ptr<tovra_host::detail::BlockData> m_block;
};
