#pragma once
// The public handle of a node library: the procedures a library resolved for
// each node type of its definition document.

#include <ox/export.h>
#include <ox/refcounted.h>
#include <ox/string.h>

#include <tovra_sdk/interfaces/ilib_info.h>

namespace ox::tovra_sdk {

class OX_API LibInfo : public RefersTo<interfaces::ILibInfo> {
public:
    // An empty handle: every lookup gives null.
    LibInfo() = default;
    // Shares library (adds a reference; null gives an empty handle).
    LibInfo(interfaces::ILibInfo* library);
    LibInfo(const LibInfo&) = default;
    LibInfo(LibInfo&&) = default;
    LibInfo& operator=(const LibInfo&) = default;
    LibInfo& operator=(LibInfo&&) = default;
    ~LibInfo() override = default;

    // The cached procedure of that kind for type; null when the type was not
    // resolved, its module does not export it, or the handle is empty.
    NodeInitProc initProc(String type) const;
    NodePrepProc prepProc(String type) const;
    NodeEvalProc evalProc(String type) const;
    NodeModifyProc modifyProc(String type) const;
    NodeFreeProc freeProc(String type) const;
    NodeChangedProc changedProc(String type) const;
};

} // namespace ox::tovra_sdk
